# tfxconv's picture input: the whole tool on any bytes as its picture. The
# picture libraries are the system's own (their faults are not ours to find);
# the scaler is compiled here from the system's headers.
pkg_check_modules(PW_FUZZ_TFXCONV_PICTURES REQUIRED IMPORTED_TARGET libjpeg libpng)
pw_fuzz_library(pw_fuzz_tfxconv ${pw_tfxconv_sources} ${pw_term_sources} ${pw_tfx_sources}
                ${pw_output_file_sources} ${pw_build_info_sources} ${CMAKE_CURRENT_SOURCE_DIR}/stb_image_impl.c)
# The fuzz build has no installed data and no release version.
set_source_files_properties(${pw_build_info_sources} PROPERTIES
                            COMPILE_DEFINITIONS "PW_VERSION=\"fuzz\";PW_DATA_FROM_PROGRAM=\"\"")
target_include_directories(pw_fuzz_tfxconv PUBLIC /usr/include/stb)
target_link_libraries(pw_fuzz_tfxconv PUBLIC PkgConfig::PW_PICTURES PkgConfig::PW_FUZZ_TFXCONV_PICTURES GIF::GIF)
# The scaler's known undefined arithmetic is the library's own and would stop
# every run.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/stb_image_impl.c PROPERTIES
                            COMPILE_OPTIONS "-w;-fno-sanitize=undefined")
pw_fuzz_target(tfxconv_fuzz pw_fuzz_tfxconv)

# tfxconv's animations: the decoders and the composing of frames alone.
pw_fuzz_target(animation_fuzz pw_fuzz_tfxconv)
