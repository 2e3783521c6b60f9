# The sources of every library of the program, listed once: the main build
# makes its libraries from these lists, and the fuzz build (a project of its
# own, built with another compiler) compiles the same lists instrumented.
include_guard(GLOBAL)
set(pw_src ${CMAKE_CURRENT_LIST_DIR}/../src)
cmake_path(NORMAL_PATH pw_src)

set(pw_tfx_sources
  ${pw_src}/tfx/palette.cpp
  ${pw_src}/tfx/converter.cpp
  ${pw_src}/tfx/block_color.cpp
  ${pw_src}/tfx/half_block_color.cpp
  ${pw_src}/tfx/ascii_art.cpp
  ${pw_src}/tfx/converter_set.cpp
  ${pw_src}/tfx/colour_pairs.cpp
  ${pw_src}/tfx/glyphs.cpp
  ${pw_src}/tfx/fitted_symbols.cpp)
set(pw_term_sources ${pw_src}/term/screen_printer.cpp ${pw_src}/term/text_encoding.cpp)
set(pw_assets_sources ${pw_src}/assets/image.cpp ${pw_src}/assets/font.cpp)
set(pw_scenes_sources
  ${pw_src}/scenes/render_target.cpp
  ${pw_src}/scenes/frame_scene.cpp
  ${pw_src}/scenes/effects.cpp
  ${pw_src}/scenes/scene_converters.cpp
  ${pw_src}/scenes/scene1.cpp
  ${pw_src}/scenes/scene2.cpp
  ${pw_src}/scenes/scene3.cpp
  ${pw_src}/scenes/scene_x.cpp)
set(pw_app_sources
  ${pw_src}/app/demo.cpp
  ${pw_src}/app/console.cpp
  ${pw_src}/app/music_stream.cpp
  ${pw_src}/app/music_clock.cpp
  ${pw_src}/app/data_folder.cpp
  ${pw_src}/app/command_line.cpp)
set(pw_output_file_sources ${pw_src}/common/output_file.cpp)
set(pw_build_info_sources ${pw_src}/common/build_info.cpp)

# What every back-end and the recorder share: the music decoders (the
# system's Vorbis library, and the single-file decoder the Windows program
# carries), the one Ogg page walk and the down-mix.
set(pw_vorbis_common_sources
  ${pw_src}/audio/vorbis_pages.cpp
  ${pw_src}/audio/vorbis_format.cpp
  ${pw_src}/audio/vorbis_downmix.cpp)
set(pw_vorbis_sources ${pw_src}/audio/vorbis_decoder.cpp ${pw_vorbis_common_sources})
set(pw_vorbis_stb_sources ${pw_src}/audio/vorbis_decoder_stb.cpp ${pw_vorbis_common_sources})
# The second way cells leave the core: as pixels.
set(pw_pixels_sources ${pw_src}/pixels/screen_picture.cpp)
set(pw_png_file_sources ${pw_src}/pixels/png_file.cpp)

# The back-ends.
set(pw_sdl_sound_sources
  ${pw_src}/platform/sdl/sdl_sound.cpp
  ${pw_src}/platform/sdl/heard_clock.cpp
  ${pw_src}/platform/sdl/progress_mailbox.cpp
  ${pw_src}/platform/sdl/pulse_latency.cpp)
set(pw_headless_sources ${pw_src}/platform/headless/headless.cpp ${pw_src}/platform/headless/step_list.cpp)
set(pw_key_parser_sources ${pw_src}/platform/terminal/key_parser.cpp)
set(pw_terminal_sources
  ${pw_src}/platform/terminal/terminal_console.cpp
  ${pw_src}/platform/terminal/signals.cpp
  ${pw_key_parser_sources}
  ${pw_src}/platform/terminal/posix_clock.cpp)
set(pw_wave_position_sources ${pw_src}/platform/windows/wave_position.cpp)
set(pw_windows_sources
  ${pw_src}/platform/windows/win_console.cpp
  ${pw_src}/platform/windows/win_clock.cpp
  ${pw_src}/platform/windows/waveout_player.cpp)

# The tools.
set(pw_tfxconv_sources
  ${pw_src}/tfxconv/tfxconv.cpp
  ${pw_src}/tfxconv/picture_input.cpp
  ${pw_src}/tfxconv/picture_libraries.cpp
  ${pw_src}/tfxconv/picture_reduce.cpp
  ${pw_src}/tfxconv/picture_own.cpp
  ${pw_src}/tfxconv/text_output.cpp
  ${pw_src}/tfxconv/output.cpp
  ${pw_src}/tfxconv/stream_output.cpp
  ${pw_src}/tfxconv/animation.cpp
  ${pw_src}/tfxconv/animation_player.cpp
  ${pw_src}/tfxconv/pixel_output.cpp
  ${pw_src}/tfxconv/terminal_query.cpp
  ${pw_src}/tfxconv/terminal_display.cpp
  ${pw_key_parser_sources})
set(pw_record_sources
  ${pw_src}/record/record_options.cpp
  ${pw_src}/record/frame_sinks.cpp
  ${pw_src}/record/data_files.cpp
  ${pw_src}/record/video_sink.cpp
  ${pw_src}/record/progress_line.cpp
  ${pw_src}/record/recorder.cpp)

# The music encoder of the music generator, which the tests and the fuzz
# seeds make their music with.
set(pw_music_encode_sources ${pw_src}/../tools/music_encode.cpp)
