// The module's entry for the page: one run of the program per call, for as many runs as the
// page starts, each on a machine of its own.
#include <emscripten.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/web/text_font.h"
#include "host/web/web_frontend.h"
#include "host/web/web_run.h"

// clang-format off
EM_JS(void, PageRunEnded, (int exitCode, double elapsedMs, double waitedMs, double shownMs), {
  kaldrixHost.runEnded(exitCode, elapsedMs, waitedMs, shownMs);
});
EM_JS(void, PageFailed, (const char* reason), { kaldrixHost.failed(UTF8ToString(reason)); });
// clang-format on

namespace {

// Where the module's build put the page's font (CMakeLists.txt).
constexpr const char* fontPath = "/fonts/default8x16.psf";

}  // namespace

// `words`: the command line's words after the program's name, one per line. Gives the exit
// code; the page learns it, and the run's times, from runEnded before the call returns. A module
// built without its font runs nothing and says so.
extern "C" EMSCRIPTEN_KEEPALIVE int kaldrix_run(const char* words) {
  std::vector<std::string> arguments;
  std::istringstream lines(words);
  for (std::string word; std::getline(lines, word);) arguments.push_back(word);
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
