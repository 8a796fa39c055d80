#pragma once

#include <string>

#include "console/console.h"
#include "display/palette.h"
#include "display/vesa_screen.h"
#include "pc/pc.h"
#include "run/layout.h"
#include "run/settings.h"

// Everything one run owns, from start-up to exit, on the PC it runs on.
struct Run {
  explicit Run(Pc& pc) : pc(pc), console(pc), screen(pc.video, layout) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Pc& pc;
  Console console;
  RunSettings settings;
  ImageLayout layout;
  VesaScreen screen;
  TextFont savedFont{};
};

// How a run ends: thrown by EndRun and caught by RunProgram, so that nothing below it exits.
struct RunEnded {
  int exitCode;
};

// Makes one stereogram from the command line and gives the exit code.
int RunProgram(Run& run);
// Returns at once unless a key is waiting; a waiting key other than Esc is thrown away; Esc
// restores the text screen and ends the run with exit code 0.
void PollEscape(Run& run);
// Ends the run with exit code 1; its callers have shown their message.
[[noreturn]] void ExitWithError();
// Ends the run with the given exit code.
[[noreturn]] void EndRun(int exitCode);
// A file failed after it was opened or while it was created: back to the text screen, a line
// that names the file and the error, and the error number as exit code.
[[noreturn]] void FailFile(Run& run, const std::string& name, int error);
