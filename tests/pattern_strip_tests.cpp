#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "pc/random.h"
#include "stereo/pattern_strip.h"
#include "support/drawing_bench.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

constexpr uint8_t sentinel = 0xEE;
constexpr uint16_t originX = 11;
constexpr uint16_t originY = 5;
constexpr uint32_t areaWidth = 130;  // the screen area the checks look at, from the origin
constexpr uint32_t areaHeight = 110;

// Every pixel of the texture differs from the others, so a tile in the wrong place shows.
PcxPicture Texture(uint16_t width, uint16_t height) {
  return MakePicture(width, height, [width](uint32_t x, uint32_t y) {
    return static_cast<uint8_t>(1 + x + width * y);
  });
}

// A machine in graphics mode with an image at (originX, originY), the screen filled with the
// sentinel.
struct StripBench : DrawingBench {
  StripBench(uint16_t borderWidth, uint32_t imageHeight) {
    run.settings.borderWidth = borderWidth;
    PlaceImage(areaWidth, imageHeight, originX, originY);
    FillScreen(sentinel);
  }

  void UseTexture(const PcxPicture& texture) {
    dir.Write("TEX.PCX", EncodePcx(texture));
    run.settings.textureFile = "TEX.PCX";
    run.settings.textureWidth = texture.width;
    run.settings.textureHeight = texture.height;
  }

  bool InStrip(uint32_t x, uint32_t y) const {
    return x < run.settings.borderWidth && y < run.layout.imageHeight;
  }
};

struct TiledCase {
  std::string name;
  uint16_t textureWidth, textureHeight, borderWidth;
  uint32_t imageHeight;
};

TEST(FillPatternStripTest, TilesTheTextureCutAtTheStripAndImageEdges) {
  const std::vector<TiledCase> cases = {
      {"5-wide texture in a 12-column strip, 4-row texture on 10 rows", 5, 4, 12, 10},
      {"texture wider than the strip", 5, 4, 3, 10},
      {"strip and height exact multiples of the texture", 5, 4, 10, 8},
      {"texture taller than the image", 5, 4, 7, 3},
      {"odd texture width in a wide strip", 7, 9, 100, 100},
  };
  for (const TiledCase& c : cases) {
    SCOPED_TRACE(c.name);
    StripBench bench(c.borderWidth, c.imageHeight);
    PcxPicture texture = Texture(c.textureWidth, c.textureHeight);
    bench.UseTexture(texture);

    FillPatternStrip(bench.run);

    for (uint32_t y = 0; y < areaHeight; ++y) {
      for (uint32_t x = 0; x < areaWidth; ++x) {
        uint8_t expected =
            bench.InStrip(x, y) ? texture.At(x % texture.width, y % texture.height) : sentinel;
        ASSERT_EQ(bench.ImagePixel(x, y), expected) << "image pixel " << x << "," << y;
      }
    }
    std::array<uint8_t, 768> dac = bench.Dac();
    for (size_t i = 0; i < dac.size(); ++i) ASSERT_EQ(dac[i], texture.palette[i] >> 2) << i;
  }
}

TEST(FillPatternStripTest, PollsAfterEveryTilePixelRowAndEveryTileRow) {
  StripBench bench(12, 10);
  bench.UseTexture(Texture(5, 4));

  FillPatternStrip(bench.run);

  // Tile rows of 4, 4 and 2 pixel rows, three tiles each, and one poll after each tile row.
  EXPECT_EQ(bench.machine.frontend.polls, (3 * 4 + 1) + (3 * 4 + 1) + (3 * 2 + 1));
}

TEST(FillPatternStripTest, ImageHeightZeroDrawsNothing) {
  for (bool withTexture : {true, false}) {
    SCOPED_TRACE(withTexture ? "texture" : "noise");
    StripBench bench(12, 0);
    if (withTexture) bench.UseTexture(Texture(5, 4));
    std::array<uint8_t, 768> before = bench.Dac();

    FillPatternStrip(bench.run);

    for (uint32_t y = 0; y < areaHeight; ++y) {
      for (uint32_t x = 0; x < areaWidth; ++x) ASSERT_EQ(bench.ImagePixel(x, y), sentinel);
    }
    EXPECT_EQ(bench.Dac(), before);
    EXPECT_EQ(bench.machine.frontend.polls, 0);
  }
}

TEST(FillPatternStripTest, TextureGoneSinceTheProbeLeavesTheStripAlone) {
  StripBench bench(12, 10);
  bench.UseTexture(Texture(5, 4));
  std::filesystem::remove(bench.dir.path() / "TEX.PCX");

  FillPatternStrip(bench.run);

  for (uint32_t y = 0; y < areaHeight; ++y) {
    for (uint32_t x = 0; x < areaWidth; ++x) ASSERT_EQ(bench.ImagePixel(x, y), sentinel);
  }
}

// The colours found in the strip; fails the test when anything outside it changed.
std::set<int> NoiseColours(StripBench& bench) {
  std::set<int> colours;
  for (uint32_t y = 0; y < areaHeight; ++y) {
    for (uint32_t x = 0; x < areaWidth; ++x) {
      if (bench.InStrip(x, y)) {
        colours.insert(bench.ImagePixel(x, y));
      } else {
        EXPECT_EQ(bench.ImagePixel(x, y), sentinel) << "image pixel " << x << "," << y;
      }
    }
  }
  return colours;
}

