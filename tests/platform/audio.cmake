# The music decoder, the clock of what is heard and the SDL music player.
pkg_check_modules(PW_TEST_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
# Fixtures are encoded by the tests themselves with the music tool's encoder.
add_executable(audio_tests decoder_contract_test.cpp audio_decoder_test.cpp audio_clock_test.cpp audio_sdl_test.cpp
               ${PROJECT_SOURCE_DIR}/tools/music_encode.cpp)
target_include_directories(audio_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools)
target_compile_definitions(audio_tests PRIVATE PW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(audio_tests PRIVATE pw_vorbis pw_sdl_sound PkgConfig::PW_TEST_VORBISENC
                      GTest::gtest_main)
gtest_discover_tests(audio_tests PROPERTIES LABELS unit)

# The real-sound end-to-end test keeps its build file with the e2e tests.
include(${PROJECT_SOURCE_DIR}/tests/e2e/sound.cmake)
