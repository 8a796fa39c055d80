// Pixel access through the bank-switched window in mode 107h (1280 x 1024, 20 banks), walked
// row by row from left to right as the drawing stages do. "per_pixel" is the time per pixel.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "pc/files.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "run/program.h"

namespace {

// A host that is never asked for anything while pixels are drawn.
class QuietFrontend final : public Frontend {
 public:
  void PollKeys(Keyboard&, const Video&) override {}
  void WaitKeys(Keyboard& keyboard, const Video&) override { keyboard.Push(Keyboard::escape); }
  void IgnoreBreak() override {}
  void ModeChanged(const Video&) override {}
  void ToneOn(uint16_t) override {}
  void ToneOff() override {}
  void Pause(uint16_t) override {}
  void RunEnded(const Video&) override {}
};

struct Mode107Machine {
  Mode107Machine() { run.screen.SetMode(0x107, run.console); }

  HostFiles files;
  QuietFrontend frontend;
  Pc pc{files, frontend, {}};
  Run run{pc};
};

// Pixels handled per iteration, as items and as the time one of them takes.
void CountPixels(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(pixels),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PutImagePixel(benchmark::State& state) {
  Mode107Machine machine;
  VesaScreen& screen = machine.run.screen;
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
BENCHMARK(BM_PutImagePixel)->Unit(benchmark::kMillisecond);

void BM_GetImagePixel(benchmark::State& state) {
  Mode107Machine machine;
  VesaScreen& screen = machine.run.screen;
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint16_t y = 0; y < screen.height; ++y) {
      for (uint16_t x = 0; x < screen.width; ++x) sum += screen.GetImagePixel(x, y);
    }
    benchmark::DoNotOptimize(sum);
  }
  CountPixels(state, int64_t{screen.width} * screen.height);
}
BENCHMARK(BM_GetImagePixel)->Unit(benchmark::kMillisecond);

// The renderer's pattern: each pixel copied from one a pattern width further left in the same
// row, so near a bank boundary the read and the write lie in different banks.
void BM_CopyImagePixel(benchmark::State& state) {
  constexpr uint16_t patternWidth = 100;
  Mode107Machine machine;
  VesaScreen& screen = machine.run.screen;
  for (auto _ : state) {
    for (uint16_t y = 0; y < screen.height; ++y) {
      for (uint16_t x = patternWidth; x < screen.width; ++x) {
        screen.PutImagePixel(x, y, screen.GetImagePixel(x - patternWidth, y));
      }
    }
    benchmark::ClobberMemory();
  }
  CountPixels(state, int64_t{screen.width - patternWidth} * screen.height);
}
BENCHMARK(BM_CopyImagePixel)->Unit(benchmark::kMillisecond);

}  // namespace
