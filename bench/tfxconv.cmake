# tfxconv on pictures of the sizes people convert: reading, scaling,
# converting and encoding.
add_executable(tfxconv_bench ${CMAKE_CURRENT_LIST_DIR}/tfxconv_bench.cpp)
target_link_libraries(tfxconv_bench PRIVATE pw_tfxconv_core PkgConfig::PW_STB benchmark::benchmark)

# tfxconv beside chafa: likeness of each one's text to the picture in 16, 256
# and 24-bit colour, and the time each takes on large pictures. A ctest when
# the tests are built: it fails when tfxconv is less like the pictures.
add_executable(tfxconv_likeness ${CMAKE_CURRENT_LIST_DIR}/tfxconv_likeness.cpp)
target_link_libraries(tfxconv_likeness PRIVATE pw_tfx PkgConfig::PW_STB PkgConfig::PW_PICTURES)
add_dependencies(tfxconv_likeness tfxconv)
# Real photographs and scans of text, where they are installed.
set(pw_likeness_pictures --set drawing ${PROJECT_SOURCE_DIR}/data/1.bmp)
if(PW_SAMPLE_PICTURES)
  list(APPEND pw_likeness_pictures --set photograph)
  foreach(name astronaut.png chelsea.png coffee.png rocket.jpg motorcycle_left.png retina.jpg camera.png)
    list(APPEND pw_likeness_pictures ${PW_SAMPLE_PICTURES}/${name})
  endforeach()
  list(APPEND pw_likeness_pictures --set text ${PW_SAMPLE_PICTURES}/text.png ${PW_SAMPLE_PICTURES}/page.png)
else()
  message(WARNING "python3-skimage's sample pictures not found: the likeness test has no real photographs")
endif()
if(PW_BUILD_TESTS AND PW_CHAFA_COMMAND)
  add_test(NAME tfxconv_likeness
           COMMAND tfxconv_likeness $<TARGET_FILE:tfxconv> ${PW_CHAFA_COMMAND} ${pw_likeness_pictures})
  # Alone, so that the times it prints are not another test's.
  set_tests_properties(tfxconv_likeness PROPERTIES LABELS bench RUN_SERIAL TRUE TIMEOUT 300)
elseif(PW_BUILD_TESTS)
  message(WARNING "chafa not found: the tfxconv_likeness test is left out (scripts/install-deps.sh tests)")
endif()
