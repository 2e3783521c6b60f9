# Back-ends without terminal, sound card or wall clock: the recorder and tests.
add_library(pw_headless ${pw_headless_sources})
target_link_libraries(pw_headless PUBLIC pw_common PRIVATE pw_vorbis)
