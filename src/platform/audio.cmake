# Music decoding and the sound output.
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
add_library(pw_vorbis vorbis_decoder.cpp vorbis_pages.cpp vorbis_downmix.cpp)
target_link_libraries(pw_vorbis PUBLIC pw_common PRIVATE PkgConfig::VORBISFILE)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
add_library(pw_sdl_sound sdl_sound.cpp pulse_latency.cpp)
target_link_libraries(pw_sdl_sound PUBLIC pw_common PRIVATE pw_vorbis PkgConfig::SDL2 PkgConfig::PULSE ${CMAKE_DL_LIBS})
