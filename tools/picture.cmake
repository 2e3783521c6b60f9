# The picture generator: draws data/1.bmp procedurally.
add_executable(make_picture make_picture.cpp)
target_link_libraries(make_picture PRIVATE pw_common)
