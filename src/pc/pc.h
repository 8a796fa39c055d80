#pragma once

#include <string>
#include <vector>

#include "pc/files.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/random.h"
#include "pc/video.h"

// The small PC the program runs on: the adapter, the keyboard buffer, the random source, the
// file services, the command-line arguments, and the host that presents it all.
struct Pc {
  Pc(FileServices& files, Frontend& frontend, std::vector<std::string> arguments,
     bool vesaPresent = true)
      : video(vesaPresent), files(files), frontend(frontend), arguments(std::move(arguments)) {}

  Video video;
  Keyboard keyboard;
  Random random;
  FileServices& files;
  Frontend& frontend;
  // The words of the command line after the program's name.
  std::vector<std::string> arguments;
  // The CPU's interrupt flag; cleared only while the adapter is reprogrammed.
  bool interruptsEnabled = true;
  void DisableInterrupts() { interruptsEnabled = false; }
  void EnableInterrupts() { interruptsEnabled = true; }
};
