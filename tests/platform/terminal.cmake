# The terminal back-end: key parser, and the console on a pseudo-terminal
# (checked against the terminal model the printer's tests use).
add_executable(terminal_tests terminal_keys_test.cpp terminal_console_test.cpp)
target_include_directories(terminal_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/term)
target_link_libraries(terminal_tests PRIVATE pw_terminal GTest::gtest_main)
gtest_discover_tests(terminal_tests PROPERTIES LABELS unit)
