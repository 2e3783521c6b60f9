# The whole presentation in a real terminal, from the countdown to the end of
# the music: every scene shows, in order, and the program ends by itself.
add_test(NAME presentation_e2e_whole_run
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/presentation_e2e.sh $<TARGET_FILE:paintitwarm>
         WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
set_tests_properties(presentation_e2e_whole_run PROPERTIES LABELS e2e TIMEOUT 400)
