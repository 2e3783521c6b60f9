# paintitwarm.exe and the back-ends' tests cross-compiled with mingw-w64 and
# run under wine in tmux. Registered only where the cross compiler, wine, tmux
# and the GoogleTest sources are installed.
if(PW_MINGW_CXX AND PW_WINE AND PW_TMUX AND EXISTS /usr/src/googletest/CMakeLists.txt)
  # The short music the runs play, made with the music tool's encoder.
  add_executable(windows_test_music windows_test_music.cpp)
  target_link_libraries(windows_test_music PRIVATE pw_music_encode)

  set(pw_win_build ${CMAKE_BINARY_DIR}/windows-cross)
  add_test(NAME windows_exe_build
           COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-build.sh ${pw_win_build} --with-tests)
  set_tests_properties(windows_exe_build PROPERTIES LABELS e2e FIXTURES_SETUP windows_exe TIMEOUT 1200)

  foreach(case play-silent play-sound missing-data backend-silent backend-sound)
    add_test(NAME windows_e2e_${case}
             COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/windows_e2e.sh ${case} ${pw_win_build}
                     $<TARGET_FILE:windows_test_music> ${PROJECT_SOURCE_DIR}
                     ${CMAKE_CURRENT_BINARY_DIR}/windows-e2e)
    set_tests_properties(windows_e2e_${case} PROPERTIES LABELS e2e FIXTURES_REQUIRED windows_exe
                         TIMEOUT 300)
  endforeach()
else()
  add_test(NAME windows_e2e_skipped
           COMMAND sh -c "echo 'SKIPPED: the Windows build tests need x86_64-w64-mingw32-g++-posix, wine, tmux and /usr/src/googletest (scripts/install-deps.sh installs them)'; exit 77")
  set_tests_properties(windows_e2e_skipped PROPERTIES LABELS e2e SKIP_RETURN_CODE 77)
endif()
