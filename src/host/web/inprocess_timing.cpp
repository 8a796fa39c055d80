// The native in-process time of a run, to hold the page's against: the program from its command
// line to its end on a fresh machine each time, with PCX files on the disk, no display and no
// keys (a key wait gets Esc). Prints the best of the runs' wall-clock times in milliseconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "pc/files.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "run/program.h"

namespace {

class SilentFrontend final : public Frontend {
 public:
  void PollKeys(Keyboard&, const Video&) override {}
  void WaitKeys(Keyboard& keyboard, const Video&) override { keyboard.Push(Keyboard::escape); }
  void IgnoreBreak() override {}
  void ModeChanged(const Video&) override {}
  void ToneOn(uint16_t) override {}
  void ToneOff() override {}
  void Pause(uint16_t) override {}
  void RunEnded(const Video&) override {}
};

double TimeOneRun(const std::vector<std::string>& arguments, int& exitCode) {
  const auto start = std::chrono::steady_clock::now();
  HostFiles files;
  SilentFrontend frontend;
  auto pc = std::make_unique<Pc>(files, frontend, arguments);
  auto run = std::make_unique<Run>(*pc);
  exitCode = RunProgram(*run);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

// kaldrix-web-timing RUNS WORD...: the words are kaldrix's command line.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: kaldrix-web-timing RUNS KALDRIX-ARGUMENT...\n", stderr);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  double best = 0;
  for (int i = 0; i < runs; ++i) {
    int exitCode = 0;
    double ms = TimeOneRun(arguments, exitCode);
    if (exitCode != 0) {
      std::fprintf(stderr, "kaldrix-web-timing: the run ended with exit code %d\n", exitCode);
      return 1;
    }
    if (i == 0 || ms < best) best = ms;
  }
  std::printf("%.3f\n", best);
  return 0;
}
