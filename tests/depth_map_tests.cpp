#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "stereo/depth_map.h"
#include "support/drawing_bench.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

constexpr uint8_t sentinel = 0xEE;

// The separation of a depth value as the viewer's geometry asks for it: one pixel per level of
// value / zFactor, the border plane at zeroOffset.
int Separation(uint16_t borderWidth, const RunSettings& settings, uint8_t depth) {
  int level = depth / settings.zFactor;
  int nearer = settings.invertedZ ? settings.zeroOffset - level : level - settings.zeroOffset;
  return borderWidth - nearer;
}

struct TableCase {
  uint16_t borderWidth, zFactor, zeroOffset;
  int atColour0, atColour255;  // normal axis
};

TEST(SeparationTableTest, NormalAndInvertedAxesMirrorAroundTheBorderWidth) {
  const std::vector<TableCase> cases = {
      {100, 16, 8, 108, 93}, {41, 1, 128, 169, -86}, {5, 1, 0, 5, -250},
      {1, 255, 1, 2, 1},     {30, 7, 36, 66, 30},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "W " << c.borderWidth << ", F " << c.zFactor << ", zero " << c.zeroOffset);
    RunSettings settings;
    settings.zFactor = c.zFactor;
    settings.zeroOffset = c.zeroOffset;
    SeparationTable normal = BuildSeparationTable(c.borderWidth, settings);
    settings.invertedZ = true;
    SeparationTable inverted = BuildSeparationTable(c.borderWidth, settings);

    EXPECT_EQ(normal[0], c.atColour0);
    EXPECT_EQ(normal[255], c.atColour255);
    for (int colour = 0; colour < 256; ++colour) {
      ASSERT_EQ(normal[colour] + inverted[colour], 2 * c.borderWidth) << colour;
      bool inBorderPlane = colour / c.zFactor == c.zeroOffset;
      ASSERT_EQ(normal[colour] == c.borderWidth, inBorderPlane) << colour;
      if (colour + c.zFactor < 256) {
        ASSERT_EQ(normal[colour] - normal[colour + c.zFactor], 1) << "one pixel per level";
      }
    }
  }
}

// A depth map with runs, steps of every size and values of 192 and above.
PcxPicture DepthPicture(uint16_t width, uint16_t height) {
  return MakePicture(width, height, [](uint32_t x, uint32_t y) {
    return static_cast<uint8_t>((x / 3) * 16 + y * 5);
  });
}

// Row 31 of this 64-wide depth map ends in the only value that needs a count byte, and the 31
// rows above it take exactly 31 x 64 bytes: that count byte ends the first 2048-byte block.
PcxPicture BlockBoundaryDepths() {
  return MakePicture(64, 40, [](uint32_t x, uint32_t y) {
    return static_cast<uint8_t>(y == 31 && x == 63 ? 0xF0 : (x + 2 * y) % 0xC0);
  });
}

struct RenderCase {
  std::string name;
  bool withBorder = true;
  bool invertedZ = false;
  uint16_t borderWidth = 20;
  PcxPicture depths;
  PcxFileOptions options = {};
  uint32_t rowsInFile;     // rows the file holds completely
  bool truncated = false;  // the file ends after rowsInFile rows
};

