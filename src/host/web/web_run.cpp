/*
 * Runs the program once on a machine built for that call and times it; separately, turns a PCX
 * capture into a PNG, reporting failure as text.
 */
#include "host/web/web_run.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

#include "host/web/browser_import.h"
#include "image/image_error.h"
#include "image/import_files.h"
#include "image/import_plan.h"
#include "image/pcx_reader.h"
#include "image/png_io.h"
#include "pc/files.h"
#include "pc/pc.h"
#include "run/program.h"

namespace {

// Counts from an arbitrary epoch, so only the difference between two readings has meaning.
double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The machine and the run live on the heap, as in the program's own main: the display memory
// would not fit the stack.
WebRunResult RunInPage(std::vector<std::string> arguments, Frontend& frontend) {
  const double start = NowMs();
  HostFiles disk;
  BrowserImport import;
  // The imports are planned from the words here because the next line moves them into the machine.
  ImportFiles files(disk, import, PlanImports(arguments));
  auto pc = std::make_unique<Pc>(files, frontend, std::move(arguments));
  auto run = std::make_unique<Run>(*pc);
  WebRunResult result;
  result.exitCode = RunProgram(*run);
  result.savedFile = run->savedFile;
  // Comes while the machine still exists and before the clock is read again, so the frontend's
  // closing work counts in elapsedMs.
  frontend.RunEnded(pc->video);
  result.elapsedMs = NowMs() - start;
  return result;
}

std::string WritePngOfPcx(const std::string& pcx, const std::string& png) {
  std::ifstream in(pcx, std::ios::binary);
  if (!in) return "cannot read " + pcx;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<uint8_t> encoded;
  try {
    // Both steps finish before the output is opened, so an ImageError leaves an existing PNG
    // untouched.
    encoded = EncodePalettePng(DecodePcxFile(bytes, pcx).picture);
  } catch (const ImageError& error) {
    return error.message;
  }
  std::ofstream out(png, std::ios::binary);
  out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<long>(encoded.size()));
  return out.good() ? "" : "cannot write " + png;
}
