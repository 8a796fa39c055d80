#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/palette.h"
#include "stereo/border.h"
#include "support/drawing_bench.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

constexpr uint8_t sentinel = 0xEE;

// An image with border, W wide, around a picture of the given size: the strip holds a pattern
// in which no two pixels of a row are equal, everything else on the screen is the sentinel.
struct BorderBench : DrawingBench {
  BorderBench(uint16_t w, uint32_t pictureWidth, uint32_t pictureHeight) {
    run.settings.borderWidth = w;
    PlaceImage(3 * w + pictureWidth, 2 * w + pictureHeight, 30, 20);
    FillScreen(sentinel);
    for (uint32_t y = 0; y < run.layout.imageHeight; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        run.screen.PutImagePixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                 StripPixel(x, y));
      }
    }
  }

  static uint8_t StripPixel(uint32_t x, uint32_t y) { return static_cast<uint8_t>(x + 3 * y); }

  uint32_t W() const { return run.settings.borderWidth; }
  bool InPicture(uint32_t x, uint32_t y) const {
    return x >= 2 * W() && x + W() < run.layout.imageWidth && y >= W() &&
           y + W() < run.layout.imageHeight;
  }
  bool InRightBand(uint32_t x, uint32_t y) const {
    return x + W() >= run.layout.imageWidth && x < run.layout.imageWidth && y >= W() &&
           y + W() < run.layout.imageHeight;
  }
};

// Walks the screen: image pixels of a band must repeat the strip with period W, the others
// must still be the sentinel (or the strip).
void CheckBands(const BorderBench& bench, bool rightBandDrawn) {
  const Run& run = bench.run;
  uint32_t w = bench.W();
  for (uint32_t sy = 0; sy < run.screen.height; ++sy) {
    for (uint32_t sx = 0; sx < run.screen.width; ++sx) {
      int64_t x = int64_t{sx} - run.layout.originX;
      int64_t y = int64_t{sy} - run.layout.originY;
      bool inImage = x >= 0 && y >= 0 && x < run.layout.imageWidth && y < run.layout.imageHeight;
      uint8_t expected = sentinel;
      if (inImage) {
        auto ix = static_cast<uint32_t>(x);
        auto iy = static_cast<uint32_t>(y);
        bool drawn = !bench.InPicture(ix, iy) && (rightBandDrawn || !bench.InRightBand(ix, iy));
        if (drawn) expected = BorderBench::StripPixel(ix % w, iy);
      }
      ASSERT_EQ(bench.ScreenPixel(sx, sy), expected) << "image pixel " << x << "," << y;
    }
  }
}

TEST(DrawBorderTest, BandsRepeatTheStripAndLeaveThePictureAlone) {
  for (uint16_t w : {1, 7, 20}) {
    SCOPED_TRACE(::testing::Message() << "W " << w);
    BorderBench bench(w, 33, 17);

    DrawBorder(bench.run);

    CheckBands(bench, false);
    // One poll per row: the top band, the left band, the bottom band.
    EXPECT_EQ(bench.machine.frontend.polls, static_cast<int>(w + 17 + w));
  }
}

TEST(DrawBorderTest, RightBandRepeatsTheColumnsLeftOfIt) {
  // With the picture narrower than W the right band copies partly from the left band.
  for (uint32_t pictureWidth : {33u, 5u}) {
    SCOPED_TRACE(::testing::Message() << "picture width " << pictureWidth);
    BorderBench bench(12, pictureWidth, 17);
    DrawBorder(bench.run);
    // A flat picture: the picture area repeats the strip as the border does.
    uint32_t w = bench.W();
    for (uint32_t y = w; y < w + 17; ++y) {
      for (uint32_t x = 2 * w; x < 2 * w + pictureWidth; ++x) {
        bench.run.screen.PutImagePixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                                       BorderBench::StripPixel(x % w, y));
      }
    }
    int pollsBefore = bench.machine.frontend.polls;

    DrawRightBorder(bench.run);

    EXPECT_EQ(bench.machine.frontend.polls - pollsBefore, 17);
    for (uint32_t y = w; y < w + 17; ++y) {
      for (uint32_t x = 2 * w + pictureWidth; x < 3 * w + pictureWidth; ++x) {
        ASSERT_EQ(bench.ImagePixel(x, y), bench.ImagePixel(x - w, y)) << x << "," << y;
        ASSERT_EQ(bench.ImagePixel(x, y), BorderBench::StripPixel(x % w, y)) << x << "," << y;
      }
    }
  }
}

