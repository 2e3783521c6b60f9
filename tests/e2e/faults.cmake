# The fault tests: the real program in tmux with broken data, small and
# resized terminals, signals, a closed input and output, and a sound device
# that is missing or goes away. Each group is one test so that ctest can run
# them side by side.
add_executable(faults_fixtures ${CMAKE_CURRENT_LIST_DIR}/faults_fixtures.cpp)
target_link_libraries(faults_fixtures PRIVATE pw_ogg_pages pw_music_encode)
foreach(group startup countdown play signals stdio output music sound jobs)
  add_test(NAME faults_${group}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/faults_test.sh ${group} $<TARGET_FILE:paintitwarm>
                   $<TARGET_FILE:faults_fixtures>
           WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(faults_${group} PROPERTIES LABELS e2e TIMEOUT 180)
endforeach()
