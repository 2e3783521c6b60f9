# The demo in a real terminal (tmux), silent: start, frames, suspension,
# resize, Escape, Ctrl-C and Escape during the countdown, the start-up
# failures, TERM=dumb, and Escape while the terminal reads no output.
foreach(case run interrupt escape_countdown no_music bad_music small redirected nowait dumb blocked)
  add_test(NAME terminal_e2e_${case}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/terminal_e2e.sh ${case} $<TARGET_FILE:paintitwarm>
                   ${PROJECT_SOURCE_DIR}/data)
  set_tests_properties(terminal_e2e_${case} PROPERTIES LABELS e2e TIMEOUT 120)
endforeach()
# A terminal that stops reading mid-show, then Escape or SIGTERM, SIGINT or
# SIGHUP: the restore still reaches it (a pseudo-terminal this script reads).
add_test(NAME terminal_e2e_stalled_restore
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/stalled_terminal.py $<TARGET_FILE:paintitwarm>
                 ${PROJECT_SOURCE_DIR}/data)
set_tests_properties(terminal_e2e_stalled_restore PROPERTIES LABELS e2e TIMEOUT 120)
