// Pixel access through the bank-switched window in mode 107h (1280 x 1024, 20 banks), walked
// row by row from left to right as the drawing stages do. "per_pixel" is the time per pixel.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench_machine.h"

namespace {

struct Mode107Machine {
  Mode107Machine() { machine.run.screen.SetMode(benchMode, machine.run.console); }
  TestMachine machine;
  VesaScreen& screen = machine.run.screen;
};

void BM_PutImagePixel(benchmark::State& state) {
  Mode107Machine mode;
  VesaScreen& screen = mode.screen;
  for (auto _ : state) {
    for (uint16_t y = 0; y < screen.height; ++y) {
      for (uint16_t x = 0; x < screen.width; ++x) {
        screen.PutImagePixel(x, y, static_cast<uint8_t>(x ^ y));
      }
    }
    benchmark::ClobberMemory();
  }
  CountPixels(state, int64_t{screen.width} * screen.height);
}
BENCHMARK(BM_PutImagePixel)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetImagePixel(benchmark::State& state) {
  Mode107Machine mode;
  VesaScreen& screen = mode.screen;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint16_t y = 0; y < screen.height; ++y) {
      for (uint16_t x = 0; x < screen.width; ++x) sum += screen.GetImagePixel(x, y);
    }
    benchmark::DoNotOptimize(sum);
  }
  CountPixels(state, int64_t{screen.width} * screen.height);
}
BENCHMARK(BM_GetImagePixel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The renderer's pattern: each pixel copied from one a pattern width further left in the same
// row, so near a bank boundary the read and the write lie in different banks.
void BM_CopyImagePixel(benchmark::State& state) {
  Mode107Machine mode;
  VesaScreen& screen = mode.screen;
  for (auto _ : state) {
    for (uint16_t y = 0; y < screen.height; ++y) {
      for (uint16_t x = benchBorderWidth; x < screen.width; ++x) {
        screen.PutImagePixel(x, y, screen.GetImagePixel(x - benchBorderWidth, y));
      }
    }
    benchmark::ClobberMemory();
  }
  CountPixels(state, int64_t{screen.width - benchBorderWidth} * screen.height);
}
BENCHMARK(BM_CopyImagePixel)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