// A machine with the image placed, every image pixel set to a pattern (as if strip and border
// were drawn) and the rest of the screen to the sentinel.
struct RenderBench : DrawingBench {
  RenderBench(const RenderCase& c, uint16_t originX = 20, uint16_t originY = 15) {
    RunSettings& settings = run.settings;
    settings.borderWidth = c.borderWidth;
    settings.withBorder = c.withBorder;
    settings.invertedZ = c.invertedZ;
    settings.zFactor = 16;
    settings.zeroOffset = 8;
    uint32_t w = c.borderWidth;
    PlaceImage(c.withBorder ? 3 * w + c.depths.width : w + c.depths.width,
               c.withBorder ? 2 * w + c.depths.height : c.depths.height, originX, originY);
    FillScreen(sentinel);
    for (uint32_t y = 0; y < run.layout.imageHeight; ++y) {
      for (uint32_t x = 0; x < run.layout.imageWidth; ++x) {
        run.screen.PutImagePixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                 static_cast<uint8_t>((x * 37 + y * 11) % 251));
      }
    }
    for (uint32_t y = 0; y < run.screen.height; ++y) {
      for (uint32_t x = 0; x < run.screen.width; ++x) before.push_back(ScreenPixel(x, y));
    }
  }

  uint8_t Before(uint32_t screenX, uint32_t screenY) const {
    return before[screenY * run.screen.width + screenX];
  }

  std::vector<uint8_t> before;
};

std::vector<uint8_t> FileOf(const RenderCase& c) {
  std::vector<uint8_t> bytes = EncodePcx(c.depths, c.options);
  if (c.truncated) {
    PcxPicture head = c.depths;
    head.height = static_cast<uint16_t>(c.rowsInFile);
    head.pixels.resize(size_t{head.width} * head.height);
    PcxFileOptions noTrailer = c.options;
    noTrailer.withPalette = false;
    bytes.resize(EncodePcx(head, noTrailer).size());
  }
  return bytes;
}

// Every picture pixel of a complete row is the pixel one separation to its left; every other
// pixel of the screen is as it was.
void CheckRendered(const RenderBench& bench, const RenderCase& c) {
  const Run& run = bench.run;
  uint32_t w = c.borderWidth;
  uint32_t startColumn = c.withBorder ? 2 * w : w;
  uint32_t startRow = c.withBorder ? w : 0;
  for (uint32_t sy = 0; sy < run.screen.height; ++sy) {
    for (uint32_t sx = 0; sx < run.screen.width; ++sx) {
      int64_t x = int64_t{sx} - run.layout.originX;
      int64_t y = int64_t{sy} - run.layout.originY;
      bool inPicture = x >= startColumn && x < startColumn + c.depths.width && y >= startRow &&
                       y < startRow + c.rowsInFile;
      if (!inPicture) {
        ASSERT_EQ(bench.ScreenPixel(sx, sy), bench.Before(sx, sy))
            << "untouched screen pixel " << sx << "," << sy;
        continue;
      }
      uint8_t depth =
          c.depths.At(static_cast<uint32_t>(x - startColumn), static_cast<uint32_t>(y - startRow));
      int64_t source = sx - Separation(c.borderWidth, run.settings, depth);
      ASSERT_GE(source, 0);
      ASSERT_EQ(bench.ScreenPixel(sx, sy), bench.ScreenPixel(static_cast<uint32_t>(source), sy))
          << "picture pixel " << x << "," << y << " depth " << int{depth};
    }
  }
}

TEST(RenderDepthMapTest, EveryPicturePixelRepeatsThePixelOneSeparationToItsLeft) {
  PcxFileOptions wrongMaker;
  wrongMaker.manufacturer = 11;
  PcxFileOptions noPad;
  noPad.bytesPerLine = 41;
  std::vector<RenderCase> cases = {
      {"border, normal axis", true, false, 20, DepthPicture(40, 30), {}, 30},
      {"border, inverted axis", true, true, 20, DepthPicture(40, 30), {}, 30},
      {"no border", false, false, 20, DepthPicture(40, 30), {}, 30},
      {"odd width: the pad value is not drawn", true, false, 20, DepthPicture(41, 30), {}, 30},
      {"odd width stored without pad", true, false, 20, DepthPicture(41, 30), noPad, 30},
      {"count byte at a block boundary", true, false, 10, BlockBoundaryDepths(), {}, 40},
      {"file ends before the last row", true, false, 20, DepthPicture(40, 30), {}, 12, true},
      {"header fails the test", true, false, 20, DepthPicture(40, 30), wrongMaker, 0},
      {"width 0", true, false, 20, DepthPicture(0, 30), {}, 0},
      {"height 0", true, false, 20, DepthPicture(40, 0), {}, 0},
  };
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.name);
    RenderBench bench(c);
    bench.dir.Write("DRAW.PCX", FileOf(c));

    RenderDepthMap(bench.run, c.borderWidth, "DRAW.PCX");

    CheckRendered(bench, c);
    EXPECT_EQ(bench.machine.frontend.polls, static_cast<int>(c.rowsInFile));
  }
}

