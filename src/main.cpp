#include <string>
#include <vector>

#include "host/host.h"
#include "pc/files.h"
#include "pc/pc.h"
#include "run/program.h"

int main(int argc, char** argv) {
  HostFiles files;
  std::unique_ptr<Frontend> frontend = MakeFrontend();
  Pc pc(files, *frontend, std::vector<std::string>(argv + 1, argv + argc));
  Run run(pc);
  int exitCode = RunProgram(run);
  frontend->RunEnded(pc.video);
  return exitCode;
}
