// The module's entry for the page: one run of the program per call, for as many runs as the
// page starts, each on a machine of its own.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "convert/stereogram_verb.h"
#include "host/web/page_depth.h"
#include "host/web/text_font.h"
#include "host/web/web_frontend.h"
#include "host/web/web_run.h"
#include "image/image_error.h"
#include "text/ink_relief.h"

// clang-format off
EM_JS(void, PageRunEnded, (int exitCode, double elapsedMs, double waitedMs, double shownMs), {
  kaldrixHost.runEnded(exitCode, elapsedMs, waitedMs, shownMs);
});
EM_JS(void, PageFailed, (const char* reason), { kaldrixHost.failed(UTF8ToString(reason)); });
EM_JS(void, PageConverterSaid, (int exitCode, const char* out, const char* err), {
  kaldrixHost.converterSaid(exitCode, UTF8ToString(out), UTF8ToString(err));
});
// clang-format on

namespace {

// Where the module's build put the page's font (CMakeLists.txt).
constexpr const char* fontPath = "/fonts/default8x16.psf";

// A command line's words, one a line.
std::vector<std::string> Words(const char* words) {
  std::vector<std::string> arguments;
  std::istringstream lines(words);
  for (std::string word; std::getline(lines, word);) arguments.push_back(word);
  return arguments;
}

}  // namespace

// `words`: the command line's words after the program's name, one per line. Gives the exit
// code; the page learns it, and the run's times, from runEnded before the call returns. A module
// built without its font runs nothing and says so.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldrix_run(const char* words) {
  std::vector<std::string> arguments = Words(words);
  const std::optional<TextFont> font = LoadTextFont(fontPath);
  if (!font) {
    PageFailed("the text font is missing from the module");
    return -1;
  }
  WebFrontend frontend(*font);
  WebRunResult result = RunInPage(std::move(arguments), frontend);
  PageRunEnded(result.exitCode, result.elapsedMs, frontend.WaitedMs(), frontend.ShownMs());
  return result.exitCode;
}

// The page's PNG download of a capture: `pcx` written as the palette PNG `png`. Gives 0, or -1
// after telling the page why not.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldrix_png_of_pcx(const char* pcx, const char* png) {
  const std::string failure = WritePngOfPcx(pcx, png);
  if (failure.empty()) return 0;
  PageFailed(failure.c_str());
  return -1;
}

// Where the page draws words for `mode` with `bevel` (below 0: the converter's default):
// frame[0] x frame[1] pixels, frame[2] kept free around them, frame[3] the bevel. Gives 0, or -1
// after telling the page why not.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldrix_text_frame(const char* mode, int bevel,
                                                       uint32_t* frame) {
  const uint32_t used = bevel < 0 ? defaultBevel : static_cast<uint32_t>(bevel);
  if (used > maxBevel) {
    PageFailed(("a bevel of at most " + std::to_string(maxBevel) + " pixels").c_str());
    return -1;
  }
  try {
    const TextFrame text = TextFrameOf(mode, used);
    frame[0] = text.size.width;
    frame[1] = text.size.height;
    frame[2] = text.margin;
    frame[3] = used;
    return 0;
  } catch (const ImageError& error) {
    PageFailed(error.message.c_str());
    return -1;
  }
}

// The words' ink (`size` bytes, the frame of kaldrix_text_frame) raised into the depth map PCX
// `path`. Gives 0, or -1 after telling the page why not.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldrix_text_depth(const uint8_t* ink, size_t size,
                                                       const char* mode, uint32_t bevel,
                                                       const char* path) {
  const std::string failure = WriteTextDepth({ink, ink + size}, mode, bevel, path);
  if (failure.empty()) return 0;
  PageFailed(failure.c_str());
  return -1;
}

// `kaldrix-pcx stereogram` with the words after the program's name (the verb first), on the
// module's file system; what it says goes to the page. Gives its exit status.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldrix_stereogram(const char* words) {
  std::ostringstream out, err;
  const int exitCode = RunStereogramVerb(Words(words), out, err);
  PageConverterSaid(exitCode, out.str().c_str(), err.str().c_str());
  return exitCode;
}
