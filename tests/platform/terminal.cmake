# The terminal back-end: encoder, key parser, and the console on a pseudo-terminal.
add_executable(terminal_tests terminal_encoder_test.cpp terminal_keys_test.cpp
                              terminal_console_test.cpp text_encoding_test.cpp)
target_link_libraries(terminal_tests PRIVATE pw_terminal GTest::gtest_main)
gtest_discover_tests(terminal_tests PROPERTIES LABELS unit)
