# The music decoder, the clock of what is heard and the SDL music player.
# Fixtures are encoded by the tests themselves with the music tool's encoder.
add_executable(audio_tests decoder_contract_test.cpp audio_decoder_test.cpp audio_clock_test.cpp audio_sdl_test.cpp)
target_compile_definitions(audio_tests PRIVATE PW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(audio_tests PRIVATE pw_vorbis pw_sdl_sound pw_music_encode
                      GTest::gtest_main)
gtest_discover_tests(audio_tests PROPERTIES LABELS unit)

