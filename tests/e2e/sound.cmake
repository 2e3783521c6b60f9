# The real-sound tests: the SDL music player playing into a PulseAudio null
# sink that the test starts itself, recorded from the sink's monitor.
add_executable(sound_play ${CMAKE_CURRENT_LIST_DIR}/sound_play.cpp)
target_link_libraries(sound_play PRIVATE pw_sdl_sound pw_app)
add_executable(sound_compare ${CMAKE_CURRENT_LIST_DIR}/sound_compare.cpp)
target_link_libraries(sound_compare PRIVATE pw_vorbis)
add_executable(sound_record ${CMAKE_CURRENT_LIST_DIR}/sound_record.cpp)
target_link_libraries(sound_record PRIVATE PkgConfig::PW_PULSE)

# Each test: its name, the script's mode, the program it drives, its time limit.
#   driver   the player alone, stalled 100 ms three times
#   offset   the music clock against the sound heard
#   demo     the whole demo in tmux
#   late     a server stopped as the music starts: the sound joins late, in step
#   stopped  a server stopped throughout: the demo starts at once and ends on Escape
foreach(test real_driver:driver:sound_play:120 clock_offset:offset:sound_play:120 real_demo:demo:paintitwarm:180
        late_server:late:sound_play:120 stopped_server:stopped:paintitwarm:120)
  string(REPLACE ":" ";" fields ${test})
  list(GET fields 0 name)
  list(GET fields 1 mode)
  list(GET fields 2 program)
  list(GET fields 3 limit)
  add_test(NAME sound_${name}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/sound_real_test.sh ${mode} $<TARGET_FILE:${program}>
                   $<TARGET_FILE:sound_compare> $<TARGET_FILE:sound_record>
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(sound_${name} PROPERTIES LABELS e2e TIMEOUT ${limit})
endforeach()