TEST(RenderDepthMapTest, MissingFileDrawsNothing) {
  RenderCase c{"missing", true, false, 20, DepthPicture(40, 30), {}, 0};
  RenderBench bench(c);

  RenderDepthMap(bench.run, c.borderWidth, "GONE.PCX");

  CheckRendered(bench, c);
}

TEST(RenderDepthMapTest, DisplayPaletteIsNotTouched) {
  RenderCase c{"palette", true, false, 20, DepthPicture(40, 30), {}, 30};
  RenderBench bench(c);
  bench.dir.Write("DRAW.PCX", FileOf(c));
  std::array<uint8_t, 768> before = bench.Dac();

  RenderDepthMap(bench.run, c.borderWidth, "DRAW.PCX");

  EXPECT_EQ(bench.Dac(), before);
}

// Without a border a large separation reaches left of image column 0: image coordinates wrap in
// 16 bits, so the source is the screen left of the image, or nothing (0) off the screen.
TEST(RenderDepthMapTest, SourceLeftOfTheImageWrapsLikeThePixelAccess) {
  struct WrapCase {
    uint16_t originX;
    uint8_t expected;
  };
  constexpr uint8_t marker = 0x5A;
  for (WrapCase wrap : {WrapCase{20, marker}, WrapCase{0, 0}}) {
    SCOPED_TRACE(::testing::Message() << "origin " << wrap.originX);
    // Depth 10 with F 1, zero 0 and the inverted axis: separation 4 + 10, from image column 4.
    PcxPicture depths = MakePicture(2, 1, [](uint32_t x, uint32_t) { return x == 0 ? 10 : 0; });
    RenderCase c{"wrap", false, true, 4, depths, {}, 1};
    RenderBench bench(c, wrap.originX, 15);
    bench.run.settings.zFactor = 1;
    bench.run.settings.zeroOffset = 0;
    bench.run.screen.PutPixel(10, 15, marker);
    bench.dir.Write("DRAW.PCX", FileOf(c));

    RenderDepthMap(bench.run, c.borderWidth, "DRAW.PCX");

    EXPECT_EQ(bench.ImagePixel(4, 0), wrap.expected);
    EXPECT_EQ(bench.ImagePixel(5, 0), bench.ImagePixel(1, 0));
  }
}

// Whole runs, read back from their capture.

struct WholeRun {
  std::vector<std::string> options;
  bool withTexture;
};

PcxPicture RunTexture() {
  return MakePicture(41, 30,
                     [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(x * 3 + y * 7); });
}

