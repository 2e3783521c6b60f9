# The Windows build's portable pieces, tested on the host: its music decoder
# and how it tells the position of its wave output.
if(TARGET pw_vorbis_stb)
  add_executable(windows_platform_tests decoder_contract_test.cpp windows_decoder_test.cpp windows_wave_position_test.cpp)
  target_compile_definitions(windows_platform_tests PRIVATE PW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(windows_platform_tests PRIVATE pw_vorbis_stb pw_wave_position pw_platform
                        pw_music_encode GTest::gtest_main)
  # The shared decoder tests carry the same names in both executables.
  gtest_discover_tests(windows_platform_tests TEST_PREFIX "windows." PROPERTIES LABELS unit)
endif()
