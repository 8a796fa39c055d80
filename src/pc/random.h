#pragma once

#include <cstdint>
#include <random>

// A uniform pseudo-random source, seeded once from the clock by its user.
class Random {
 public:
  // Seeds from the wall clock, so that two runs differ.
  void SeedFromClock();
  // A whole number from 0 to n - 1, uniformly distributed; n must be at least 1.
  uint32_t Next(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_); }

 private:
  std::mt19937 engine_;
};
