# The text screen's glyphs for the page: Debian's console font in code page 437 order (package
# console-data), unpacked into the build directory as ${kaldrix_web_font_file}, made by the target
# kaldrix_web_font. The page carries it in its file system; its native tests read it.
set(KALDRIX_WEB_FONT /usr/share/consolefonts/default8x16.psf.gz CACHE FILEPATH
  "the PSF font (gzip) the page draws text with")
if(NOT EXISTS ${KALDRIX_WEB_FONT})
  message(FATAL_ERROR "${KALDRIX_WEB_FONT} is missing: install console-data")
endif()
set(kaldrix_web_font_file ${CMAKE_BINARY_DIR}/default8x16.psf)
add_custom_command(OUTPUT ${kaldrix_web_font_file}
  COMMAND gzip -dc ${KALDRIX_WEB_FONT} > ${kaldrix_web_font_file}
  DEPENDS ${KALDRIX_WEB_FONT} VERBATIM)
add_custom_target(kaldrix_web_font DEPENDS ${kaldrix_web_font_file})
