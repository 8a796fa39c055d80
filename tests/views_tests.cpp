#include "reveal/views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/picture_files.h"

namespace {

constexpr uint32_t width = 600;
constexpr uint32_t height = 120;

DecodedPicture GreyDepth(uint32_t w, uint32_t h, const std::function<int(uint32_t, uint32_t)>& at) {
  DecodedPicture depth;
  depth.size = {w, h};
  depth.channels = 1;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) depth.samples.push_back(uint8_t(at(x, y)));
  }
  return depth;
}

// A ripple of a few levels, so that every stretch of the depth has its own shading to match,
// while it moves the views by less than a pixel.
int Ripple(uint32_t x, uint32_t y) {
  return int(std::lround(4 * std::sin(x * 0.9 + y * 0.2) * std::sin(y * 0.7 - x * 0.1)));
}

// Three bands across the picture, far, middle and near, each with its ripple: the farthest
// level found is 16 and the nearest 239.
struct Band {
  uint32_t begin, end;
  int level;
};
constexpr Band bands[] = {{0, 200, 20}, {200, 400, 128}, {400, 600, 235}};
constexpr int lowest = 16;
constexpr int highest = 239;

DecodedPicture BandedDepth() {
  return GreyDepth(width, height, [](uint32_t x, uint32_t y) {
    for (const Band& band : bands) {
      if (x >= band.begin && x < band.end) return band.level + Ripple(x, y);
    }
    return 0;
  });
}

// Where the left eye sees a point of the band minus where the right eye sees it.
double ExpectedDisparity(const Band& band, int disparity) {
  return disparity * (double(band.level - lowest) / (highest - lowest) - 0.5);
}

// The shift s at which `second`(x + s) matches `first`(x) best over the columns [begin, end)
// of every row, by the mean absolute difference; `at` reads a sample of one of the two.
int MeasuredShift(const std::function<int(int, int, int)>& at, int begin, int end, int most) {
  int best = 0;
  double bestError = std::numeric_limits<double>::max();
  for (int shift = -most; shift <= most; ++shift) {
    double error = 0;
    for (int y = 0; y < int(height); ++y) {
      for (int x = begin; x < end; ++x) error += std::abs(at(1, x + shift, y) - at(0, x, y));
    }
    if (error < bestError) {
      bestError = error;
      best = shift;
    }
  }
  return best;
}

// Away from a band's edges by more than the views move.
void MatchEveryBand(const std::function<int(int, int, int)>& at, int disparity) {
  for (const Band& band : bands) {
    const int margin = 2 * disparity;
    const int measured =
        MeasuredShift(at, int(band.begin) + margin, int(band.end) - margin, disparity);
    EXPECT_NEAR(measured, ExpectedDisparity(band, disparity), 1.0) << "band at " << band.level;
  }
}

TEST(Views, DisparityIsAThirtiethOfTheWidthWithinSensibleBounds) {
  EXPECT_EQ(ViewDisparity({600, 10}), 20);
  EXPECT_EQ(ViewDisparity({60, 10}), 4);
  EXPECT_EQ(ViewDisparity({4000, 10}), 40);
}

// The red channel is the left eye's view, green and blue the right eye's: a near band lies
// further right for the left eye, a far band further left, the band in the middle in place.
TEST(Views, AnaglyphChannelsDifferByTheDisparityOfEachDepth) {
  const DecodedPicture anaglyph = Anaglyph(ReliefOf(BandedDepth()));
  ASSERT_EQ(anaglyph.channels, 3u);
  ASSERT_EQ(anaglyph.size, (PictureSize{width, height}));
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    ASSERT_EQ(anaglyph.samples[i * 3 + 1], anaglyph.samples[i * 3 + 2]) << "pixel " << i;
  }
  // first: the right eye (green), second: the left eye (red).
  auto at = [&](int which, int x, int y) {
    return int(anaglyph.samples[(size_t(y) * width + x) * 3 + (which == 0 ? 1 : 0)]);
  };
  MatchEveryBand(at, ViewDisparity(anaglyph.size));
}

TEST(Views, SideBySideHasTheRightEyeOnTheLeftAndTheDisparityBetweenHalves) {
  const DecodedPicture both = SideBySide(ReliefOf(BandedDepth()));
  ASSERT_EQ(both.channels, 1u);
  ASSERT_EQ(both.size, (PictureSize{2 * width + sideBySideGap, height}));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = width; x < width + sideBySideGap; ++x) {
      ASSERT_EQ(both.samples[size_t(y) * both.size.width + x], 0) << x << "," << y;
    }
  }
  // first: the left half (the right eye), second: the right half (the left eye).
  auto at = [&](int which, int x, int y) {
    return int(both.samples[size_t(y) * both.size.width + x + (which == 0 ? 0 : width + 8)]);
  };
  MatchEveryBand(at, ViewDisparity({width, height}));
}

