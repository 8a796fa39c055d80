#pragma once

#include <string>

// A conversion that cannot be done: one line for standard error, without the program's name.
struct ImageError {
  std::string message;
};
