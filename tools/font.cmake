# The font generator: renders data/font.bmp from a TrueType font.
add_executable(make_font make_font.cpp)
target_link_libraries(make_font PRIVATE pw_common Freetype::Freetype)
