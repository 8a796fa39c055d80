#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/text_backend.h"
#include "image/import_files.h"
#include "image/import_module_loader.h"
#include "image/import_plan.h"
#include "pc/files.h"
#include "pc/pc.h"
#include "run/program.h"

namespace {

// Memory that ran out before the run could show it, or while its last screen was shown: the
// host has given the terminal back by then. The status is the system's number for the error, as
// for a file that failed.
constexpr int outOfMemoryStatus = ENOMEM;
constexpr std::string_view outOfMemoryLine = "kaldrix: out of memory (error 12).\n";
static_assert(outOfMemoryStatus == 12);

// The machine and the run live on the heap: the display memory and the font plane would make a
// stack frame larger than the stack has before it must grow, which an address-space limit can
// forbid, and a fault there could not be told as a lack of memory.
int RunKaldrix(std::vector<std::string> arguments) {
  Run* run = nullptr;
  std::unique_ptr<Frontend> frontend =
      MakeFrontend([&run] { return run ? run->settings.outputFile : std::string(); });
  HostFiles disk;
  ImportModuleLoader import(ImportModulePaths());
  ImportFiles files(disk, import, PlanImports(arguments));
  auto pc = std::make_unique<Pc>(files, *frontend, std::move(arguments));
  auto theRun = std::make_unique<Run>(*pc);
  run = theRun.get();
  int exitCode = RunProgram(*run);
  frontend->RunEnded(pc->video);
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return RunKaldrix(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    WriteAll(STDERR_FILENO, outOfMemoryLine);
    return outOfMemoryStatus;
  }
}
