#include "pc/random.h"

#include <chrono>

void Random::SeedFromClock() {
  auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::seed_seq seed{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32)};
  engine_.seed(seed);
}
