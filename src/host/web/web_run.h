#pragma once

#include <string>
#include <vector>

#include "pc/frontend.h"

// A run of the program as the page starts it: the command line's words, the files in the
// working directory (the page's in-memory file system), pictures of other formats imported as
// on Linux.
struct WebRunResult {
  int exitCode = 0;
  // From the start of the run to its end, by the browser's clock (or the system's natively).
  double elapsedMs = 0;
  // The name the capture was saved under, as the last text screen says it; "" when none was.
  std::string savedFile;
};

WebRunResult RunInPage(std::vector<std::string> arguments, Frontend& frontend);

// Writes the capture in the PCX file `pcx` as the 8-bit palette PNG `png` of the same pixels and
// palette, as `P:name.png` writes it; gives why it cannot, or an empty string.
std::string WritePngOfPcx(const std::string& pcx, const std::string& png);
