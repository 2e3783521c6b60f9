# The converters' per-frame work and the converter set's start-up, beside a
# plain table-lookup loop and, where their Debian packages are installed,
# libcaca and chafa on the same frames.
add_executable(tfx_bench ${CMAKE_CURRENT_LIST_DIR}/tfx_bench.cpp)
target_link_libraries(tfx_bench PRIVATE pw_tfx benchmark::benchmark)
if(PW_CACA_FOUND)
  target_link_libraries(tfx_bench PRIVATE PkgConfig::PW_CACA)
  target_compile_definitions(tfx_bench PRIVATE PW_HAVE_CACA=1)
endif()
if(PW_CHAFA_FOUND)
  target_link_libraries(tfx_bench PRIVATE PkgConfig::PW_CHAFA)
  target_compile_definitions(tfx_bench PRIVATE PW_HAVE_CHAFA=1)
endif()
