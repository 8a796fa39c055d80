# Every source file of the project, in one list for each library, program and test: the native
# build (CMakeLists.txt and its subdirectories) and the page's (src/host/web) both build from
# these. A new file goes into its list, in alphabetical order; nothing is gathered by pattern, so
# that a file left over in a folder is never built by accident.
get_filename_component(kaldrix_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# kaldrix_sources(<list> <file>...): the files, named from the top of the tree, as <list>.
function(kaldrix_sources list)
  list(TRANSFORM ARGN PREPEND "${kaldrix_root}/" OUTPUT_VARIABLE files)
  set(${list} ${files} PARENT_SCOPE)
endfunction()

# --- The program -------------------------------------------------------------------------------

# The program's own modules and the emulated PC they run on: no SDL, no termios.
kaldrix_sources(kaldrix_core_sources
  src/console/console.cpp
  src/console/markup.cpp
  src/console/screens.cpp
  src/context/run_end.cpp
  src/display/display_modes.cpp
  src/display/palette.cpp
  src/display/vesa_screen.cpp
  src/pc/ending_signals.cpp
  src/pc/files.cpp
  src/pc/random.cpp
  src/pc/vga_tables.cpp
  src/pc/video.cpp
  src/pcx/capture.cpp
  src/pcx/pcx_format.cpp
  src/pcx/texture.cpp
  src/run/extra_info.cpp
  src/run/layout.cpp
  src/run/options.cpp
  src/run/program.cpp
  src/run/settings.cpp
  src/stereo/border.cpp
  src/stereo/depth_map.cpp
  src/stereo/pattern_strip.cpp)

# The Linux hosts: the terminal and the choice of a host. With the text hosts below and one of
# the two window lists they make kaldrix_host.
kaldrix_sources(kaldrix_host_sources
  src/host/host.cpp
  src/host/terminal.cpp)
# The text screen as characters, and the plain output; the page shows text through them too.
kaldrix_sources(kaldrix_host_text_sources
  src/host/cp437.cpp
  src/host/plain.cpp
  src/host/text_backend.cpp)
# The SDL2 window, where SDL2's headers are installed; without them, no window.
kaldrix_sources(kaldrix_host_sdl_sources
  src/host/sdl_library.cpp
  src/host/sdl_window.cpp
  src/host/sdl_x11_watch.cpp)
kaldrix_sources(kaldrix_host_no_window_sources
  src/host/window_none.cpp)

kaldrix_sources(kaldrix_program_sources
  src/main.cpp)

# --- The import ----------------------------------------------------------------------------------

# Pictures in memory: sizes, grey levels, fitting and resampling, which files are models, and the
# bands of rows a picture's work is shared out in over the processors. No outside library.
kaldrix_sources(kaldrix_picture_sources
  src/image/fit.cpp
  src/image/model_format.cpp
  src/image/picture.cpp
  src/image/picture_format.cpp
  src/image/resample.cpp
  src/image/row_bands.cpp)

# The import's own work after the decoding: depth maps and textures made of decoded pictures. The
# page pairs it with its own decoding.
kaldrix_sources(kaldrix_import_sources
  src/image/import.cpp)

# PNG read through libpng and written through libdeflate, and the quantiser: each a library of its
# own, so that the PNG module takes no other format's.
kaldrix_sources(kaldrix_png_sources
  src/image/apng_reader.cpp
  src/image/frame_canvas.cpp
  src/image/png_io.cpp)
kaldrix_sources(kaldrix_quantise_sources
  src/image/quantise.cpp)
# The decoders of every other format, through the libraries made for them; with the import, PNG and
# the quantiser they make kaldrix_image. BMP goes through SDL2, where its headers are.
kaldrix_sources(kaldrix_decoder_sources
  src/image/decode.cpp
  src/image/gif_decoder.cpp
  src/image/jpeg_decoder.cpp
  src/image/netpbm_decoder.cpp
  src/image/picture_frames.cpp
  src/image/tiff_decoder.cpp
  src/image/webp_decoder.cpp)
# TGA through stb_image, which the page has too.
kaldrix_sources(kaldrix_tga_decoder_sources
  src/image/tga_decoder.cpp)
kaldrix_sources(kaldrix_bmp_decoder_sources
  src/image/bmp_decoder.cpp)
kaldrix_sources(kaldrix_no_bmp_decoder_sources
  src/image/bmp_decoder_none.cpp)

# The PCX side of the import, on the program's own PCX code: pictures as PCX files, and the file
# services that offer imported pictures to the program as such files.
kaldrix_sources(kaldrix_import_files_sources
  src/image/import_files.cpp
  src/image/import_plan.cpp
  src/image/pcx_reader.cpp
  src/image/pcx_writer.cpp)
# How kaldrix reaches the import: by loading the module below (not in the page).
kaldrix_sources(kaldrix_import_loader_sources
  src/image/import_module_loader.cpp)
# The modules themselves: the import behind a C interface, with every format and models
# (kaldrix-import.so) or with PNG alone (kaldrix-import-png.so).
kaldrix_sources(kaldrix_import_module_sources
  src/image/import_module_interface.cpp)
kaldrix_sources(kaldrix_import_module_general_sources
  src/image/import_module_general.cpp)
kaldrix_sources(kaldrix_import_module_png_sources
  src/image/import_module_png.cpp)

# --- Models ------------------------------------------------------------------------------------

# Depth maps made from 3-D models: the loading through Assimp, with the triangles' depth map below.
kaldrix_sources(kaldrix_model_sources
  src/model/model_depth.cpp
  src/model/ply_check.cpp)
# The z-buffer of a model's triangles and its grey levels, however the model was read: the page
# reads models in the browser.
kaldrix_sources(kaldrix_model_triangle_sources
  src/model/depth_buffer.cpp
  src/model/triangle_depth.cpp)

# --- Reveal and the converter --------------------------------------------------------------------

# Reveal: the depth back out of a stereogram.
kaldrix_sources(kaldrix_reveal_sources
  src/reveal/filling.cpp
  src/reveal/matching.cpp
  src/reveal/period.cpp
  src/reveal/reveal.cpp
  src/reveal/separations.cpp
  src/reveal/views.cpp)

# The program's stereogram stage at any size, on an adapter built for it, and the pictures it is
# given there.
kaldrix_sources(kaldrix_print_sources
  src/print/print_pictures.cpp
  src/print/print_stage.cpp)

# Animations: the frames' depth maps, the frames made in parallel, and the files they are
# written as (APNG, GIF through giflib, animated WebP through libwebpmux).
kaldrix_sources(kaldrix_animate_sources
  src/animate/animation_writer.cpp
  src/animate/depth_frames.cpp
  src/animate/frame_pool.cpp)

# Text as a depth map: the words set with FreeType and HarfBuzz in a font fontconfig finds.
kaldrix_sources(kaldrix_text_sources
  src/text/bidi_runs.cpp
  src/text/font_lookup.cpp
  src/text/text_depth.cpp
  src/text/text_layout.cpp)
# The letters' ink raised into depth, with no font library: the page draws the ink in the browser.
kaldrix_sources(kaldrix_text_relief_sources
  src/text/ink_relief.cpp)

# kaldrix-pcx: its verbs, and its main.
kaldrix_sources(kaldrix_convert_sources
  src/convert/animate_verb.cpp
  src/convert/command_line.cpp
  src/convert/converter.cpp
  src/convert/depth_verb.cpp
  src/convert/view_verb.cpp)
# The stereogram verb and the files and messages it needs: the page's Print panel runs it too.
kaldrix_sources(kaldrix_stereogram_verb_sources
  src/convert/file_io.cpp
  src/convert/printable.cpp
  src/convert/stereogram_stage.cpp
  src/convert/stereogram_verb.cpp)
list(APPEND kaldrix_convert_sources ${kaldrix_stereogram_verb_sources})
kaldrix_sources(kaldrix_pcx_program_sources
  src/convert/main.cpp)

# --- The page ------------------------------------------------------------------------------------

# The page's own C++ that needs no browser: the screen as the canvas gets it, the font, the
# quantiser and the PNG writer that stand in for the libraries the page cannot have. Built by
# emscripten into the page and natively into its tests.
kaldrix_sources(kaldrix_web_host_sources
  src/host/web/exact_palette.cpp
  src/host/web/median_cut.cpp
  src/host/web/stored_png.cpp
  src/host/web/text_font.cpp
  src/host/web/web_screen.cpp)
# The rest of the page's program: its entries (the run and the Reveal panel), its frontend, its run
# and its decoding in the browser.
kaldrix_sources(kaldrix_web_browser_sources
  src/host/web/browser_decode.cpp
  src/host/web/browser_import.cpp
  src/host/web/page_depth.cpp
  src/host/web/stb_image_tga.cpp
  src/host/web/web_frontend.cpp
  src/host/web/web_main.cpp
  src/host/web/web_reveal.cpp
  src/host/web/web_run.cpp)
# The native in-process time the page's is measured against.
kaldrix_sources(kaldrix_web_timing_sources
  src/host/web/inprocess_timing.cpp)

# --- Tests, benchmarks and fuzz targets ----------------------------------------------------------

# What the tests, the benchmarks and the fuzz targets run the program on: a PC with scripted keys,
# failing files, PCX and picture fixtures.
kaldrix_sources(kaldrix_test_support_sources
  tests/support/drawing_bench.cpp
  tests/support/faulty_files.cpp
  tests/support/model_files.cpp
  tests/support/pcx_fixtures.cpp
  tests/support/picture_files.cpp
  tests/support/stereogram_generators.cpp
  tests/support/symmetric_stereogram.cpp
  tests/support/test_machine.cpp)

# The GoogleTest cases, grouped by module.
kaldrix_sources(kaldrix_test_sources
  tests/animate_tests.cpp
  tests/border_tests.cpp
  tests/capture_tests.cpp
  tests/console_tests.cpp
  tests/convert_tests.cpp
  tests/cp437_tests.cpp
  tests/depth_map_tests.cpp
  tests/ending_signals_tests.cpp
  tests/files_tests.cpp
  tests/host_tests.cpp
  tests/image_decode_tests.cpp
  tests/picture_frames_tests.cpp
  tests/import_files_tests.cpp
  tests/layout_tests.cpp
  tests/markup_tests.cpp
  tests/model_tests.cpp
  tests/options_tests.cpp
  tests/palette_tests.cpp
  tests/pattern_strip_tests.cpp
  tests/pcx_decoder_tests.cpp
  tests/pcx_probe_tests.cpp
  tests/print_stage_tests.cpp
  tests/program_tests.cpp
  tests/reliability_tests.cpp
  tests/reveal_tests.cpp
  tests/row_bands_tests.cpp
  tests/screens_tests.cpp
  tests/sdl_window_tests.cpp
  tests/settings_tests.cpp
  tests/terminal_tests.cpp
  tests/text_tests.cpp
  tests/texture_tests.cpp
  tests/vesa_screen_tests.cpp
  tests/video_tests.cpp
  tests/views_tests.cpp)
# The page's own C++, natively: a test program of its own, since its quantiser and PNG writer
# take the place of the import's.
kaldrix_sources(kaldrix_web_test_sources
  tests/web/web_host_tests.cpp)
# The page's exact palette held against libimagequant as the native import runs it: a program of
# its own, since the page's quantiser and the import's would stand in for each other.
kaldrix_sources(kaldrix_web_palette_test_sources
  src/host/web/exact_palette.cpp
  tests/web/exact_palette_tests.cpp)

# Whole-program runs through real outside tools (tmux, PIL, ImageMagick, netpbm, Xvfb, chromium).
kaldrix_sources(kaldrix_e2e_scripts
  tests/e2e/animate_thirdparty.sh
  tests/e2e/browser_page.sh
  tests/e2e/capture_signals.sh
  tests/e2e/convert_errors.sh
  tests/e2e/convert_examples.sh
  tests/e2e/convert_manpages.sh
  tests/e2e/convert_newcomer.sh
  tests/e2e/convert_roundtrip.sh
  tests/e2e/convert_streams.sh
  tests/e2e/display_loss_terminal.sh
  tests/e2e/help_screen_tmux.sh
  tests/e2e/import_hostile.sh
  tests/e2e/import_limits.sh
  tests/e2e/import_module_place.sh
  tests/e2e/import_thirdparty.sh
  tests/e2e/link_targets.sh
  tests/e2e/model_runs.sh
  tests/e2e/offscreen_notice_tmux.sh
  tests/e2e/out_of_memory.sh
  tests/e2e/overlapping_captures.sh
  tests/e2e/planted_links.sh
  tests/e2e/prompt_keys_terminal.sh
  tests/e2e/readonly_target.sh
  tests/e2e/reliability_hostile.sh
  tests/e2e/reliability_terminal.sh
  tests/e2e/reveal_bounds.sh
  tests/e2e/sdl_window_loading.sh
  tests/e2e/sdl_window_xvfb.sh
  tests/e2e/seeded_noise.sh
  tests/e2e/special_targets.sh
  tests/e2e/stereogram_print.sh
  tests/e2e/stereogram_sizes.sh
  tests/e2e/stereogram_subpixel.sh
  tests/e2e/stereogram_thirdparty.sh
  tests/e2e/text_depth.sh
  tests/e2e/text_runs.sh
  tests/e2e/texture_lookup.sh
  tests/e2e/views_outputs.sh)

# The Google Benchmark stages and runs, and the floor process they are held against.
kaldrix_sources(kaldrix_bench_sources
  bench/animate_bench.cpp
  bench/bench_machine.cpp
  bench/model_bench.cpp
  bench/pixel_bench.cpp
  bench/print_bench.cpp
  bench/reveal_bench.cpp
  bench/run_bench.cpp
  bench/stage_bench.cpp
  bench/text_bench.cpp)
kaldrix_sources(kaldrix_floor_sources
  bench/floor.cpp)
kaldrix_sources(kaldrix_png_floor_sources
  bench/png_floor.cpp)

# What every fuzz target shares, and the driver that replays a target's seeds without libFuzzer.
# The targets themselves are listed in fuzz/CMakeLists.txt.
kaldrix_sources(kaldrix_fuzz_support_sources
  fuzz/fuzz_support.cpp)
kaldrix_sources(kaldrix_fuzz_replay_sources
  fuzz/replay_main.cpp)
