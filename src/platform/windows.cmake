# The Windows console build: console, clock and wave output on the Win32 API,
# music decoded with the single-file Vorbis decoder. Off Windows only the
# portable pieces are built, so that the host's unit tests cover them.
if(PW_STB_VORBIS_DIR)
  if(EXISTS ${PW_STB_VORBIS_DIR}/stb_vorbis.h)
    set(pw_stb_vorbis_file stb_vorbis.h)
  else()
    set(pw_stb_vorbis_file stb_vorbis.c)
  endif()
  add_library(pw_stb_vorbis STATIC windows/stb_vorbis_impl.c)
  set_source_files_properties(windows/stb_vorbis_impl.c PROPERTIES COMPILE_OPTIONS "-w")

  add_library(pw_vorbis_stb STATIC ${pw_vorbis_stb_sources})
  target_link_libraries(pw_vorbis_stb PUBLIC pw_common PRIVATE pw_stb_vorbis)

  # The folder holds nothing but single-file libraries; kept private to the two.
  foreach(t pw_stb_vorbis pw_vorbis_stb)
    target_include_directories(${t} PRIVATE ${PW_STB_VORBIS_DIR})
    target_compile_definitions(${t} PRIVATE PW_STB_VORBIS_FILE=<${pw_stb_vorbis_file}>)
  endforeach()
endif()

# How far into the music the wave output is, free of any Windows call.
add_library(pw_wave_position STATIC ${pw_wave_position_sources})
target_link_libraries(pw_wave_position PUBLIC pw_common)

if(WIN32)
  add_library(pw_windows STATIC ${pw_windows_sources})
  target_link_libraries(pw_windows PUBLIC pw_common
                        PRIVATE pw_vorbis_stb pw_wave_position winmm)
  # Keeps <windows.h> from defining min and max over the standard library's.
  target_compile_definitions(pw_windows PUBLIC NOMINMAX WIN32_LEAN_AND_MEAN)
endif()

# The back-ends' own tests, run under wine by the host's end-to-end tests.
# GoogleTest is built from the source tree Debian's googletest package ships.
option(PW_WINDOWS_TESTS "Build the Windows back-end tests" OFF)
set(PW_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the Windows tests")
if(WIN32 AND PW_WINDOWS_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  add_subdirectory(${PW_GOOGLETEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # With the core's music clock, to follow the position the way the main loop does.
  add_executable(windows_backend_tests ${PROJECT_SOURCE_DIR}/tests/e2e/windows_backend_test.cpp)
  target_link_libraries(windows_backend_tests PRIVATE pw_windows pw_app winmm gtest_main)
  set_target_properties(windows_backend_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  if(MINGW)
    target_link_options(windows_backend_tests PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endif()
