#include "pc/random.h"

#include <chrono>

void Random::SeedFromClock() {
  auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  std::seed_seq seed{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32)};
  engine_.seed(seed);
}

void Random::Seed(uint32_t seed) {
  std::seed_seq sequence{seed};
  engine_.seed(sequence);
}

// The engine's numbers are the same everywhere, its distributions are each library's own: the
// high word of a 32 x 32-bit product, a draw thrown away where the low word would bias it.
uint32_t Random::Next(uint32_t n) {
  uint64_t product = uint64_t{static_cast<uint32_t>(engine_())} * n;
  if (static_cast<uint32_t>(product) < n) {
    const uint32_t threshold = (0u - n) % n;
    while (static_cast<uint32_t>(product) < threshold) {
      product = uint64_t{static_cast<uint32_t>(engine_())} * n;
    }
  }
  return static_cast<uint32_t>(product >> 32);
}
