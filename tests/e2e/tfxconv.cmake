# tfxconv in a real terminal (tmux): the terminal's size and colour support
# found by the tool itself.
add_test(NAME tfxconv_e2e_terminal
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/tfxconv_e2e.sh $<TARGET_FILE:tfxconv> ${PROJECT_SOURCE_DIR}/data/1.bmp)
set_tests_properties(tfxconv_e2e_terminal PROPERTIES LABELS e2e TIMEOUT 60)