// A near square on a far ground: where it has moved off, each eye sees the ground, not a
// smeared copy of the square; and the square, nearer, hides the ground it lands on.
TEST(Views, ANearShapeHidesTheGroundAndUncoversGround) {
  const DecodedPicture depth = GreyDepth(width, height, [](uint32_t x, uint32_t y) {
    return x >= 250 && x < 350 && y >= 30 && y < 90 ? 255 : 0;
  });
  const Relief relief = ReliefOf(depth);
  // A flat shading, so that every sample tells which of the two it came from.
  DecodedPicture marks = depth;
  const int disparity = ViewDisparity(depth.size);
  struct Case {
    double position;
    int squareBegin;  // where the square starts in this eye's view
  };
  for (const Case& eye : {Case{-1, 250 + disparity / 4}, Case{1, 250 - disparity / 4}}) {
    const DecodedPicture view = ReliefView(relief, marks, eye.position, disparity);
    const uint8_t* row = &view.samples[size_t(60) * width];
    for (int x = 0; x < int(width); ++x) {
      const bool square = x >= eye.squareBegin && x < eye.squareBegin + 100;
      ASSERT_EQ(row[x], square ? 255 : 0) << "eye " << eye.position << ", column " << x;
    }
    const uint8_t* above = &view.samples[size_t(10) * width];
    for (int x = 0; x < int(width); ++x) ASSERT_EQ(above[x], 0) << "column " << x;
  }
}

// A pyramid: its faces to the upper left face the light and are brighter than those to the
// lower right; a flat ground between the two.
TEST(Views, ShadedReliefIsBrighterOnSlopesFacingTheLight) {
  constexpr uint32_t side = 200;
  const DecodedPicture depth = GreyDepth(side, side, [](uint32_t x, uint32_t y) {
    const int distance = std::max(std::abs(int(x) - 100), std::abs(int(y) - 100));
    return distance < 80 ? 255 - distance * 3 : 15;
  });
  const DecodedPicture shaded = ShadedRelief(ReliefOf(depth));
  ASSERT_EQ(shaded.channels, 1u);
  auto grey = [&](uint32_t x, uint32_t y) { return int(shaded.samples[size_t(y) * side + x]); };
  // Points at the same distance from the top, so of the same height.
  EXPECT_GT(grey(60, 100), grey(140, 100) + 40) << "the face to the left, the one to the right";
  EXPECT_GT(grey(100, 60), grey(100, 140) + 40) << "the face to the top, the one to the bottom";
  EXPECT_EQ(grey(60, 100), grey(100, 60));
  EXPECT_EQ(grey(140, 100), grey(100, 140));
  EXPECT_EQ(grey(5, 5), grey(195, 195)) << "the ground is flat";
}

// The relief reads grey or colour the same, stretches the levels found and leaves alpha, the
// trust of a revealed depth, out of it.
TEST(Views, ReliefStretchesTheLevelsAndIgnoresAlpha) {
  DecodedPicture greyAlpha;
  greyAlpha.size = {3, 1};
  greyAlpha.channels = 2;
  greyAlpha.samples = {100, 255, 150, 0, 200, 255};
  EXPECT_EQ(ReliefOf(greyAlpha).heights, (std::vector<float>{0, 0.5f, 1}));

  DecodedPicture rgba;
  rgba.size = {2, 1};
  rgba.channels = 4;
  rgba.samples = {50, 50, 50, 0, 90, 90, 90, 255};
  EXPECT_EQ(ReliefOf(rgba).heights, (std::vector<float>{0, 1}));

  DecodedPicture flat = GreyDepth(4, 2, [](uint32_t, uint32_t) { return 77; });
  EXPECT_EQ(ReliefOf(flat).heights, std::vector<float>(8, 0.5f));
  // A flat depth lies in the plane of the screen: all of it where it was.
  const Relief relief = ReliefOf(flat);
  EXPECT_EQ(ReliefView(relief, flat, -1, 20).samples, flat.samples);
  // A row narrower than the views move stays as it is rather than be lost.
  const DecodedPicture narrow = GreyDepth(2, 1, [](uint32_t x, uint32_t) { return x * 200; });
  EXPECT_EQ(ReliefView(ReliefOf(narrow), narrow, -1, 40).samples, narrow.samples);
}

TEST(Views, WiggleFramesRockFromTheLeftEyeToTheRightAndBack) {
  const DecodedPicture depth = BandedDepth();
  const Relief relief = ReliefOf(depth);
  const DecodedPicture shaded = ShadedRelief(relief);
  ASSERT_EQ(wiggleFrames, 6u);
  std::vector<std::vector<uint8_t>> frames;
  for (size_t n = 0; n < wiggleFrames; ++n)
    frames.push_back(WiggleFrame(relief, shaded, n).samples);
  const int disparity = ViewDisparity(depth.size);
  EXPECT_EQ(frames[0], ReliefView(relief, shaded, -1, disparity).samples);
  EXPECT_EQ(frames[3], ReliefView(relief, shaded, 1, disparity).samples);
  EXPECT_EQ(frames[1], frames[5]);
  EXPECT_EQ(frames[2], frames[4]);
  EXPECT_NE(frames[1], frames[2]);
  EXPECT_NE(frames[0], frames[1]);
}

}  // namespace