TEST(CopyFromLeftTest, EmptyRangeCopiesNothingAndStillPolls) {
  BorderBench bench(10, 20, 20);

  CopyFromLeft(bench.run, 3, 15, 14);

  EXPECT_EQ(bench.machine.frontend.polls, 1);
  for (uint32_t x = 10; x < bench.run.layout.imageWidth; ++x) {
    ASSERT_EQ(bench.ImagePixel(x, 3), sentinel);
  }
}

// The screen columns of the marks: the centre columns imageWidth / 2 +- W / 2, each +- 2.
std::set<std::pair<uint32_t, uint32_t>> MarkPixels(uint32_t imageWidth, uint32_t w,
                                                   uint32_t originX, uint32_t topRow) {
  std::set<std::pair<uint32_t, uint32_t>> pixels;
  for (int64_t centre : {int64_t{imageWidth / 2 + w / 2}, int64_t{imageWidth / 2} - w / 2}) {
    for (int64_t dx = -2; dx <= 2; ++dx) {
      for (uint32_t r = 0; r < 5; ++r) pixels.insert({originX + centre + dx, topRow + r});
    }
  }
  return pixels;
}

struct MarkCase {
  std::string name;
  uint32_t imageWidth, w;
  uint16_t originX, originY;
  uint32_t rightCentre, leftCentre;  // image columns
};

TEST(DrawReferenceMarksTest, TwoWhiteSquaresCentredOnePeriodApart) {
  const std::vector<MarkCase> cases = {
      {"even W: W apart", 200, 40, 100, 50, 120, 80},
      {"odd W: W - 1 apart", 201, 41, 100, 50, 120, 80},
      {"W 1: one square", 120, 1, 100, 50, 60, 60},
  };
  for (const MarkCase& c : cases) {
    SCOPED_TRACE(c.name);
    DrawingBench bench;
    bench.run.settings.borderWidth = static_cast<uint16_t>(c.w);
    bench.PlaceImage(c.imageWidth, 100, c.originX, c.originY);
    bench.FillScreen(sentinel);
    std::array<uint8_t, 768> before = bench.Dac();

    DrawReferenceMarks(bench.run);

    std::set<std::pair<uint32_t, uint32_t>> marks;
    for (uint32_t centre : {c.rightCentre, c.leftCentre}) {
      for (uint32_t dx = 0; dx < 5; ++dx) {
        for (uint32_t r = 0; r < 5; ++r) marks.insert({c.originX + centre - 2 + dx, c.originY + r});
      }
    }
    for (uint32_t sy = 0; sy < bench.run.screen.height; ++sy) {
      for (uint32_t sx = 0; sx < bench.run.screen.width; ++sx) {
        uint8_t expected = marks.count({sx, sy}) ? 255 : sentinel;
        ASSERT_EQ(bench.ScreenPixel(sx, sy), expected) << "screen " << sx << "," << sy;
      }
    }
    std::array<uint8_t, 768> after = bench.Dac();
    EXPECT_EQ(after[765], 63);
    EXPECT_EQ(after[766], 63);
    EXPECT_EQ(after[767], 63);
    after[765] = before[765];
    after[766] = before[766];
    after[767] = before[767];
    EXPECT_EQ(after, before) << "only entry 255 changes";
    EXPECT_EQ(bench.machine.frontend.polls, 0);
  }
}

