/*
 * Draws one tile at a time from a small encoded PCX picture and compares the screen, the DAC and
 * the number of frontend polls with what the source picture predicts. The screen is filled with a
 * sentinel first, so a pixel drawn outside the tile is noticed as well as a wrong one inside it.
 * The palette tests show that loading the colours and drawing the pixels succeed or fail
 * separately. The key tests rely on drawing polling once per row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/palette.h"
#include "pcx/texture.h"
#include "support/drawing_bench.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

constexpr uint8_t sentinel = 0xEE;
constexpr uint8_t padValue = 0x77;
constexpr uint16_t originX = 7;
constexpr uint16_t originY = 3;
constexpr uint32_t areaWidth = 24;  // the screen area the checks look at, from the origin
constexpr uint32_t areaHeight = 16;

// Pairs of equal pixels, so that runs cross the cut of a tile; no value equals the sentinel or
// the pad value.
PcxPicture Texture() {
  // Row y holds 1 1 2 2 3 plus 3y, so the values run from 1 to 12. PCX scan lines hold an even
  // number of bytes, so the odd width leaves a pad byte after the fifth pixel.
  return MakePicture(
      5, 4, [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(1 + x / 2 + 3 * y); });
}

PcxFileOptions WithPad() {
  PcxFileOptions options;
  options.padValue = padValue;
  return options;
}

// A machine in graphics mode whose image lies at (originX, originY), the screen filled with the
// sentinel.
struct TileBench : DrawingBench {
  TileBench() {
    PlaceImage(areaWidth, areaHeight, originX, originY);
    FillScreen(sentinel);
  }
};

// maxDx and maxDy are the last offsets from left and top that may be drawn. They are inclusive, so
// 0 still gives one column or one row.
struct TileCase {
  std::string name;
  uint16_t left, top, maxDx, maxDy;
};

TEST(DrawPcxTileTest, DrawsTheTextureCutAtItsLimits) {
  // In a strip of 12 columns by 10 rows the limits are 11 - left and 9 - top. The tile at 5, 4
  // gets 6 and 5 and is drawn whole; the one at 10, 8 gets 1 and 1 and is cut to 2 by 2. The cut
  // inside a run falls between the equal pixels of the second pair.
  const std::vector<TileCase> cases = {
      {"limits beyond the texture: all of it, no pad pixel", 0, 0, 100, 100},
      {"maxDx 0: column 0 only", 0, 0, 0, 3},
      {"maxDy 0: the first row only", 0, 0, 4, 0},
      {"cut inside a run", 2, 1, 2, 1},
      {"second tile of a 12-column strip on a 10-row image", 5, 4, 6, 5},
      {"third tile of a 12-column strip on a 10-row image", 10, 8, 1, 1},
  };
  PcxPicture texture = Texture();
  for (const TileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TileBench bench;
    bench.dir.Write("TEX.PCX", EncodePcx(texture, WithPad()));
    int pollsBefore = bench.machine.frontend.polls;

    DrawPcxTile(bench.run, c.left, c.top, c.maxDx, c.maxDy, "TEX.PCX");

    // The limit or the picture ends the tile, whichever comes first: limits of 100 stop at column
    // 4 and row 3.
    uint32_t lastColumn = std::min<uint32_t>(c.maxDx, texture.width - 1);
    uint32_t lastRow = std::min<uint32_t>(c.maxDy, texture.height - 1);
    for (uint32_t y = 0; y < areaHeight; ++y) {
      for (uint32_t x = 0; x < areaWidth; ++x) {
        bool inTile = x >= c.left && x <= c.left + lastColumn && y >= c.top && y <= c.top + lastRow;
        uint8_t expected = inTile ? texture.At(x - c.left, y - c.top) : sentinel;
        ASSERT_EQ(bench.ImagePixel(x, y), expected) << "image pixel " << x << "," << y;
      }
    }
    EXPECT_EQ(bench.machine.frontend.polls - pollsBefore, static_cast<int>(lastRow + 1))
        << "one poll per drawn row";
  }
}

TEST(DrawPcxTileTest, MarkedTrailerIsScaledToSixBits) {
  TileBench bench;
  PcxPicture texture = Texture();
  // The texture's colour 7 has its DAC entries at 21 to 23. Dropping two bits turns 255 into 63
  // and 128 into 32.
  texture.palette[7 * 3] = 255;
  texture.palette[7 * 3 + 1] = 128;
  texture.palette[7 * 3 + 2] = 0;
  bench.dir.Write("TEX.PCX", EncodePcx(texture));

  DrawPcxTile(bench.run, 0, 0, 10, 10, "TEX.PCX");

  std::array<uint8_t, 768> dac = bench.Dac();
  EXPECT_EQ(dac[21], 63);
  EXPECT_EQ(dac[22], 32);
  EXPECT_EQ(dac[23], 0);
  for (size_t i = 0; i < dac.size(); ++i) ASSERT_EQ(dac[i], texture.palette[i] >> 2) << i;
}

TEST(DrawPcxTileTest, UnmarkedTrailerGoesInUnchanged) {
  TileBench bench;
  PcxFileOptions options;
  // A 256-colour trailer normally starts with the marker byte 12. Without it the palette bytes
  // must reach the DAC without the shift by two.
  options.paletteMarker = 0;
  PcxPicture texture = Texture();
  bench.dir.Write("TEX.PCX", EncodePcx(texture, options));

  DrawPcxTile(bench.run, 0, 0, 10, 10, "TEX.PCX");

  // The DAC keeps the low six bits of what it is given.
  std::array<uint8_t, 768> dac = bench.Dac();
  for (size_t i = 0; i < dac.size(); ++i) ASSERT_EQ(dac[i], texture.palette[i] & 0x3F) << i;
  EXPECT_EQ(bench.ImagePixel(0, 0), texture.At(0, 0));
}

TEST(DrawPcxTileTest, HeaderThatFailsStillLoadsThePaletteAndDrawsNothing) {
  // One field is wrong in each pass, so either alone must stop the drawing. The palette still has
  // to arrive, so a bad header must not end the call before the trailer is loaded.
  for (bool wrongManufacturer : {true, false}) {
    SCOPED_TRACE(wrongManufacturer ? "manufacturer 11" : "4 bits per pixel");
    TileBench bench;
    PcxFileOptions options;
    if (wrongManufacturer) {
      options.manufacturer = 11;
    } else {
      options.bitsPerPixel = 4;
    }
    PcxPicture texture = Texture();
    bench.dir.Write("TEX.PCX", EncodePcx(texture, options));

    DrawPcxTile(bench.run, 0, 0, 10, 10, "TEX.PCX");

    std::array<uint8_t, 768> dac = bench.Dac();
    for (size_t i = 0; i < dac.size(); ++i) ASSERT_EQ(dac[i], texture.palette[i] >> 2) << i;
    for (uint32_t y = 0; y < areaHeight; ++y) {
      for (uint32_t x = 0; x < areaWidth; ++x) ASSERT_EQ(bench.ImagePixel(x, y), sentinel);
    }
    EXPECT_EQ(bench.machine.frontend.polls, 0);
  }
}

TEST(DrawPcxTileTest, FileTooShortForATrailerKeepsThePaletteAndIsDrawn) {
  TileBench bench;
  PcxFileOptions options;
  options.withPalette = false;
  PcxPicture texture = Texture();
  std::vector<uint8_t> bytes = EncodePcx(texture, options);
  // A trailer takes 769 bytes, the marker and 256 colours of three bytes, so none can fit in a
  // file shorter than that.
  ASSERT_LT(bytes.size(), 769u);
  bench.dir.Write("TEX.PCX", bytes);
  std::array<uint8_t, 768> before = bench.Dac();

  DrawPcxTile(bench.run, 0, 0, 10, 10, "TEX.PCX");

  EXPECT_EQ(bench.Dac(), before);
  for (uint32_t y = 0; y < texture.height; ++y) {
    for (uint32_t x = 0; x < texture.width; ++x)
      ASSERT_EQ(bench.ImagePixel(x, y), texture.At(x, y));
  }
}

TEST(DrawPcxTileTest, MissingFileChangesNothing) {
  TileBench bench;
  std::array<uint8_t, 768> before = bench.Dac();

  DrawPcxTile(bench.run, 0, 0, 10, 10, "GONE.PCX");

  EXPECT_EQ(bench.Dac(), before);
  for (uint32_t y = 0; y < areaHeight; ++y) {
    for (uint32_t x = 0; x < areaWidth; ++x) ASSERT_EQ(bench.ImagePixel(x, y), sentinel);
  }
  EXPECT_EQ(bench.machine.frontend.polls, 0);
}

TEST(DrawPcxTileTest, EscAfterARowEndsTheRunThere) {
  TileBench bench;
  bench.dir.Write("TEX.PCX", EncodePcx(Texture()));
  // The whole picture would take four polls; the exception leaves the drawing at the second, so
  // the count stays at 2.
  bench.machine.frontend.keysAtPoll[2] = {Keyboard::escape};

  try {
    DrawPcxTile(bench.run, 0, 0, 10, 10, "TEX.PCX");
    FAIL() << "Esc did not end the run";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.exitCode, 0);
  }
  EXPECT_EQ(bench.machine.frontend.polls, 2);
  EXPECT_FALSE(bench.machine.pc.video.graphicsMode());
}

TEST(DrawPcxTileTest, KeyOtherThanEscIsThrownAway) {
  TileBench bench;
  PcxPicture texture = Texture();
  bench.dir.Write("TEX.PCX", EncodePcx(texture));
  // The first poll must take the key out of the buffer and let the drawing go on to (4, 3), the
  // last pixel of the last row.
  bench.machine.frontend.keysAtPoll[1] = {'x'};

  DrawPcxTile(bench.run, 0, 0, 10, 10, "TEX.PCX");

  EXPECT_TRUE(bench.machine.pc.keyboard.Empty());
  EXPECT_EQ(bench.ImagePixel(4, 3), texture.At(4, 3));
}

}  // namespace
