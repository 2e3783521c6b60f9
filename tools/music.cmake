# The music generator: composes data/music.ogg in code and encodes it.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
add_library(pw_music_encode STATIC music_encode.cpp)
target_include_directories(pw_music_encode PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(pw_music_encode PRIVATE PkgConfig::VORBISENC)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/make_music.cpp)
  add_executable(make_music make_music.cpp)
  target_link_libraries(make_music PRIVATE pw_music_encode)
endif()
