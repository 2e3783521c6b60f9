# tfxconv on pictures of the sizes people convert: reading, scaling,
# converting and encoding.
add_executable(tfxconv_bench ${CMAKE_CURRENT_LIST_DIR}/tfxconv_bench.cpp)
target_link_libraries(tfxconv_bench PRIVATE pw_tfxconv_core PkgConfig::PW_STB benchmark::benchmark)