TEST(DrawReferenceMarksTest, MarksReachingPastTheScreenEdgeStayOnTheScreen) {
  // A picture 1 pixel wide without border at the screen's left and right edge: parts of the
  // squares fall off the screen and are dropped; nothing else is drawn.
  struct EdgeCase {
    uint16_t originX;
  };
  for (EdgeCase edge : {EdgeCase{0}, EdgeCase{634}}) {
    SCOPED_TRACE(::testing::Message() << "origin " << edge.originX);
    DrawingBench bench;
    bench.run.settings.borderWidth = 5;
    bench.PlaceImage(6, 40, edge.originX, 0);
    bench.FillScreen(sentinel);

    DrawReferenceMarks(bench.run);

    std::set<std::pair<uint32_t, uint32_t>> marks = MarkPixels(6, 5, edge.originX, 0);
    for (uint32_t sy = 0; sy < bench.run.screen.height; ++sy) {
      for (uint32_t sx = 0; sx < bench.run.screen.width; ++sx) {
        uint8_t expected = marks.count({sx, sy}) ? 255 : sentinel;
        ASSERT_EQ(bench.ScreenPixel(sx, sy), expected) << "screen " << sx << "," << sy;
      }
    }
  }
}

// Whole runs, read back from their capture.

PcxPicture FlatDrawing(uint16_t width, uint16_t height) {
  // Depth 128 with the default F 16 and zero colour lies in the border plane.
  return MakePicture(width, height, [](uint32_t, uint32_t) { return uint8_t{128}; });
}

TEST(ReferenceMarksRunTest, MarksStandAboveTheImageWhenThereIsRoom) {
  struct RunCase {
    std::string name;
    std::vector<std::string> options;
    uint32_t extraRows;  // rows ReserveMarkRows adds
  };
  const std::vector<RunCase> cases = {
      {"room above: ten rows more", {"M:640x480", "W:40"}, 10},
      {"no room above: marks on the top band", {"M:640x480", "W:40"}, 0},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    // 100 rows of picture leave 300 free screen rows; 400 rows leave none.
    uint16_t pictureHeight = c.extraRows != 0 ? 100 : 400;
    dir.Write("DRAW.PCX", EncodePcx(FlatDrawing(101, pictureHeight)));
    std::vector<std::string> arguments = {"DRAW.PCX", "P:OUT.PCX", "R", "B"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    TestMachine machine(arguments);

    ASSERT_EQ(machine.RunToEnd(), 0);

    PcxReadBack capture = ReadPcxFile(dir.Read("OUT.PCX"));
    uint32_t w = machine.run.settings.borderWidth;
    ASSERT_EQ(capture.width, 3 * w + 101);
    ASSERT_EQ(capture.height, 2 * w + pictureHeight + c.extraRows);
    std::set<std::pair<uint32_t, uint32_t>> marks = MarkPixels(capture.width, w, 0, 0);
    for (uint32_t y = 0; y < capture.height; ++y) {
      for (uint32_t x = 0; x < capture.width; ++x) {
        uint8_t pixel = capture.At(x, y);
        if (marks.count({x, y})) {
          ASSERT_EQ(pixel, 255) << x << "," << y;
        } else if (y < c.extraRows) {
          ASSERT_EQ(pixel, 0) << "band above the image " << x << "," << y;
        } else if (x >= w) {
          // The marks came last: the pixels right of them were copied from what they covered.
          uint32_t source = x - w;
          while (marks.count({source, y}) && source >= w) source -= w;
          if (!marks.count({source, y})) {
            ASSERT_EQ(pixel, capture.At(source, y)) << "flat image " << x << "," << y;
          }
        } else {
          ASSERT_TRUE(pixel == 0 || pixel == 15) << "black-and-white noise " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(capture.palette[765], 252);
    EXPECT_EQ(capture.palette[766], 252);
    EXPECT_EQ(capture.palette[767], 252);
  }
}

TEST(BorderRunTest, EscWhileTheBorderIsDrawnEndsTheRun) {
  ScopedTempDir dir;
  dir.Write("DRAW.PCX", EncodePcx(FlatDrawing(60, 40)));
  TestMachine machine({"DRAW.PCX", "P:OUT.PCX", "M:640x480", "W:50"});
  // Image 210 x 140: polls 1 to 140 follow the strip's rows, 141 to 280 the border's.
  machine.frontend.keysAtPoll[200] = {Keyboard::escape};

  EXPECT_EQ(machine.RunToEnd(), 0);
  EXPECT_EQ(machine.frontend.polls, 200);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "OUT.PCX"));
  EXPECT_FALSE(machine.pc.video.graphicsMode());
}

}  // namespace
