# Music decoding and the sound output.
add_library(pw_vorbis ${pw_vorbis_sources})
target_link_libraries(pw_vorbis PUBLIC pw_common PRIVATE PkgConfig::PW_VORBISFILE)

add_library(pw_sdl_sound ${pw_sdl_sound_sources})
target_link_libraries(pw_sdl_sound PUBLIC pw_common
                      PRIVATE pw_vorbis PkgConfig::PW_SDL2 PkgConfig::PW_PULSE ${CMAKE_DL_LIBS})
