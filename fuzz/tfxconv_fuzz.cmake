# tfxconv's picture input: the whole tool on any bytes as its picture.
file(GLOB pw_fuzz_tfx_sources CONFIGURE_DEPENDS ${root}/src/tfx/*.cpp)
pw_fuzz_library(pw_fuzz_tfxconv ${root}/src/tfxconv/tfxconv.cpp ${root}/src/tfxconv/picture_input.cpp
                ${root}/src/tfxconv/output.cpp ${root}/src/tfxconv/jpeg_defaults.cpp
                ${root}/src/term/text_encoding.cpp
                ${pw_fuzz_tfx_sources} ${CMAKE_CURRENT_SOURCE_DIR}/stb_image_impl.c)
target_include_directories(pw_fuzz_tfxconv PUBLIC /usr/include/stb)
target_link_libraries(pw_fuzz_tfxconv PUBLIC PkgConfig::PICTURE_LIBRARIES)
# Memory errors in the reader are ours to find (AddressSanitizer stays); its
# known undefined arithmetic and the one-past-the-end index of its JPEG
# Huffman builder are the library's own and would stop every run.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/stb_image_impl.c PROPERTIES
                            COMPILE_OPTIONS "-w;-fno-sanitize=undefined")
pw_fuzz_target(tfxconv_fuzz pw_fuzz_tfxconv)
