#include "print/print_stage.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/pcx_writer.h"
#include "image/resample.h"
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

IndexedPicture Random(PictureSize size, uint32_t seed) {
  std::mt19937 random(seed);
  IndexedPicture picture;
  picture.size = size;
  picture.palette = GreyRamp();
  for (size_t i = 0; i < size_t{size.width} * size.height; ++i) {
    picture.pixels.push_back(static_cast<uint8_t>(random()));
  }
  return picture;
}

IndexedPicture Row(std::vector<uint8_t> pixels) {
  IndexedPicture row;
  row.size = {static_cast<uint32_t>(pixels.size()), 1};
  row.pixels = std::move(pixels);
  return row;
}

TEST(ResizeDepth, HalvesRoundUpAndTheTopStaysAt255) {
  // Between 0 and 2 the quarter points are 0.5 and 1.5; the mean of 0 and 1 is 0.5.
  EXPECT_EQ(ResizeDepth(Row({0, 2}), {4, 1}).pixels, (std::vector<uint8_t>{0, 1, 2, 2}));
  EXPECT_EQ(ResizeDepth(Row({0, 1, 2, 3}), {2, 1}).pixels, (std::vector<uint8_t>{1, 3}));
  EXPECT_EQ(ResizeDepth(Row({0, 0, 1}), {1, 1}).pixels, (std::vector<uint8_t>{0}));
  EXPECT_EQ(ResizeDepth(Row({255, 255, 255}), {7, 1}).pixels, std::vector<uint8_t>(7, 255));
  EXPECT_EQ(ResizeDepth(Row({255, 255, 255}), {2, 1}).pixels, std::vector<uint8_t>(2, 255));
}

TEST(ResizeDepth, ShrinkingIsTheMeanOfTheAreaCovered) {
  // Against the import's own area filter, which counts in whole numbers, given each level times
  // 256 so that its mean keeps 8 bits below the level: a picture shrunk on both sides by ratios
  // that are no whole numbers, and a column of 1000 rows into 7, each new row the mean of 143 rows
  // or so. A mean within 1/512 of a half may come out on either side of it in floating point.
  for (auto [from, to] : {std::pair<PictureSize, PictureSize>{{997, 613}, {101, 77}},
                          {{1, 1000}, {1, 7}},
                          {{300, 40}, {299, 39}}}) {
    IndexedPicture depth = Random(from, 11);
    GreyPicture grey{from, {}};
    for (uint8_t level : depth.pixels) grey.levels.push_back(static_cast<uint16_t>(level * 256));
    GreyPicture mean = ShrinkByArea(grey, to);
    IndexedPicture shrunk = ResizeDepth(depth, to, 3);
    ASSERT_EQ(shrunk.size, to);
    ASSERT_EQ(shrunk.pixels.size(), mean.levels.size());
    for (size_t i = 0; i < mean.levels.size(); ++i) {
      const uint32_t rounded = (mean.levels[i] + 128u) / 256;
      if (mean.levels[i] % 256 == 128) {
        EXPECT_TRUE(shrunk.pixels[i] == rounded || shrunk.pixels[i] + 1u == rounded) << i;
      } else {
        ASSERT_EQ(shrunk.pixels[i], rounded) << from.width << "x" << from.height << " " << i;
      }
    }
  }
}

TEST(ResizeDepth, TheSameLevelsOnAnyNumberOfThreads) {
  // Each side grown or shrunk, and the print's own case: the width made 4 times as many columns
  // and the height grown by a ratio that is no whole number.
  const std::pair<PictureSize, PictureSize> cases[] = {{{300, 210}, {2383 * 4, 500}},
                                                       {{640, 480}, {203, 171}},
                                                       {{100, 900}, {350, 333}},
                                                       {{900, 100}, {222, 700}},
                                                       {{1, 3}, {5, 1000}}};
  for (auto [from, to] : cases) {
    IndexedPicture depth = Random(from, from.width);
    IndexedPicture one = ResizeDepth(depth, to, 1);
    for (unsigned threads : {2u, 5u, 15u}) {
      EXPECT_EQ(ResizeDepth(depth, to, threads).pixels, one.pixels)
          << from.width << "x" << from.height << " on " << threads << " threads";
    }
  }
}

TEST(AverageColumns, EachRunOfColumnsIsTheRoundedMeanOfItsColours) {
  IndexedPicture drawn;
  drawn.size = {35, 3};
  // Distinct components on the DAC's 6-bit scale moved to the top of 8, the last one 63 (255).
  for (size_t i = 0; i < drawn.palette.size(); ++i) {
    drawn.palette[i] = static_cast<uint8_t>((i * 29 % 64) << 2);
  }
  drawn.palette[255 * 3] = drawn.palette[255 * 3 + 1] = drawn.palette[255 * 3 + 2] = 63 << 2;
  drawn.pixels = Random(drawn.size, 5).pixels;
  for (uint32_t x = 0; x < 16; ++x) drawn.pixels[x] = 255;
  for (uint32_t n : {1u, 3u, 4u, 16u}) {
    DecodedPicture averaged = AverageColumns(drawn, n, 1);
    ASSERT_EQ(averaged.size, (PictureSize{35 / n, 3}));
    ASSERT_EQ(averaged.channels, 3u);
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < 35 / n; ++x) {
        for (uint32_t c = 0; c < 3; ++c) {
          uint32_t sum = 0;
          for (uint32_t i = 0; i < n; ++i) {
            uint8_t pixel = drawn.pixels[y * 35 + x * n + i];
            sum += DacComponentTo8Bits(drawn.palette[pixel * 3 + c] >> 2);
          }
          EXPECT_EQ(averaged.samples[(y * (35 / n) + x) * 3 + c], (sum + n / 2) / n)
              << "n " << n << " at " << x << "," << y << " channel " << c;
        }
      }
    }
    // Sixteen columns of the brightest colour stay at 255 in every channel.
    EXPECT_EQ(averaged.samples[0], 255) << n;
  }
  // A half rounds up: black, black, white, white is 127.5.
  IndexedPicture halves;
  halves.size = {4, 1};
  halves.pixels = {0, 0, 255, 255};
  halves.palette[255 * 3] = halves.palette[255 * 3 + 1] = halves.palette[255 * 3 + 2] = 63 << 2;
  EXPECT_EQ(AverageColumns(halves, 4).samples, (std::vector<uint8_t>{128, 128, 128}));
}

TEST(AverageColumns, TheSameSamplesOnAnyNumberOfThreads) {
  IndexedPicture drawn = Random({4 * 301, 517}, 9);
  for (size_t i = 0; i < drawn.palette.size(); ++i) {
    drawn.palette[i] = static_cast<uint8_t>((i * 7 % 64) << 2);
  }
  DecodedPicture one = AverageColumns(drawn, 4, 1);
  for (unsigned threads : {2u, 7u, 15u}) {
    EXPECT_EQ(AverageColumns(drawn, 4, threads).samples, one.samples) << threads;
  }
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
