# Music decoding and the sound output.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
add_library(pw_vorbis vorbis_decoder.cpp)
target_link_libraries(pw_vorbis PUBLIC pw_common PRIVATE PkgConfig::VORBISFILE)
