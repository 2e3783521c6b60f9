# The Windows console build: console, clock and wave output on the Win32 API,
# music decoded with the single-header Vorbis decoder. Off Windows only the
# portable pieces are built, so that the host's unit tests cover them.
find_path(PW_STB_VORBIS_DIR stb_vorbis.h PATH_SUFFIXES stb CMAKE_FIND_ROOT_PATH_BOTH
          DOC "Folder holding stb_vorbis.h")

if(PW_STB_VORBIS_DIR)
  add_library(pw_stb_vorbis STATIC windows/stb_vorbis_impl.c)
  # Its folder holds nothing but single-header libraries; kept private to this target
  # and to the decoder.
  target_include_directories(pw_stb_vorbis PRIVATE ${PW_STB_VORBIS_DIR})
  set_source_files_properties(windows/stb_vorbis_impl.c PROPERTIES COMPILE_OPTIONS "-w")

  add_library(pw_vorbis_stb STATIC windows/vorbis_decoder_stb.cpp)
  target_include_directories(pw_vorbis_stb PRIVATE ${PW_STB_VORBIS_DIR})
  target_link_libraries(pw_vorbis_stb PUBLIC pw_common PRIVATE pw_stb_vorbis)
elseif(WIN32)
  message(FATAL_ERROR "stb_vorbis.h not found: install the stb headers or set PW_STB_VORBIS_DIR")
endif()

# The position rules of the wave output, free of any Windows call.
add_library(pw_wave_clock STATIC windows/wave_clock.cpp)
target_link_libraries(pw_wave_clock PUBLIC pw_common)

if(WIN32)
  add_library(pw_windows STATIC windows/win_console.cpp windows/win_clock.cpp
              windows/waveout_sound.cpp)
  target_link_libraries(pw_windows PUBLIC pw_common pw_target
                        PRIVATE pw_vorbis_stb pw_wave_clock winmm)

  add_executable(paintitwarm ${PROJECT_SOURCE_DIR}/src/app/main_windows.cpp)
  target_link_libraries(paintitwarm PRIVATE pw_app pw_windows)
  set_target_properties(paintitwarm PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  if(MINGW)
    # Only system DLLs at run time: no compiler runtime to ship beside the program.
    target_link_options(paintitwarm PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
endif()
