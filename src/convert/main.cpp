#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "convert/converter.h"

int main(int argc, char** argv) {
  // An output that reaches the file-size limit fails like one on a full disk: "File too large",
  // the older file kept and the temporary one removed, instead of an end on the spot that leaves
  // the temporary file behind.
  std::signal(SIGXFSZ, SIG_IGN);
  return RunConverter(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
