#pragma once

#include <cstdint>
#include <random>

// A uniform pseudo-random source, seeded once by its user.
class Random {
 public:
  // Seeds from the wall clock, so that two runs differ.
  void SeedFromClock();
  // Seeds with a number of the user's, so that two runs with the same one draw the same.
  void Seed(uint32_t seed);
  // A whole number from 0 to n - 1, uniformly distributed; n must be at least 1. The same seed
  // gives the same numbers with every C++ library (the page's as well as Linux's).
  uint32_t Next(uint32_t n);

 private:
  std::mt19937 engine_;
};
