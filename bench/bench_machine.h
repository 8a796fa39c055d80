#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_machine.h"

// What the benchmarks share: the pictures of a run at 1280 x 1024 (mode 107h) with the default
// border, and machines that stand where a run stands before each of its stages.

inline constexpr uint16_t benchMode = 0x107;
inline constexpr uint16_t benchScreenWidth = 1280;
inline constexpr uint16_t benchScreenHeight = 1024;
inline constexpr uint16_t benchBorderWidth = 100;
// The largest drawing that fits mode 107h with a border of 100: 1280 - 3 x 100 by 1024 - 2 x 100.
inline constexpr uint16_t benchDrawingWidth = 980;
inline constexpr uint16_t benchDrawingHeight = 824;
inline constexpr uint16_t benchTextureSize = 100;
inline constexpr uint32_t benchFramePixels = uint32_t{benchScreenWidth} * benchScreenHeight;

inline const std::string benchDrawingName = "DEPTH.PCX";
inline const std::string benchTextureName = "TEX.PCX";
inline const std::string benchOutputName = "OUT.PCX";

// A depth map of the bench drawing's size whose depths vary the way real ones do: a dome in
// front of the border plane, tilted steps behind it, and long runs between them.
std::vector<uint8_t> BenchDepthMap();
// A 100 x 100 texture of many colours, few of them in runs.
std::vector<uint8_t> BenchTexture();

// The command line of a whole run: the bench drawing at 1280 x 1024, the capture to OUT.PCX,
// with the texture when asked.
std::vector<std::string> BenchArguments(bool withTexture);

// Pixels handled per iteration: items for SetItemsProcessed, and "per_pixel", the time one of them
// takes (shown in ns, stored in seconds).
void CountPixels(benchmark::State& state, int64_t pixels);

// A current directory holding the bench drawing and texture, for the life of the object.
struct BenchFiles {
  BenchFiles();
  ScopedTempDir dir;
};

// A run that has read its command line, laid out the image and switched to mode 107h: the state
// in which the drawing stages begin.
struct StageMachine {
  explicit StageMachine(bool withTexture);
  BenchFiles files;
  TestMachine machine;
  Run& run;
};
