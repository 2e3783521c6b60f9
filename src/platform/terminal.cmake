# The terminal back-end: the console on a terminal, the key input and the
# POSIX clock.
add_library(pw_terminal ${pw_terminal_sources})
target_link_libraries(pw_terminal PUBLIC pw_common pw_term)
