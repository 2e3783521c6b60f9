# tfxconv in a real terminal (tmux): the terminal's size and colour support
# found by the tool itself.
add_test(NAME tfxconv_e2e_terminal
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/tfxconv_e2e.sh $<TARGET_FILE:tfxconv> ${PROJECT_SOURCE_DIR}/data/1.bmp)
set_tests_properties(tfxconv_e2e_terminal PROPERTIES LABELS e2e TIMEOUT 60)

# Animations in a real terminal (tmux): GIF, WebP and APNG played in place;
# q, Escape and Ctrl-C stop them with the terminal put back; into a pipe,
# the first frame only.
foreach(format gif webp png)
  add_test(NAME tfxconv_e2e_animation_${format}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/tfxconv_animation_e2e.sh ${format} $<TARGET_FILE:tfxconv>
                   $<TARGET_FILE:tfxconv_animation_fixture>)
  set_tests_properties(tfxconv_e2e_animation_${format} PROPERTIES LABELS e2e TIMEOUT 90)
endforeach()
