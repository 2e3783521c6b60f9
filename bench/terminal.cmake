# Terminal bytes per frame: time and size of a full redraw, of a typical change
# and of every frame of the show (made from the repository's data/).
add_executable(terminal_bench ${CMAKE_CURRENT_LIST_DIR}/screen_printer_bench.cpp)
target_compile_definitions(terminal_bench PRIVATE PW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(terminal_bench PRIVATE pw_term pw_app pw_headless
                      benchmark::benchmark_main)
