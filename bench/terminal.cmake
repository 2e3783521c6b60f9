# Terminal bytes per frame: time and size of a full redraw and of a typical change.
add_executable(terminal_bench ${CMAKE_CURRENT_LIST_DIR}/terminal_encoder_bench.cpp)
target_link_libraries(terminal_bench PRIVATE pw_screen_encoder benchmark::benchmark_main)