TEST(FillPatternStripTest, BlackAndWhiteNoiseUsesColoursZeroAndFifteen) {
  StripBench bench(100, 100);
  bench.run.settings.blackWhiteNoise = true;

  FillPatternStrip(bench.run);

  EXPECT_EQ(NoiseColours(bench), (std::set<int>{0, 15}));
  EXPECT_EQ(bench.machine.frontend.polls, 100);
}

TEST(FillPatternStripTest, ColourNoiseUsesAllColours) {
  StripBench bench(100, 100);

  FillPatternStrip(bench.run);

  // 10,000 draws from 256 colours leave one out with a chance far below 1e-10.
  EXPECT_EQ(NoiseColours(bench).size(), 256u);
  EXPECT_EQ(bench.machine.frontend.polls, 100);
}

TEST(FillPatternStripTest, NoiseDiffersFromRunToRun) {
  std::vector<std::vector<uint8_t>> strips;
  for (int run = 0; run < 2; ++run) {
    StripBench bench(20, 20);
    FillPatternStrip(bench.run);
    strips.emplace_back();
    for (uint32_t y = 0; y < 20; ++y) {
      for (uint32_t x = 0; x < 20; ++x) strips.back().push_back(bench.ImagePixel(x, y));
    }
  }
  EXPECT_NE(strips[0], strips[1]);
}

// Whole runs with --seed, in every mode and both kinds of noise: the same seed gives the same
// capture, byte for byte, and another seed another one.
TEST(FillPatternStripTest, TheSameSeedDrawsTheSameNoise) {
  ScopedTempDir dir;
  dir.Write("DRAW.PCX", EncodePcx(MakePicture(60, 40, [](uint32_t x, uint32_t y) {
              return static_cast<uint8_t>((x + y) * 3);
            })));
  for (std::string mode : {"320x200", "640x400", "640x480", "800x600", "1024x768", "1280x1024"}) {
    for (bool blackWhite : {false, true}) {
      SCOPED_TRACE(mode + (blackWhite ? " B" : ""));
      auto capture = [&](std::vector<std::string> seed) {
        std::vector<std::string> words = {"DRAW.PCX", "P:OUT.PCX", "M:" + mode, "W:50"};
        if (blackWhite) words.push_back("B");
        words.insert(seed[0] == "first" ? words.begin() : words.end(), seed.begin() + 1,
                     seed.end());
        TestMachine machine(words);
        EXPECT_EQ(machine.RunToEnd(), 0);
        return dir.Read("OUT.PCX");
      };
      std::vector<uint8_t> first = capture({"first", "--seed", "7"});
      EXPECT_EQ(capture({"last", "--seed", "7"}), first);
      EXPECT_EQ(capture({"last", "--seed=7"}), first);
      EXPECT_NE(capture({"last", "--seed", "8"}), first);
      EXPECT_NE(capture({"last"}), first);
    }
  }
}

// The draws are uniform: an unbiased reduction of the engine's numbers to 0 .. n - 1.
TEST(RandomTest, DrawsAreUniform) {
  Random random;
  random.Seed(1);
  for (uint32_t n : {1u, 2u, 3u, 256u, 0x80000001u}) {
    SCOPED_TRACE(n);
    constexpr int draws = 30000;
    std::array<int, 3> thirds{};
    for (int i = 0; i < draws; ++i) {
      uint32_t value = random.Next(n);
      ASSERT_LT(value, n);
      ++thirds[static_cast<size_t>(uint64_t{value} * 3 / n)];
    }
    if (n < 3) continue;
    // Each third holds 10,000 draws give or take 82 (one standard deviation).
    for (int count : thirds) EXPECT_NEAR(count, draws / 3, 600);
  }
}

// Whole runs: Esc at a poll of the strip ends the run there, with exit code 0 and no capture.
TEST(FillPatternStripTest, EscWhileTheStripIsDrawnEndsTheRun) {
  for (bool withTexture : {true, false}) {
    SCOPED_TRACE(withTexture ? "texture" : "noise");
    ScopedTempDir dir;
    dir.Write("DRAW.PCX", EncodePcx(MakePicture(60, 40, [](uint32_t x, uint32_t) {
                return static_cast<uint8_t>(x * 4);
              })));
    dir.Write("TEX.PCX", EncodePcx(Texture(30, 20)));
    std::vector<std::string> arguments = {"DRAW.PCX", "P:OUT.PCX", "M:640x480"};
    if (withTexture) arguments.push_back("T:TEX.PCX");
    TestMachine machine(arguments);
    // The strip is 30 or 100 columns by 100 or 240 rows: its first 15 polls come from it.
    machine.frontend.keysAtPoll[15] = {Keyboard::escape};

    EXPECT_EQ(machine.RunToEnd(), 0);
    EXPECT_EQ(machine.frontend.polls, 15);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "OUT.PCX"));
    EXPECT_FALSE(machine.pc.video.graphicsMode());
  }
}

}  // namespace
