/*
 * Builds the pictures, command line and prepared machine the benchmarks start from. Both pictures
 * are computed from pixel coordinates alone, so the input is the same each time, and BenchFiles
 * writes them as PCX. StageMachine then parses the command line, computes the layout and sets the
 * mode, throwing if the image is not the size the pixel counts assume.
 */
#include "bench_machine.h"

#include <cmath>
#include <stdexcept>

#include "run/layout.h"
#include "run/settings.h"
#include "support/pcx_fixtures.h"

namespace {

constexpr uint8_t borderPlane = 128;  // depth colour in the border's plane with the default D

// Within 329.6 pixels of the centre the depth rises from 128 at the rim to 255; outside, 40-pixel
// squares alternate between 64 and 128, plus a ramp of 0 to 31 across the width.
uint8_t DomeOrSteps(uint32_t x, uint32_t y) {
  double dx = (x - benchDrawingWidth / 2.0) / (0.4 * benchDrawingHeight);
  double dy = (y - benchDrawingHeight / 2.0) / (0.4 * benchDrawingHeight);
  double inside = 1.0 - dx * dx - dy * dy;
  if (inside > 0) return static_cast<uint8_t>(borderPlane + 127 * std::sqrt(inside));
  uint32_t step = ((x / 40 + y / 40) % 2) * 64;
  return static_cast<uint8_t>(64 + step + x * 32 / benchDrawingWidth);
}

}  // namespace

std::vector<uint8_t> BenchDepthMap() {
  return EncodePcx(MakePicture(benchDrawingWidth, benchDrawingHeight, DomeOrSteps));
}

std::vector<uint8_t> BenchTexture() {
  return EncodePcx(MakePicture(benchTextureSize, benchTextureSize, [](uint32_t x, uint32_t y) {
    return static_cast<uint8_t>((x * 7 + y * 13 + (x * y) / 5) & 0xFF);
  }));
}

std::vector<std::string> BenchArguments(bool withTexture) {
  std::vector<std::string> arguments{benchDrawingName, "M:1280x1024", "P:" + benchOutputName};
  if (withTexture) arguments.push_back("T:" + benchTextureName);
  return arguments;
}

void CountPixels(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  // Pixels times iterations over elapsed time, inverted to seconds per pixel.
  state.counters["per_pixel"] = benchmark::Counter(
      static_cast<double>(pixels),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BenchFiles::BenchFiles() {
  dir.Write(benchDrawingName, BenchDepthMap());
  dir.Write(benchTextureName, BenchTexture());
}

// The member files is declared before machine, so the pictures are on disk before the machine is
// built.
StageMachine::StageMachine(bool withTexture)
    : machine(BenchArguments(withTexture)), run(machine.run) {
  if (ParseCommandLine(run) != 0) throw std::runtime_error("the bench command line failed");
  if (run.settings.borderWidth == 0) run.settings.borderWidth = benchBorderWidth;
  run.screen.InitMode(run.settings.videoMode);
  ComputeLayout(run);
  if (run.layout.imageWidth != benchScreenWidth || run.layout.imageHeight != benchScreenHeight ||
      run.settings.borderWidth != benchBorderWidth) {
    throw std::runtime_error("the bench image does not fill mode 107h");
  }
  run.screen.SetMode(run.settings.videoMode, run.console);
}
