# The music generator: composes data/music.ogg in code and encodes it.
add_library(pw_music_encode STATIC music_encode.cpp)
target_include_directories(pw_music_encode PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(pw_music_encode PUBLIC PkgConfig::PW_VORBISENC)

if(PW_BUILD_TOOLS)
  add_executable(make_music make_music.cpp)
  target_link_libraries(make_music PRIVATE pw_music_encode)
endif()
