#include <string>
#include <vector>

#include "host/host.h"
#include "image/import_files.h"
#include "image/import_plan.h"
#include "image/module_import.h"
#include "pc/files.h"
#include "pc/pc.h"
#include "run/program.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  HostFiles disk;
  ModuleImport import(ImportModulePaths());
  ImportFiles files(disk, import, PlanImports(arguments));
  std::unique_ptr<Frontend> frontend = MakeFrontend();
  Pc pc(files, *frontend, std::move(arguments));
  Run run(pc);
  int exitCode = RunProgram(run);
  frontend->RunEnded(pc.video);
  return exitCode;
}
