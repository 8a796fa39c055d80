#include "host/web/web_run.h"

#include <chrono>
#include <memory>
#include <new>

#include "host/web/browser_import.h"
#include "image/import_files.h"
#include "image/import_plan.h"
#include "pc/files.h"
#include "pc/pc.h"
#include "run/program.h"

namespace {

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
  ImportFiles files(disk, import, PlanImports(arguments));
  auto pc = std::make_unique<Pc>(files, frontend, std::move(arguments));
  auto run = std::make_unique<Run>(*pc);
  WebRunResult result;
  result.exitCode = RunProgram(*run);
  result.savedFile = run->savedFile;
  frontend.RunEnded(pc->video);
  result.elapsedMs = NowMs() - start;
  return result;
}
