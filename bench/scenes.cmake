# One frame's work of each scene: the update ticks of a 10 ms advance and the
# render with its conversion.
add_executable(scenes_bench ${CMAKE_CURRENT_LIST_DIR}/scenes_bench.cpp)
target_link_libraries(scenes_bench PRIVATE pw_scenes benchmark::benchmark_main)
