# The terminal back-end: encoder, key parser, and the console on a pseudo-terminal.
add_executable(terminal_tests terminal_encoder_test.cpp terminal_keys_test.cpp
                              terminal_console_test.cpp text_encoding_test.cpp)
target_link_libraries(terminal_tests PRIVATE pw_terminal GTest::gtest_main)
gtest_discover_tests(terminal_tests PROPERTIES LABELS unit)

# Real frames of the presentation through the terminal model: needs the
# repository's data/ (release build only, like the whole-run tests).
add_executable(terminal_replay_tests terminal_replay_test.cpp)
target_compile_definitions(terminal_replay_tests PRIVATE PW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(terminal_replay_tests PRIVATE pw_screen_encoder pw_app pw_headless
                      GTest::gtest_main)
gtest_discover_tests(terminal_replay_tests PROPERTIES LABELS e2e)