// Checks a captured stereogram: the strip tiled with the texture (when there is one), border
// pixels repeating the pixel borderWidth to their left, picture pixels the pixel one separation
// to their left, and the texture's palette in the trailer.
void CheckStereogram(const Run& run, const PcxReadBack& capture, const PcxPicture& depths,
                     const std::optional<PcxPicture>& texture) {
  const RunSettings& settings = run.settings;
  uint32_t w = settings.borderWidth;
  ASSERT_EQ(capture.width, run.layout.imageWidth);
  ASSERT_EQ(capture.height, run.layout.imageHeight);
  uint32_t startColumn = settings.withBorder ? 2 * w : w;
  uint32_t startRow = settings.withBorder ? w : 0;
  for (uint32_t y = 0; y < capture.height; ++y) {
    for (uint32_t x = 0; x < capture.width; ++x) {
      uint8_t pixel = capture.At(x, y);
      bool inPicture = x >= startColumn && x < startColumn + depths.width && y >= startRow &&
                       y < startRow + depths.height;
      if (x < w) {
        if (texture) {
          ASSERT_EQ(pixel, texture->At(x % texture->width, y % texture->height))
              << "strip " << x << "," << y;
        }
      } else if (inPicture) {
        int source =
            static_cast<int>(x) - Separation(w, settings, depths.At(x - startColumn, y - startRow));
        ASSERT_EQ(pixel, source < 0 ? 0 : capture.At(static_cast<uint32_t>(source), y))
            << "picture " << x << "," << y;
      } else {
        ASSERT_EQ(pixel, capture.At(x - w, y)) << "border " << x << "," << y;
      }
    }
  }
  if (texture) {
    for (size_t i = 0; i < 768; ++i) {
      ASSERT_EQ(capture.palette[i], (texture->palette[i] >> 2) << 2) << i;
    }
  }
}

TEST(StereogramRunTest, CaptureOfAWholeRunIsAStereogramOfTheDrawing) {
  const std::vector<WholeRun> runs = {
      {{"M:640x480"}, true},
      {{"M:640x480", "N"}, true},
      {{"M:640x480", "I", "F:8", "D:64"}, true},
      {{"M:640x480", "W:25", "F:4", "D:200"}, true},
      {{"M:640x480", "B"}, false},
      {{"M:320x200", "W:25", "N"}, false},
  };
  PcxPicture depths = DepthPicture(101, 61);
  PcxPicture texture = RunTexture();
  for (const WholeRun& r : runs) {
    SCOPED_TRACE(::testing::PrintToString(r.options));
    ScopedTempDir dir;
    dir.Write("DRAW.PCX", EncodePcx(depths));
    dir.Write("TEX.PCX", EncodePcx(texture));
    std::vector<std::string> arguments = {"DRAW.PCX", "P:OUT.PCX"};
    if (r.withTexture) arguments.push_back("T:TEX.PCX");
    arguments.insert(arguments.end(), r.options.begin(), r.options.end());
    TestMachine machine(arguments);

    ASSERT_EQ(machine.RunToEnd(), 0);

    PcxReadBack capture = ReadPcxFile(dir.Read("OUT.PCX"));
    CheckStereogram(machine.run, capture, depths,
                    r.withTexture ? std::optional<PcxPicture>(texture) : std::nullopt);
  }
}

TEST(StereogramRunTest, PollsOnceAfterEveryRowOfEveryStage) {
  ScopedTempDir dir;
  dir.Write("DRAW.PCX", EncodePcx(DepthPicture(60, 40)));
  TestMachine machine({"DRAW.PCX", "P:OUT.PCX", "M:640x480", "W:50"});

  ASSERT_EQ(machine.RunToEnd(), 0);

  // Image 210 x 140: strip 140 rows, border top, left and bottom 140 rows, picture 40 rows,
  // right border 40 rows.
  EXPECT_EQ(machine.frontend.polls, 140 + 140 + 40 + 40);
}

TEST(StereogramRunTest, EscWhileTheStereogramIsDrawnEndsTheRun) {
  ScopedTempDir dir;
  dir.Write("DRAW.PCX", EncodePcx(DepthPicture(60, 40)));
  TestMachine machine({"DRAW.PCX", "P:OUT.PCX", "M:640x480", "W:50"});
  // Polls 281 to 320 follow the picture's rows.
  machine.frontend.keysAtPoll[290] = {Keyboard::escape};

  EXPECT_EQ(machine.RunToEnd(), 0);
  EXPECT_EQ(machine.frontend.polls, 290);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "OUT.PCX"));
  EXPECT_FALSE(machine.pc.video.graphicsMode());
}

}  // namespace
