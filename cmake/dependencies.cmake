# Every outside library and program the build uses, looked up here and only
# here: the demo's own first, then what the tools, the tests and the
# benchmarks add when they are built. Each comes in as an imported target.
include_guard(GLOBAL)

# The Windows program's music decoder, the single-file Vorbis decoder: Debian
# ships it as stb_vorbis.h, its upstream and most Windows package managers as
# stb_vorbis.c, the same file under either name. The host builds it too, so
# that the host's unit tests cover it.
# /usr/include is named for emscripten, whose search stays in its own sysroot.
find_path(PW_STB_VORBIS_DIR NAMES stb_vorbis.h stb_vorbis.c PATH_SUFFIXES stb PATHS /usr/include
          CMAKE_FIND_ROOT_PATH_BOTH DOC "Folder holding stb_vorbis.h or stb_vorbis.c")
if(WIN32 OR EMSCRIPTEN)
  if(NOT PW_STB_VORBIS_DIR)
    message(FATAL_ERROR "stb_vorbis not found: install the stb headers or set PW_STB_VORBIS_DIR")
  endif()
  # The Windows and browser builds are the program alone, on the system's
  # own libraries (the browser decodes the music it plays).
  return()
endif()

find_package(PkgConfig REQUIRED)

# The demo: music decoding, sound output, and the sound server's latency.
pkg_check_modules(PW_VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(PW_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(PW_PULSE REQUIRED IMPORTED_TARGET libpulse)
# The recorder and tfxconv: pictures (Debian's libstb ships the
# implementation compiled: headers and one library), WebP and TIFF, video.
pkg_check_modules(PW_STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(PW_PICTURES REQUIRED IMPORTED_TARGET libwebp libtiff-4)
pkg_check_modules(PW_LIBAV REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)

# Encoding music: the music generator, the tests' fixtures and the fuzz seeds.
if(PW_BUILD_TOOLS OR PW_BUILD_TESTS OR PW_BUILD_FUZZ)
  pkg_check_modules(PW_VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
endif()
if(PW_BUILD_TOOLS)
  find_package(Freetype REQUIRED)
endif()

if(PW_BUILD_TESTS)
  find_package(GTest REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  # The Windows program's tests run only where all of these are installed.
  find_program(PW_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  find_program(PW_WINE wine)
  find_program(PW_TMUX tmux)
  # The browser build's tests run only where all of these are installed.
  find_program(PW_EMCMAKE emcmake)
  find_program(PW_NODE node)
  find_program(PW_CHROMIUM chromium)
endif()

if(PW_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # Other converters measured on the same frames, where they are installed.
  pkg_check_modules(PW_CACA IMPORTED_TARGET caca)
  pkg_check_modules(PW_CHAFA IMPORTED_TARGET chafa)
endif()
