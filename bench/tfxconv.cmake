# tfxconv on pictures of the sizes people convert: reading, scaling,
# converting and encoding, where the tool is built.
if(TARGET pw_tfxconv_core)
  pkg_check_modules(PW_BENCH_STB REQUIRED IMPORTED_TARGET stb)
  add_executable(tfxconv_bench ${CMAKE_CURRENT_LIST_DIR}/tfxconv_bench.cpp)
  target_link_libraries(tfxconv_bench PRIVATE pw_tfxconv_core PkgConfig::PW_BENCH_STB benchmark::benchmark)
endif()
