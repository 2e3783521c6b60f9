# The terminal back-end: console records as terminal bytes, the key input and
# the POSIX clock.
add_library(pw_screen_encoder screen_encoder.cpp)
target_link_libraries(pw_screen_encoder PUBLIC pw_common pw_text_encoding)

add_library(pw_terminal terminal_console.cpp key_parser.cpp posix_clock.cpp)
target_link_libraries(pw_terminal PUBLIC pw_common pw_screen_encoder)
