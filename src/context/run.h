#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "context/run_settings.h"
#include "display/image_layout.h"
#include "display/palette.h"
#include "display/vesa_screen.h"
#include "pc/pc.h"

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
  // Lines for the last text screen: what was drawn other than the files promised, and the name
  // the capture was saved under.
  std::vector<std::string> warnings;
  // The name the capture was written under, once it is (for hosts that offer the file).
  std::string savedFile;
};

// How a run ends: thrown by EndRun and caught by RunProgram, so that nothing below it exits.
struct RunEnded {
  int exitCode;
};

// Ends the run with the given exit code.
[[noreturn]] inline void EndRun(int exitCode) {
  throw RunEnded{exitCode};
}

// Ends the run with exit code 1; its callers have shown their message.
[[noreturn]] inline void ExitWithError() {
  EndRun(1);
}
