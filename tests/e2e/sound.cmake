# The real-sound tests: the SDL music player playing into a PulseAudio null
# sink that the test starts itself, recorded from the sink's monitor.
add_executable(sound_play ${CMAKE_CURRENT_LIST_DIR}/sound_play.cpp)
target_link_libraries(sound_play PRIVATE pw_sdl_sound pw_app)
add_executable(sound_compare ${CMAKE_CURRENT_LIST_DIR}/sound_compare.cpp)
target_link_libraries(sound_compare PRIVATE pw_vorbis)
add_executable(sound_record ${CMAKE_CURRENT_LIST_DIR}/sound_record.cpp)
target_link_libraries(sound_record PRIVATE PkgConfig::PW_PULSE)

add_test(NAME sound_real_driver
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/sound_real_test.sh driver $<TARGET_FILE:sound_play>
                 $<TARGET_FILE:sound_compare> $<TARGET_FILE:sound_record>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(sound_real_driver PROPERTIES LABELS e2e TIMEOUT 120)
add_test(NAME sound_clock_offset
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/sound_real_test.sh offset $<TARGET_FILE:sound_play>
                 $<TARGET_FILE:sound_compare> $<TARGET_FILE:sound_record>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(sound_clock_offset PROPERTIES LABELS e2e TIMEOUT 120)
add_test(NAME sound_real_demo
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/sound_real_test.sh demo $<TARGET_FILE:paintitwarm>
                 $<TARGET_FILE:sound_compare> $<TARGET_FILE:sound_record>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(sound_real_demo PROPERTIES LABELS e2e TIMEOUT 180)
# A sound server stopped as the music starts: the sound joins late, in step;
# stopped throughout: the demo starts at once and ends on Escape.
add_test(NAME sound_late_server
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/sound_real_test.sh late $<TARGET_FILE:sound_play>
                 $<TARGET_FILE:sound_compare> $<TARGET_FILE:sound_record>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(sound_late_server PROPERTIES LABELS e2e TIMEOUT 120)
add_test(NAME sound_stopped_server
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/sound_real_test.sh stopped $<TARGET_FILE:paintitwarm>
                 $<TARGET_FILE:sound_compare>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(sound_stopped_server PROPERTIES LABELS e2e TIMEOUT 120)
