#include <iostream>
#include <string>
#include <vector>

#include "convert/converter.h"

int main(int argc, char** argv) {
  return RunConverter(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
