#include "print/print_stage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "image/pcx_writer.h"
#include "pc/registers.h"
#include "pc/video.h"
#include "print/print_pictures.h"

namespace {

// A depth map whose grey rises by one every `columnsPerLevel` columns, from `first`.
IndexedPicture Ramp(uint32_t width, uint32_t height, uint32_t columnsPerLevel, int first) {
  IndexedPicture ramp;
  ramp.size = {width, height};
  ramp.palette = GreyRamp();
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      ramp.pixels.push_back(static_cast<uint8_t>(first + x / columnsPerLevel));
    }
  }
  return ramp;
}

TEST(InstalledMode, DisplayMemoryGrowsToTheModeAndTheWindowReachesAllOfIt) {
  Video video;
  video.InstallMode(0x1FF, 3000, 2000);
  Registers set;
  set.ax = 0x4F02;
  set.bx = 0x1FF;
  video.Int10(set);
  ASSERT_EQ(set.ax, 0x004F);
  EXPECT_EQ(video.modeWidth(), 3000);
  EXPECT_EQ(video.modeHeight(), 2000);
  // The last pixel of the frame lies in bank 91, far beyond the 2 MiB of the usual board.
  const uint32_t last = 3000u * 2000u - 1;
  Registers move;
  move.ax = 0x4F05;
  move.dx = static_cast<uint16_t>(last >> 16);
  video.Int10(move);
  video.WriteWindow(last & 0xFFFF, 0x5A);
  EXPECT_EQ(video.displayMemory()[last], 0x5A);
  // The bank after the memory's end shows nothing and keeps nothing.
  move.ax = 0x4F05;
  move.dx = static_cast<uint16_t>((6000000u + 0xFFFF) / 0x10000 + 1);
  video.Int10(move);
  video.WriteWindow(0, 0x77);
  EXPECT_EQ(video.ReadWindow(0), 0);
  // The controller reports the memory it now has, in 64 KiB blocks.
  std::vector<uint8_t> info(512);
  Registers query;
  query.ax = 0x4F00;
  query.esdi = info.data();
  video.Int10(query);
  EXPECT_EQ(info[18] | info[19] << 8, (6000000 + 0xFFFF) / 0x10000);
}

TEST(InstalledMode, TheProgramsModesStayAsTheyWere) {
  Video video;
  video.InstallMode(0x1FF, 100, 100);
  Registers set;
  set.ax = 0x4F02;
  set.bx = 0x101;
  video.Int10(set);
  EXPECT_EQ(set.ax, 0x004F);
  EXPECT_EQ(video.modeWidth(), 640);
  set.ax = 0x4F02;
  set.bx = 0x1FE;
  video.Int10(set);
  EXPECT_EQ(set.ax, 0x014F);
}

// Drawn four columns a pixel, the ramp's neighbouring levels lie one column apart: a quarter of
// a pixel of the picture made. Measured on the columns drawn, before any averaging: each column
// of the drawing repeats the one its separation to the left, and that separation is found by
// matching runs of the noise.
TEST(OversampledStage, SeparationsStepByOneColumnAQuarterPixel) {
  constexpr uint32_t n = 4;
  constexpr uint32_t period = 60;  // pixels of the picture made
  constexpr uint32_t columnsPerLevel = 12;
  IndexedPicture ramp = Ramp(100 * n, 20, columnsPerLevel, 100);
  PreparedFiles files;
  files.Add("RAMP.PCX", EncodeCapturePcx(ramp, ramp.size));
  StageRequest request;
  request.arguments = {"RAMP.PCX", "W:" + std::to_string(period * n), "F:1", "D:100", "N", "--seed",
                       "5"};
  request.screen = {(period + 100) * n, 20};
  request.subPixels = n;
  IndexedPicture drawn = DrawStage(files, request);
  ASSERT_EQ(drawn.size.width, (period + 100) * n);
  const uint32_t start = period * n;
  std::map<int, int> separationOfLevel;
  for (uint32_t y = 0; y < drawn.size.height; ++y) {
    const uint8_t* row = drawn.pixels.data() + size_t{y} * drawn.size.width;
    for (uint32_t x = start; x < drawn.size.width; ++x) {
      const int level = ramp.pixels[x - start];
      const int expected = static_cast<int>(period * n) + 100 - level;
      EXPECT_EQ(row[x], row[x - expected]) << "column " << x << " row " << y;
      separationOfLevel[level] = expected;
    }
  }
  // Every level of the ramp drawn, each one column nearer than the last.
  ASSERT_EQ(separationOfLevel.size(), 100 * n / columnsPerLevel + 1);
  for (auto it = std::next(separationOfLevel.begin()); it != separationOfLevel.end(); ++it) {
    EXPECT_EQ(std::prev(it)->second - it->second, 1);
  }
}

// The separation of each column found by matching alone: the shortest shift at which the
// column and its seven right-hand neighbours repeat, in every row.
TEST(OversampledStage, MatchingFindsTheQuarterPixelSteps) {
  constexpr uint32_t n = 4;
  constexpr uint32_t period = 50;
  IndexedPicture ramp = Ramp(80 * n, 8, 16, 128);
  PreparedFiles files;
  files.Add("RAMP.PCX", EncodeCapturePcx(ramp, ramp.size));
  StageRequest request;
  request.arguments = {"RAMP.PCX", "W:" + std::to_string(period * n), "F:1", "N", "--seed", "9"};
  request.screen = {(period + 80) * n, 8};
  request.subPixels = n;
  IndexedPicture drawn = DrawStage(files, request);
  auto repeats = [&](uint32_t x, uint32_t shift) {
    for (uint32_t y = 0; y < drawn.size.height; ++y) {
      const uint8_t* row = drawn.pixels.data() + size_t{y} * drawn.size.width;
      for (uint32_t k = 0; k < 8; ++k) {
        if (row[x + k] != row[x + k - shift]) return false;
      }
    }
    return true;
  };
  std::vector<int> found;
  for (uint32_t x = period * n; x + 8 <= drawn.size.width; x += 16) {
    uint32_t shift = period * n - 40;
    while (shift <= period * n + 40 && !repeats(x, shift)) ++shift;
    found.push_back(static_cast<int>(shift));
  }
  ASSERT_GE(found.size(), 10u);
  for (size_t i = 1; i < found.size(); ++i) EXPECT_EQ(found[i - 1] - found[i], 1) << i;
}

TEST(ResizeDepth, GrowsLinearlyAndShrinksByTheMean) {
  IndexedPicture two;
  two.size = {2, 1};
  two.pixels = {0, 200};
  // Four samples between the centres of two: 0, 50, 150, 200 (the ends held).
  IndexedPicture wide = ResizeDepth(two, {4, 1});
  EXPECT_EQ(wide.pixels, (std::vector<uint8_t>{0, 50, 150, 200}));
  IndexedPicture four;
  four.size = {4, 2};
  four.pixels = {0, 100, 200, 250, 0, 100, 200, 250};
  IndexedPicture half = ResizeDepth(four, {2, 1});
  EXPECT_EQ(half.pixels, (std::vector<uint8_t>{50, 225}));
}

TEST(RepeatColumns, EachPixelTakesItsRunOfColumns) {
  IndexedPicture tile;
  tile.size = {2, 2};
  tile.pixels = {1, 2, 3, 4};
  IndexedPicture wide = RepeatColumns(tile, 3);
  EXPECT_EQ(wide.size, (PictureSize{6, 2}));
  EXPECT_EQ(wide.pixels, (std::vector<uint8_t>{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
}

}  // namespace
