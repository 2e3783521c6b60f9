# Every outside library and program the build uses, looked up here and only
# here, and only when a part that uses it is built: the program of the chosen
# platform (PW_PLATFORM), the recorder (PW_BUILD_RECORDER), tfxconv
# (PW_BUILD_TFXCONV), the data generators, the tests, the benchmarks and the
# fuzz targets (PW_BUILD_FUZZ). Each comes in as an imported target.
include_guard(GLOBAL)

# A library found by pkg-config, required: pw_require_pkg(PW_NAME module...)
# gives the target PkgConfig::PW_NAME.
macro(pw_require_pkg name)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(${name} REQUIRED IMPORTED_TARGET ${ARGN})
endmacro()

# The single-file Vorbis decoder the Windows program carries: Debian ships it
# as stb_vorbis.h, its upstream and most Windows package managers as
# stb_vorbis.c, the same file under either name. The browser build reads the
# music's length with it; the host's tests cover it where it is installed.
# /usr/include is named for emscripten, whose search stays in its own sysroot.
if(PW_PLATFORM MATCHES "^(windows|web)$" OR PW_BUILD_TESTS)
  find_path(PW_STB_VORBIS_DIR NAMES stb_vorbis.h stb_vorbis.c PATH_SUFFIXES stb PATHS /usr/include
            CMAKE_FIND_ROOT_PATH_BOTH DOC "Folder holding stb_vorbis.h or stb_vorbis.c")
  if(PW_PLATFORM MATCHES "^(windows|web)$" AND NOT PW_STB_VORBIS_DIR)
    message(FATAL_ERROR "stb_vorbis not found: install the stb headers or set PW_STB_VORBIS_DIR")
  endif()
endif()

# The system's Vorbis decoder: the terminal program's music, and the headless
# player of the recorder, the tests and the fuzz targets.
if(PW_PLATFORM STREQUAL "terminal" OR PW_BUILD_RECORDER OR PW_BUILD_TESTS OR PW_BUILD_FUZZ)
  pw_require_pkg(PW_VORBISFILE vorbisfile)
endif()
# The terminal program's sound output, and the sound server's latency.
if(PW_PLATFORM STREQUAL "terminal")
  pw_require_pkg(PW_SDL2 sdl2)
  pw_require_pkg(PW_PULSE libpulse)
endif()

# Pictures (Debian's libstb ships the implementation compiled: headers and one
# library): the recorder's PNG; the tests, benchmarks and fuzz seeds read and
# write their pictures with it.
if(PW_BUILD_RECORDER OR PW_BUILD_TESTS OR PW_BUILD_BENCH OR PW_BUILD_FUZZ)
  pw_require_pkg(PW_STB stb)
endif()
# JPEG, PNG, WebP, TIFF and GIF: tfxconv's input (and its PNG output);
# libwebpdemux for animated WebP. GIF also makes the tests' animated fixtures.
if(PW_BUILD_TFXCONV)
  pw_require_pkg(PW_PICTURES libjpeg libpng libwebp libwebpdemux libtiff-4)
  find_package(GIF REQUIRED)
endif()
# libwebpmux: the animated WebP the tests and the fuzz seeds make.
if(PW_BUILD_TESTS OR PW_BUILD_FUZZ)
  pw_require_pkg(PW_WEBP_MUX libwebpmux)
endif()
# Video: the recorder's MP4 and WebM.
if(PW_BUILD_RECORDER)
  pw_require_pkg(PW_LIBAV libavformat libavcodec libswresample libavutil)
endif()

# Encoding music: the music generator, the tests' fixtures and the fuzz seeds.
if(PW_BUILD_TOOLS OR PW_BUILD_TESTS OR PW_BUILD_FUZZ)
  pw_require_pkg(PW_VORBISENC vorbisenc vorbis ogg)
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
  find_program(PW_CHROMIUM chromium)
endif()
# node: the browser build's single-file page, and the browser tests.
if(PW_PLATFORM STREQUAL "web" OR PW_BUILD_TESTS)
  find_program(PW_NODE NAMES node nodejs)
endif()
# The browser build packs its site with gzip and writes its single-file page with node.
if(PW_PLATFORM STREQUAL "web")
  find_program(PW_GZIP gzip REQUIRED)
  if(NOT PW_NODE)
    message(FATAL_ERROR "node not found: the browser build writes its single-file page with it")
  endif()
endif()

if(PW_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  # Other converters measured on the same frames, where they are installed.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PW_CACA IMPORTED_TARGET caca)
  pkg_check_modules(PW_CHAFA IMPORTED_TARGET chafa)
  # tfxconv's likeness beside the chafa program, on real photographs and scans
  # of text: the sample pictures Debian's python3-skimage ships
  # (scripts/packages-tests.txt).
  find_program(PW_CHAFA_COMMAND chafa)
  find_path(PW_SAMPLE_PICTURES NAMES astronaut.png PATHS /usr/lib/python3/dist-packages/skimage/data
            NO_DEFAULT_PATH DOC "Folder of the sample photographs the likeness test uses")
endif()
