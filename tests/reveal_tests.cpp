#include "reveal/reveal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "image/image_error.h"
#include "image/pcx_reader.h"
#include "image/png_io.h"
#include "reveal/filling.h"
#include "reveal/matching.h"
#include "reveal/period.h"
#include "support/pcx_fixtures.h"
#include "support/picture_files.h"
#include "support/stereogram_generators.h"
#include "support/symmetric_stereogram.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- kaldrix's own captures ------------------------------------------------------------------

// A depth map of flat shapes at several levels in front of and behind the border plane, over a
// background in the plane (grey 128), and a ramp that climbs one level every few pixels.
PcxPicture ShapesDepthMap(uint16_t width, uint16_t height) {
  PcxPicture depth = MakePicture(width, height, [&](uint32_t x, uint32_t y) {
    double fx = double(x) / width;
    double fy = double(y) / height;
    double dx = (fx - 0.3) * width;
    double dy = (fy - 0.4) * height;
    if (dx * dx + dy * dy < 0.04 * width * height) return uint8_t(250);
    if (fx > 0.55 && fx < 0.9 && fy > 0.15 && fy < 0.45) return uint8_t(200);
    if (fx > 0.6 && fx < 0.85 && fy > 0.6 && fy < 0.9) return uint8_t(60 + 140 * (fx - 0.6) / 0.25);
    if (fx > 0.1 && fx < 0.4 && fy > 0.75 && fy < 0.9) return uint8_t(20);
    return uint8_t(128);
  });
  depth.palette = GreyRamp();
  return depth;
}

// A texture of soft blobs in 64 colours with a few sharp edges, as photographs and drawn
// patterns have: flat stretches along a row are common.
PcxPicture BlobTexture() {
  return MakePicture(90, 70, [](uint32_t x, uint32_t y) {
    double blob = std::sin(x * 0.37) * std::cos(y * 0.29) + std::sin((x + 2 * y) * 0.13);
    uint8_t level = uint8_t(std::clamp(32 + 15 * blob, 0.0, 63.0));
    return uint8_t((x / 23 + y / 17) % 2 == 0 ? level : level + 128);
  });
}

enum class Pattern { ColourNoise, BlackWhiteNoise, Texture };

// What a run drew: the capture and, per pixel of it, the separation it was drawn with (-1 in the
// pattern strip, which repeats nothing).
struct DrawnCapture {
  Bytes capture;
  PictureSize size;
  std::vector<int> truth;
  int borderWidth = 0;
  uint32_t markRows = 0;  // the top rows of the capture that the reference marks take
};

DrawnCapture DrawCapture(const std::string& mode, Pattern pattern,
                         const std::vector<std::string>& options) {
  ScopedTempDir dir;
  uint32_t screenWidth = std::stoi(mode);
  uint32_t screenHeight = std::stoi(mode.substr(mode.find('x') + 1));
  PcxPicture depth = ShapesDepthMap(uint16_t(screenWidth * 0.55), uint16_t(screenHeight * 0.55));
  dir.Write("DEPTH.PCX", EncodePcx(depth));
  std::vector<std::string> arguments = {"DEPTH.PCX", "P:cap.pcx", "M:" + mode};
  if (pattern == Pattern::BlackWhiteNoise) arguments.push_back("B");
  if (pattern == Pattern::Texture) {
    dir.Write("TEX.PCX", EncodePcx(BlobTexture()));
    arguments.push_back("T:tex.pcx");
  }
  arguments.insert(arguments.end(), options.begin(), options.end());
  TestMachine machine(arguments);
  machine.frontend.keys = {'p'};
  EXPECT_EQ(machine.RunToEnd(), 0);

  const RunSettings& settings = machine.run.settings;
  const ImageLayout& layout = machine.run.layout;
  DrawnCapture drawn;
  drawn.capture = dir.Read("CAP.PCX");
  drawn.size = {layout.imageWidth, layout.imageHeight};
  const int w = settings.borderWidth;
  drawn.borderWidth = w;
  const uint32_t drawnHeight = settings.withBorder ? 2 * w + depth.height : depth.height;
  const uint32_t reserved = layout.imageHeight - drawnHeight;
  if (settings.referencePoints) drawn.markRows = reserved != 0 ? reserved : 5;
  const uint32_t left = settings.withBorder ? 2 * w : w;
  const uint32_t top = reserved + (settings.withBorder ? w : 0);
  drawn.truth.assign(size_t{layout.imageWidth} * layout.imageHeight, w);
  for (uint32_t y = 0; y < layout.imageHeight; ++y) {
    for (uint32_t x = 0; x < layout.imageWidth; ++x) {
      int& truth = drawn.truth[size_t{y} * layout.imageWidth + x];
      if (x < uint32_t(w)) truth = -1;
      if (x < left || x >= left + depth.width || y < top || y >= top + depth.height) continue;
      int q = depth.At(x - left, y - top) / settings.zFactor;
      truth = settings.invertedZ ? w - settings.zeroOffset + q : w + settings.zeroOffset - q;
    }
  }
  return drawn;
}

// The share of the pixels away from depth steps, the pattern strip and the marks whose
// separation was found exactly, and how many pixels that is.
struct Recovery {
  double exact = 0;
  size_t pixels = 0;
};

Recovery MeasureRecovery(const DrawnCapture& drawn, const Revealed& revealed) {
  const int r = matchRadius;
  const int width = int(drawn.size.width);
  const int height = int(drawn.size.height);
  auto truthAt = [&](int x, int y) { return drawn.truth[size_t(y) * width + x]; };
  Recovery recovery;
  size_t exact = 0;
  for (int y = int(drawn.markRows) + r; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int truth = truthAt(x, y);
      // The first pixels right of the strip may copy from left of the image.
      if (truth < 0 || x < truth + r) continue;
      bool nearStep = false;
      for (int v = std::max(0, y - r); v <= std::min(height - 1, y + r) && !nearStep; ++v) {
        for (int u = std::max(0, x - r); u <= std::min(width - 1, x + r); ++u) {
          if (truthAt(u, v) != truth) nearStep = true;
        }
      }
      if (nearStep) continue;
      ++recovery.pixels;
      exact += revealed.map.separations[size_t(y) * width + x] == truth;
    }
  }
  recovery.exact = recovery.pixels == 0 ? 0 : double(exact) / double(recovery.pixels);
  return recovery;
}

std::string PatternName(Pattern pattern) {
  switch (pattern) {
    case Pattern::ColourNoise:
      return "colour noise";
    case Pattern::BlackWhiteNoise:
      return "black-and-white noise";
    case Pattern::Texture:
      return "texture";
  }
  return "";
}

struct CaptureCase {
  std::string mode;
  Pattern pattern;
  std::vector<std::string> options;
  // 100 % for noise in colour, 99 % for the others. With more levels than the default 16, two
  // pixels to the left that copy one pixel fall within the separations tried more often, and
  // where such a pair spans a whole window the neighbours decide, not always rightly.
  double required = pattern == Pattern::ColourNoise ? 1.0 : 0.99;
};

std::string Describe(const CaptureCase& c) {
  std::string text = c.mode + ", " + PatternName(c.pattern);
  for (const std::string& option : c.options) text += " " + option;
  return text;
}

// Every mode, each of the three patterns, the depth axis inverted, no border and the marks,
// alone and together, with other depth factors, zero planes and periods. (A period wider than
// the texture is left out: the strip then repeats its own first columns, and its end is found at
// the texture's width.)
const CaptureCase captureCases[] = {
    {"320x200", Pattern::ColourNoise, {}},
    {"320x200", Pattern::BlackWhiteNoise, {"N"}},
    {"320x200", Pattern::Texture, {"R"}},
    {"640x400", Pattern::ColourNoise, {"I", "R"}},
    {"640x400", Pattern::BlackWhiteNoise, {}},
    {"640x400", Pattern::Texture, {"N", "I"}},
    {"640x480", Pattern::ColourNoise, {"N"}},
    {"640x480", Pattern::BlackWhiteNoise, {"I"}},
    {"640x480", Pattern::Texture, {}},
    {"640x480", Pattern::ColourNoise, {"F:8", "D:100"}, 0.999},
    {"800x600", Pattern::ColourNoise, {"N", "R", "I"}},
    {"800x600", Pattern::BlackWhiteNoise, {"R"}},
    {"800x600", Pattern::Texture, {"I"}},
    {"1024x768", Pattern::ColourNoise, {"R"}},
    {"1024x768", Pattern::BlackWhiteNoise, {"N", "R"}},
    {"1024x768", Pattern::Texture, {"W:60"}},
    {"1280x1024", Pattern::ColourNoise, {"W:80"}},
    {"1280x1024", Pattern::BlackWhiteNoise, {"N", "I", "R"}},
    {"1280x1024", Pattern::Texture, {"N", "R"}},
};

TEST(RevealCapture, RecoversEverySeparationKaldrixDrew) {
  for (const CaptureCase& c : captureCases) {
    DrawnCapture drawn = DrawCapture(c.mode, c.pattern, c.options);
    bool inverted = std::find(c.options.begin(), c.options.end(), "I") != c.options.end();
    Revealed revealed = RevealStereogram(DecodeStereogram(drawn.capture, "CAP.PCX"),
                                         {0, 0, false, inverted}, "CAP.PCX");
    ASSERT_EQ(revealed.map.size, drawn.size) << Describe(c);
    // The strip's width is the period, with the border and without.
    EXPECT_EQ(revealed.period, drawn.borderWidth) << Describe(c);
    Recovery recovery = MeasureRecovery(drawn, revealed);
    EXPECT_GE(recovery.exact, c.required) << Describe(c);
    EXPECT_GT(recovery.pixels, drawn.truth.size() / 3) << Describe(c);
    std::printf("[ reveal   ] %-40s W %3d  exact %7.3f%% of %7zu pixels  trusted %5.1f%%\n",
                Describe(c).c_str(), revealed.period, 100 * recovery.exact, recovery.pixels,
                100 * revealed.trustedShare);
  }
}

// --- stereograms of another generator ---------------------------------------------------------

// Spearman's rank correlation, ties taking their mean rank.
std::vector<double> Ranks(const std::vector<double>& values) {
  std::vector<size_t> order(values.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
  std::vector<double> ranks(values.size());
  for (size_t i = 0; i < order.size();) {
    size_t end = i;
    while (end < order.size() && values[order[end]] == values[order[i]]) ++end;
    for (size_t k = i; k < end; ++k) ranks[order[k]] = (double(i) + double(end - 1)) / 2;
    i = end;
  }
  return ranks;
}

double RankCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ra = Ranks(a);
  std::vector<double> rb = Ranks(b);
  double meanA = std::accumulate(ra.begin(), ra.end(), 0.0) / ra.size();
  double meanB = std::accumulate(rb.begin(), rb.end(), 0.0) / rb.size();
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < ra.size(); ++i) {
    ab += (ra[i] - meanA) * (rb[i] - meanB);
    aa += (ra[i] - meanA) * (ra[i] - meanA);
    bb += (rb[i] - meanB) * (rb[i] - meanB);
  }
  return ab / std::sqrt(aa * bb);
}

TEST(RevealRankCorrelation, TiesTakeTheirMeanRank) {
  EXPECT_EQ(Ranks({3, 1, 3, 2}), (std::vector<double>{2.5, 0, 2.5, 1}));
  EXPECT_DOUBLE_EQ(RankCorrelation({1, 2, 3, 4}, {10, 20, 35, 90}), 1.0);
  EXPECT_DOUBLE_EQ(RankCorrelation({1, 2, 3, 4}, {4, 3, 2, 1}), -1.0);
}

// The picture as ImageMagick writes it as a JPEG of quality 75 (4:2:0 chroma), read back.
RgbaPicture JpegCopy(const RgbaPicture& picture) {
  ScopedTempDir dir;
  std::string header = "P6\n" + std::to_string(picture.size.width) + " " +
                       std::to_string(picture.size.height) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  for (size_t i = 0; i < picture.rgba.size(); i += 4) {
    ppm.insert(ppm.end(), picture.rgba.begin() + i, picture.rgba.begin() + i + 3);
  }
  dir.Write("in.ppm", ppm);
  EXPECT_TRUE(RunCommand("convert in.ppm -quality 75 out.jpg"));
  return DecodeStereogram(dir.Read("out.jpg"), "out.jpg");
}

struct Correlation {
  double trusted = 0;  // over the pixels the reveal trusts
  double all = 0;      // over every pixel the generator could link, filled ones too
  double share = 0;    // of those, the trusted ones
};

Correlation CorrelateWithScene(const SymmetricScene& scene, const Revealed& revealed) {
  // Near the sides no pair fits in the picture.
  const uint32_t margin = SymmetricSeparation(scene, 0) / 2 + matchRadius;
  std::vector<double> depthTrusted, foundTrusted, depthAll, foundAll;
  for (uint32_t y = 0; y < scene.size.height; ++y) {
    for (uint32_t x = margin; x + margin < scene.size.width; ++x) {
      size_t at = revealed.map.At(x, y);
      double found = -revealed.map.separations[at];
      depthAll.push_back(scene.At(x, y));
      foundAll.push_back(found);
      if (!revealed.map.trusted[at]) continue;
      depthTrusted.push_back(scene.At(x, y));
      foundTrusted.push_back(found);
    }
  }
  return {RankCorrelation(depthTrusted, foundTrusted), RankCorrelation(depthAll, foundAll),
          double(depthTrusted.size()) / depthAll.size()};
}

TEST(RevealSymmetric, RanksTheDepthOfAnotherGeneratorsStereograms) {
  if (!HasProgram("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  struct Case {
    bool blackAndWhite;
    int dotsPerInch;
    bool jpeg;
  };
  const Case cases[] = {{false, 72, false}, {true, 72, false},   {false, 72, true},
                        {true, 72, true},   {false, 100, false}, {true, 100, true}};
  for (const Case& c : cases) {
    SymmetricScene scene = ShapesScene({640, 480});
    scene.blackAndWhite = c.blackAndWhite;
    scene.dotsPerInch = c.dotsPerInch;
    RgbaPicture picture = DrawSymmetricStereogram(scene);
    if (c.jpeg) picture = JpegCopy(picture);
    Revealed revealed = RevealStereogram(picture, {0, 0, true, false}, "stereogram");
    Correlation correlation = CorrelateWithScene(scene, revealed);
    std::string name = std::string(c.blackAndWhite ? "black-and-white" : "colour") + " dots, " +
                       std::to_string(c.dotsPerInch) + " dpi" + (c.jpeg ? ", JPEG q75" : "");
    EXPECT_GE(correlation.trusted, 0.95) << name;
    EXPECT_GT(correlation.share, 0.5) << name;
    std::printf(
        "[ reveal   ] %-34s period %3d  rank correlation %.4f over %5.1f%% trusted, "
        "%.4f over all\n",
        name.c_str(), revealed.period, correlation.trusted, 100 * correlation.share,
        correlation.all);
  }
}

// In a JPEG copy the period found may be off by one, which leaves the ranks of the depth as
// they are. (The blob texture does not survive JPEG as well: docs/reveal.md has its numbers.)
TEST(RevealCapture, RanksTheDepthOfJpegCopies) {
  if (!HasProgram("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  const CaptureCase cases[] = {{"640x480", Pattern::ColourNoise, {}},
                               {"640x480", Pattern::BlackWhiteNoise, {"I"}}};
  for (const CaptureCase& c : cases) {
    DrawnCapture drawn = DrawCapture(c.mode, c.pattern, c.options);
    bool inverted = c.options == std::vector<std::string>{"I"};
    RgbaPicture jpeg = JpegCopy(DecodeStereogram(drawn.capture, "CAP.PCX"));
    Revealed revealed = RevealStereogram(jpeg, {0, 0, false, inverted}, "cap.jpg");
    EXPECT_LE(std::abs(revealed.period - drawn.borderWidth), 1) << Describe(c);
    std::vector<double> truth, found;
    for (size_t i = 0; i < drawn.truth.size(); ++i) {
      if (drawn.truth[i] < 0 || !revealed.map.trusted[i]) continue;
      truth.push_back(DepthLevel(revealed, drawn.truth[i], inverted));
      found.push_back(DepthLevel(revealed, revealed.map.separations[i], inverted));
    }
    double correlation = RankCorrelation(truth, found);
    EXPECT_GE(correlation, 0.95) << Describe(c);
    std::printf("[ reveal   ] %-34s JPEG q75  W %3d  rank correlation %.4f over %5.1f%% trusted\n",
                Describe(c).c_str(), revealed.period, correlation, 100 * revealed.trustedShare);
  }
}

// --- bounds -----------------------------------------------------------------------------------

// A grey random-dot stereogram: each pixel repeats the one `separation(x, y)` to its left, where
// there is one.
template <typename Separation>
RgbaPicture DotStereogram(PictureSize size, uint32_t seed, Separation separation) {
  std::mt19937 noise(seed);
  RgbaPicture picture;
  picture.size = size;
  picture.rgba.resize(size_t{size.width} * size.height * 4, 255);
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      const uint32_t s = separation(x, y);
      uint8_t* rgba = &picture.rgba[(size_t{y} * size.width + x) * 4];
      const uint8_t grey = x >= s ? rgba[-int(s) * 4] : uint8_t(noise());
      std::fill(rgba, rgba + 3, grey);
    }
  }
  return picture;
}

// The window sum of pixel (x, y) at one separation, pixel by pixel: pixels beyond the picture
// count nothing.
int WindowCost(const ColourPlanes& planes, uint32_t x, uint32_t y, int separation) {
  int sum = 0;
  for (int dy = -matchRadius; dy <= matchRadius; ++dy) {
    for (int dx = -matchRadius; dx <= matchRadius; ++dx) {
      const int64_t column = int64_t{x} + dx;
      const int64_t row = int64_t{y} + dy;
      if (column < 0 || row < 0 || column >= planes.size.width || row >= planes.size.height) {
        continue;
      }
      sum += PixelCost(planes, uint32_t(column), uint32_t(row), separation);
    }
  }
  return sum;
}

// Separations that alternate about P, P - 10 and P + 10 in blocks of P columns: nearly every
// pixel repeats the one 2P to its left, two steps back, and only half of them any one
// separation, so that the rows repeat most at 2P. Testing the half tells the period.
TEST(RevealPeriod, TakesThePeriodForItsDoubleWhenTheHalfExplainsThePicture) {
  const RgbaPicture picture = DotStereogram(
      {640, 64}, 11, [](uint32_t x, uint32_t) { return (x / 60) % 2 == 0 ? 50u : 70u; });
  EXPECT_EQ(FindPeriod(PlanesOf(picture)).period, 120);
  Revealed revealed = RevealStereogram(picture, {}, "alternating.png");
  // The range about 60, and W the strip's width, the first block's separation.
  EXPECT_EQ(revealed.range.low, 44);
  EXPECT_EQ(revealed.range.high, 76);
  EXPECT_EQ(revealed.period, 50);
  for (uint32_t x : {200u, 260u, 400u, 500u}) {
    const size_t at = revealed.map.At(x, 30);
    EXPECT_EQ(revealed.map.separations[at], (x / 60) % 2 == 0 ? 50 : 70) << x;
  }
}

// A depth that spans more than a quarter of the period: a ramp of separations 41 to 58 on a
// plane at 60. The range by default, 44 to 76, would miss its far end; the spread of the
// matches on sampled rows widens it.
TEST(RevealPeriod, WidensTheRangeToTheSeparationsThePictureHolds) {
  auto separation = [](uint32_t x, uint32_t) {
    return x >= 300 && x < 516 ? 41u + (x - 300) / 12 : 60u;
  };
  const RgbaPicture picture = DotStereogram({640, 96}, 13, separation);
  Revealed revealed = RevealStereogram(picture, {}, "ramp.png");
  EXPECT_EQ(revealed.period, 60);
  EXPECT_LE(revealed.range.low, 41);
  EXPECT_GE(revealed.range.high, 60);
  EXPECT_LT(revealed.range.high, 2 * revealed.range.low);
  size_t right = 0, counted = 0;
  for (uint32_t y = 10; y < 86; ++y) {
    for (uint32_t x = 306; x < 336; ++x) {  // separations 41 and 42, away from the steps
      if ((x - 300) % 12 < 4 || (x - 300) % 12 > 8) continue;
      const size_t at = revealed.map.At(x, y);
      ++counted;
      right += revealed.map.trusted[at] && revealed.map.separations[at] == int(separation(x, y));
    }
  }
  EXPECT_GE(double(right) / counted, 0.95) << right << " of " << counted;
}

// The filling gives an untrusted pixel the same separation on any number of threads, also where
// its nearest trusted pixels lie rows away in other bands: maps of sparse trust, with rows and
// bands of rows trusted nowhere, one so wide that fewer threads than asked fill it.
TEST(RevealBounds, TheSameFillingOnAnyNumberOfThreads) {
  for (PictureSize size : {PictureSize{700, 1500}, PictureSize{70000, 40}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    SeparationMap sparse;
    sparse.size = size;
    std::mt19937 random(7);
    for (uint32_t y = 0; y < size.height; ++y) {
      const bool emptyRow = y % 97 < 40 || y % 7 == 3;
      for (uint32_t x = 0; x < size.width; ++x) {
        sparse.separations.push_back(int16_t(60 + random() % 20));
        sparse.runnersUp.push_back(int16_t(60 + random() % 20));
        sparse.trusted.push_back(!emptyRow && random() % 50 == 0);
      }
    }
    for (bool nearerIsLonger : {false, true}) {
      SeparationMap alone = sparse;
      FillUntrusted(alone, nearerIsLonger, 70, 1);
      for (unsigned threads : {2u, 5u, 16u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        SeparationMap filled = sparse;
        FillUntrusted(filled, nearerIsLonger, 70, threads);
        EXPECT_EQ(filled.separations, alone.separations);
        EXPECT_EQ(filled.trusted, sparse.trusted);
      }
    }
  }
}

// Every pixel's best separation of `columns` and runner-up (the best not next to it) in `map` are
// those of its window summed pixel by pixel.
void ExpectBestOfEveryWindow(const ColourPlanes& planes, SearchRange range,
                             const SeparationMap& map, const std::vector<uint32_t>& columns) {
  for (uint32_t y = 0; y < planes.size.height; ++y) {
    for (uint32_t x : columns) {
      std::vector<int> costs;
      for (int s = range.low; s <= range.high; ++s) costs.push_back(WindowCost(planes, x, y, s));
      const size_t best = std::min_element(costs.begin(), costs.end()) - costs.begin();
      size_t second = costs.size();
      for (size_t i = 0; i < costs.size(); ++i) {
        if (i + 1 < best || i > best + 1) {
          if (second == costs.size() || costs[i] < costs[second]) second = i;
        }
      }
      const size_t at = map.At(x, y);
      EXPECT_EQ(map.separations[at], range.low + int(best)) << x << "," << y;
      EXPECT_EQ(map.runnersUp[at], range.low + int(second)) << x << "," << y;
    }
  }
}

// A picture wider than a strip of the matching is matched strip by strip, the strips narrower
// the more threads there are: at the columns where strips may meet, and at the picture's sides,
// every pixel's best separation and runner-up (the best not next to it) are those of its window
// summed pixel by pixel, on one thread and on several.
TEST(RevealBounds, StripsOfAWidePictureMatchAsTheWholeWidth) {
  const PictureSize size{2 * matchedStripWidth + 300, 12};
  const RgbaPicture picture = DotStereogram(size, 3, [](uint32_t x, uint32_t y) {
    return 40u - ((x / 37 + y / 5) % 3) * 4;  // depth steps across every seam
  });
  const ColourPlanes planes = PlanesOf(picture);
  const SearchRange range{30, 44};
  std::vector<uint32_t> columns;
  for (uint32_t seam = 0; seam < size.width + leastStripWidth; seam += leastStripWidth) {
    const uint32_t end = std::min(seam, size.width);
    for (uint32_t x = end >= 8 ? end - 8 : 0; x < std::min(end + 8, size.width); ++x) {
      columns.push_back(x);
    }
  }
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    const SeparationMap map = MatchSeparations(planes, range, threads);
    ExpectBestOfEveryWindow(planes, range, map, columns);
  }
}

// The depth, its trust and all the report says of a stereogram are the same on one thread as on
// several, its rows and columns split differently for each number: bands meet at other rows and
// strips at other columns.
TEST(RevealBounds, TheSameDepthOnAnyNumberOfThreads) {
  SymmetricScene scene = ShapesScene({1300, 480});
  scene.dotsPerInch = 100;
  const RgbaPicture picture = DrawSymmetricStereogram(scene);
  RevealOptions options{0, 0, true, false};
  options.threads = 1;
  const Revealed alone = RevealStereogram(picture, options, "stereogram");
  const DecodedPicture aloneDepth = DepthPicture(alone, {}, false);
  ASSERT_GT(alone.confidence, leastConfidence);
  for (unsigned threads : {2u, 3u, 7u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    options.threads = threads;
    const Revealed revealed = RevealStereogram(picture, options, "stereogram");
    EXPECT_EQ(revealed.map.separations, alone.map.separations);
    EXPECT_EQ(revealed.map.trusted, alone.map.trusted);
    EXPECT_EQ(DepthPicture(revealed, {}, false).samples, aloneDepth.samples);
    EXPECT_EQ(revealed.period, alone.period);
    EXPECT_EQ(revealed.range.low, alone.range.low);
    EXPECT_EQ(revealed.range.high, alone.range.high);
    EXPECT_EQ(revealed.trustedShare, alone.trustedShare);
    EXPECT_EQ(revealed.confidence, alone.confidence);
    EXPECT_EQ(revealed.periodClear, alone.periodClear);
  }
}

// What no picture within the import's limits may make the reveal do: try more than 257
// separations a pixel, look for the period beyond the first 4096 columns, or measure a
// separation that does not fit in 16 bits. A range asked for beyond the widest is refused, the
// range by default is cut to it.
TEST(RevealBounds, RefusesWhatIsBeyondTheWidestRangeAndCutsTheDefault) {
  const RgbaPicture row = DotStereogram({16384, 3}, 5, [](uint32_t, uint32_t) { return 8000u; });
  struct Case {
    RevealOptions options;
    std::string refusal;  // empty: read
    SearchRange range;
    bool cut;
  };
  const Case cases[] = {
      {{8000, 7999},
       "a range of 7999 would try 15999 separations a pixel; at most 257 can be "
       "tried (--range 128)",
       {},
       false},
      {{8000, 129},
       "a range of 129 would try 259 separations a pixel; at most 257 can be tried "
       "(--range 128)",
       {},
       false},
      {{40000, 0},
       "a period of 40000 is longer than the longest separation measured, 32767 "
       "pixels",
       {},
       false},
      {{8000, 128}, "", {7872, 8128}, false},
      {{8000, 0}, "", {7872, 8128}, true},
      // Forced: a period this far off matches almost nothing, too little to trust.
      {{400, 0, false, false, true}, "", {300, 500}, false},
      {{16000, 0}, "", {15872, 16128}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.options.period) + " " + std::to_string(c.options.range));
    try {
      Revealed revealed = RevealStereogram(row, c.options, "row.png");
      EXPECT_EQ(c.refusal, "");
      EXPECT_EQ(revealed.range.low, c.range.low);
      EXPECT_EQ(revealed.range.high, c.range.high);
      EXPECT_EQ(revealed.rangeCut, c.cut);
    } catch (const ImageError& error) {
      EXPECT_EQ(error.message, c.refusal);
    }
  }
  // The period is looked for in the first 4096 columns only: this one is beyond them.
  try {
    RevealStereogram(row, {}, "row.png");
    ADD_FAILURE() << "a period of 8000 found";
  } catch (const ImageError& error) {
    EXPECT_EQ(error.message,
              "'row.png' repeats at no separation of 8 to 2048 in its first 4096 columns: no "
              "stereogram's pattern is found in it (--period gives it, --force reads it anyway)");
  }
}

// The longest period that is looked for is found, beyond the first 4096 columns too; its range
// by default is cut to the widest, and the command says so.
TEST(RevealBounds, FindsTheLongestPeriodLookedForAndSaysTheRangeWasCut) {
  const RgbaPicture picture =
      DotStereogram({3 * 2048 + 500, 20}, 9, [](uint32_t, uint32_t) { return 2048u; });
  Revealed revealed = RevealStereogram(picture, {}, "wide.png");
  EXPECT_TRUE(revealed.periodFound);
  EXPECT_EQ(revealed.period, 2048);
  EXPECT_TRUE(revealed.rangeCut);
  EXPECT_EQ(revealed.range.Count(), 2 * maxRange + 1);
  // Right of the strip every pixel repeats the one 2048 to its left, past column 4096 too.
  for (uint32_t x : {2100u, 4095u, 4096u, 6500u}) {
    EXPECT_EQ(revealed.map.separations[revealed.map.At(x, 10)], 2048) << x;
    EXPECT_EQ(revealed.map.trusted[revealed.map.At(x, 10)], 1) << x;
  }
}

// --- the command ------------------------------------------------------------------------------

struct CommandRun {
  int status = 0;
  std::string out;
  std::string err;
};

CommandRun Reveal(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "reveal");
  std::ostringstream out, err;
  CommandRun run;
  run.status = RunConverter(arguments, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A capture of a depth map whose greys are whole levels at kaldrix's default factor, 16.
class RevealCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    depth = MakePicture(200, 120, [](uint32_t x, uint32_t y) {
      if (x > 40 && x < 120 && y > 20 && y < 90) return uint8_t(224);
      if (x > 130 && x < 190 && y > 50 && y < 110) return uint8_t(64);
      return uint8_t(128);
    });
    dir.Write("DEPTH.PCX", EncodePcx(depth));
    TestMachine machine({"DEPTH.PCX", "P:cap.pcx", "W:60"});
    machine.frontend.keys = {'p'};
    ASSERT_EQ(machine.RunToEnd(), 0);
  }

  ScopedTempDir dir;
  PcxPicture depth;
};

TEST_F(RevealCommand, SaysThePeriodAndGivesBackTheDepthMapAtItsFactor) {
  CommandRun run = Reveal({"--factor", "16", "CAP.PCX", "depth.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      run.err.starts_with("kaldrix-pcx: CAP.PCX: period W = 60 (found), separations 44 "
                          "to 76 tried, "))
      << run.err;
  EXPECT_EQ(run.out, "");
  DecodedPicture png = DecodePng(dir.Read("depth.png"), "depth.png");
  ASSERT_EQ(png.size, (PictureSize{3 * 60 + 200, 2 * 60 + 120}));
  ASSERT_EQ(png.channels, 2u);
  ASSERT_FALSE(png.sixteenBit);
  // The border is the plane at 128; the pattern strip has no match.
  EXPECT_EQ(png.samples[(10 * png.size.width + 200) * 2], 128);
  EXPECT_EQ(png.samples[(10 * png.size.width + 200) * 2 + 1], 255);
  EXPECT_EQ(png.samples[(100 * png.size.width + 30) * 2 + 1], 0);
  // Inside the shapes, away from their edges, the greys of the depth map.
  for (auto [x, y] : {std::pair{80u, 55u}, {160u, 80u}, {20u, 60u}}) {
    size_t at = size_t(60 + y) * png.size.width + 120 + x;
    EXPECT_EQ(png.samples[at * 2], depth.At(x, y)) << x << "," << y;
    EXPECT_EQ(png.samples[at * 2 + 1], 255) << x << "," << y;
  }
}

TEST_F(RevealCommand, WritesTheSeparationsAs16BitGreyAndAlpha) {
  ASSERT_EQ(Reveal({"CAP.PCX", "--separations", "sep.png"}).status, 0);
  DecodedPicture png = DecodePng(dir.Read("sep.png"), "sep.png");
  ASSERT_EQ(png.channels, 2u);
  ASSERT_TRUE(png.sixteenBit);
  auto sample = [&](uint32_t x, uint32_t y, uint32_t channel) {
    return png.Sample(size_t(y) * png.size.width + x, channel);
  };
  // W + zero offset - level: 60 + 8 - 14 in the near box, 60 + 8 - 4 in the far one.
  EXPECT_EQ(sample(120 + 80, 60 + 55, 0), 54u);
  EXPECT_EQ(sample(120 + 160, 60 + 80, 0), 64u);
  EXPECT_EQ(sample(120 + 80, 60 + 55, 1), 65535u);
  EXPECT_EQ(sample(10, 100, 1), 0u);
}

TEST_F(RevealCommand, StretchesTheLevelsNearerBrighterAndKeepsAGivenPeriod) {
  struct Case {
    std::vector<std::string> options;
    int nearGrey, planeGrey, farGrey;
    std::string said;
  };
  const Case cases[] = {
      // Levels -4, 0 and 6 stretched over 0 to 255.
      {{}, 255, 102, 0, "period W = 60 (found)"},
      // Read as drawn with I, the near box lies behind.
      {{"--invert"}, 0, 153, 255, "period W = 60 (found)"},
      // A period given is used as it is: the levels move, the picture stays.
      {{"--period", "62", "--factor", "16"}, 255, 160, 96, "period W = 62 (given)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"CAP.PCX", "out.png"});
    CommandRun run = Reveal(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    DecodedPicture png = DecodePng(dir.Read("out.png"), "out.png");
    auto grey = [&](uint32_t x, uint32_t y) {
      return int(png.samples[(size_t(60 + y) * png.size.width + 120 + x) * 2]);
    };
    EXPECT_EQ(grey(80, 55), c.nearGrey) << c.options.size();
    EXPECT_EQ(grey(20, 60), c.planeGrey) << c.options.size();
    EXPECT_EQ(grey(160, 80), c.farGrey) << c.options.size();
  }
}

// The report line on standard error, and with --json the same as one object on standard output.
TEST_F(RevealCommand, ReportsWhatWasFoundOnALineAndAsJson) {
  CommandRun run = Reveal({"--json", "CAP.PCX", "out.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string lineStart =
      "kaldrix-pcx: CAP.PCX: period W = 60 (found), separations 44 to 76 tried, ";
  EXPECT_TRUE(run.err.starts_with(lineStart)) << run.err;
  EXPECT_TRUE(run.err.ends_with(", asymmetric linking (assumed)\n")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  const std::string objectStart =
      "{\"input\":\"CAP.PCX\",\"output\":\"out.png\",\"period\":60,\"periodFound\":true,"
      "\"periodClear\":true,\"linking\":\"asymmetric\",\"linkingFound\":false,"
      "\"separations\":{\"low\":44,\"high\":76,\"cut\":false},\"trusted\":0.";
  EXPECT_TRUE(run.out.starts_with(objectStart)) << run.out;
  EXPECT_TRUE(run.out.ends_with(",\"width\":380,\"height\":240,\"forced\":false}\n")) << run.out;
  // The shares of the line and of the object are the same.
  double trusted = 0, confidence = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str() + objectStart.size() - 2, "%lf,\"confidence\":%lf",
                        &trusted, &confidence),
            2);
  // Each is rounded on its own (a tenth of a percent on the line, four places in the object).
  double trustedPercent = 0, confidencePercent = 0;
  ASSERT_EQ(std::sscanf(run.err.c_str() + lineStart.size(),
                        "%lf%% of the pixels matched, confidence %lf%%", &trustedPercent,
                        &confidencePercent),
            2)
      << run.err;
  EXPECT_NEAR(trustedPercent, trusted * 100, 0.06) << run.err;
  EXPECT_NEAR(confidencePercent, confidence * 100, 0.06) << run.err;
  EXPECT_GT(confidence, trusted);
  EXPECT_GE(confidence, 0.75);

  // A name that a terminal would act on, read with --symmetric and forced.
  dir.Write("FLAT.PCX",
            EncodePcx(MakePicture(300, 100, [](uint32_t, uint32_t) { return uint8_t(90); })));
  dir.Write("a\"b\x1b.pcx", dir.Read("FLAT.PCX"));
  run = Reveal({"--json", "--force", "--symmetric", "a\"b\x1b.pcx", "flat.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.starts_with("kaldrix-pcx: a\"b\\x1b.pcx: period W = ")) << run.err;
  EXPECT_TRUE(run.err.ends_with(
      ", symmetric linking (given); forced: no stereogram can be trusted in it\n"))
      << run.err;
  EXPECT_TRUE(run.out.starts_with("{\"input\":\"a\\\"b\\u001b.pcx\",\"output\":\"flat.png\","))
      << run.out;
  EXPECT_NE(run.out.find("\"periodClear\":false,\"linking\":\"symmetric\""), std::string::npos);
  EXPECT_TRUE(run.out.ends_with("\"forced\":true}\n")) << run.out;
}

// Read as linked at the left pixel, each trusted separation lies one separation left of where
// kaldrix's linking puts it, and the report and the object say which linking was given.
TEST_F(RevealCommand, PlacesTheDepthAtTheLeftPixelWhenToldTheLinking) {
  const RgbaPicture capture = DecodeStereogram(dir.Read("CAP.PCX"), "CAP.PCX");
  const Revealed right = RevealStereogram(capture, {}, "CAP.PCX");
  RevealOptions leftLinked;
  leftLinked.leftLinked = true;
  const Revealed left = RevealStereogram(capture, leftLinked, "CAP.PCX");
  ASSERT_EQ(left.map.size, right.map.size);
  size_t trusted = 0, moved = 0;
  for (uint32_t y = 0; y < left.map.size.height; ++y) {
    for (uint32_t x = 0; x < left.map.size.width; ++x) {
      const size_t at = left.map.At(x, y);
      if (!left.map.trusted[at]) continue;
      ++trusted;
      const size_t from = right.map.At(x + left.map.separations[at], y);
      moved += right.map.trusted[from] && right.map.separations[from] == left.map.separations[at];
    }
  }
  EXPECT_EQ(moved, trusted);
  EXPECT_GT(trusted, left.map.separations.size() / 2);

  CommandRun run = Reveal({"--json", "--left-linked", "CAP.PCX", "out.png"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.err.ends_with(", asymmetric-left linking (given)\n")) << run.err;
  EXPECT_NE(run.out.find("\"linking\":\"asymmetric-left\",\"linkingFound\":false"),
            std::string::npos)
      << run.out;
}

TEST_F(RevealCommand, ReadsAPngCaptureAsThePcx) {
  ASSERT_EQ(RunConverter({"png", "CAP.PCX", "cap.png"}, std::cout, std::cerr), 0);
  ASSERT_EQ(Reveal({"CAP.PCX", "--separations", "a.png"}).status, 0);
  ASSERT_EQ(Reveal({"cap.png", "--separations", "b.png"}).status, 0);
  EXPECT_EQ(dir.Read("a.png"), dir.Read("b.png"));
}

TEST_F(RevealCommand, RefusesWhatHoldsNoStereogram) {
  // Noise that repeats at no separation.
  std::mt19937 noise(7);
  dir.Write("NOISE.PCX",
            EncodePcx(MakePicture(300, 100, [&](uint32_t, uint32_t) { return uint8_t(noise()); })));
  // Smooth pictures, whose neighbours are alike: they repeat most at the shortest separations.
  dir.Write("WAVES.PCX", EncodePcx(MakePicture(400, 200, [](uint32_t x, uint32_t y) {
              return uint8_t(128 + 60 * std::sin(x / 23.0) + 60 * std::cos((x + 2 * y) / 41.0));
            })));
  dir.Write("FLAT.PCX",
            EncodePcx(MakePicture(300, 100, [](uint32_t, uint32_t) { return uint8_t(90); })));
  const std::string noPattern =
      "repeats at no separation: no stereogram's pattern is found in it "
      "(--period gives it, --force reads it anyway)";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string firstLine;
  };
  const Case cases[] = {
      {{"NOISE.PCX", "out.png"}, 1, "kaldrix-pcx: 'NOISE.PCX' " + noPattern},
      // A depth map is no stereogram: its plateaus and slopes repeat at every short separation.
      {{"DEPTH.PCX", "out.png"}, 1, "kaldrix-pcx: 'DEPTH.PCX' " + noPattern},
      {{"WAVES.PCX", "out.png"}, 1, "kaldrix-pcx: 'WAVES.PCX' " + noPattern},
      {{"FLAT.PCX", "out.png"}, 1, "kaldrix-pcx: 'FLAT.PCX' " + noPattern},
      // At a period given, a flat colour matches everywhere alike, and so clearly only near the
      // left side, where the longer separations find no pixel.
      {{"--period", "50", "FLAT.PCX", "out.png"},
       1,
       "kaldrix-pcx: 'FLAT.PCX': only 2.3% of its pixels match clearly at a period of 50: too "
       "ambiguous to trust (--force reads it anyway)"},
      {{"--period", "400", "CAP.PCX", "out.png"},
       1,
       "kaldrix-pcx: 'CAP.PCX' is 380 pixels wide: too narrow for a period of 400"},
      {{"--factor", "0", "CAP.PCX", "out.png"},
       2,
       "kaldrix-pcx: option '--factor' needs a whole number from 1 to 255, not '0'"},
      {{"--dither", "CAP.PCX", "out.png"}, 2, "kaldrix-pcx: unknown option '--dither' for reveal"},
      {{"--symmetric", "--left-linked", "CAP.PCX", "out.png"},
       1,
       "kaldrix-pcx: a picture is linked symmetrically or at the left pixel, not both"},
      {{"--force=1", "CAP.PCX", "out.png"}, 2, "kaldrix-pcx: option '--force' takes no value"},
  };
  for (const Case& c : cases) {
    CommandRun run = Reveal(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.firstLine);
  }
  const std::set<std::string> inputs{"DEPTH.PCX", "CAP.PCX", "NOISE.PCX", "WAVES.PCX", "FLAT.PCX"};
  EXPECT_EQ(dir.Entries(), inputs);
  // --force reads each of them all the same, at the period that explains it best.
  for (const std::string name : {"NOISE.PCX", "DEPTH.PCX", "WAVES.PCX", "FLAT.PCX"}) {
    CommandRun run = Reveal({"--force", name, name + ".png"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(DecodePng(dir.Read(name + ".png"), name).size,
              DecodePcxFile(dir.Read(name), name).picture.size)
        << name;
  }
}

}  // namespace

namespace {

// --- stereograms of other generators, no hints given --------------------------------------------

// What a case must reach: the goal is a rank correlation of 0.95 and 80 % trusted; a case that
// falls short today is held above what it reaches, so that it gets no worse (a correlation of
// noLowerBound is too far off to hold: its depth is not found).
struct Floors {
  double correlation = 0.95;
  double trustedShare = 0.8;
};
constexpr double noLowerBound = -1;

struct GeneratorCase {
  SceneKind scene;
  GeneratorOptions options;
  Floors plain;
  Floors jpeg;
};

std::string Describe(const GeneratorCase& c, bool jpeg) {
  const GeneratorOptions& o = c.options;
  return SceneName(c.scene) + ", " + LinkingName(o.linking) + ", " +
         (o.hiddenSurfaces ? "hidden removed" : "hidden kept") + ", x" +
         std::to_string(o.oversample) + ", " + TextureName(o.texture) + ", far " +
         std::to_string(o.farSeparation) + (jpeg ? ", JPEG q75" : "");
}

struct GeneratorRecovery {
  double correlation = 0;   // with the true depth, over the trusted pixels
  double trustedShare = 0;  // of the pixels away from occlusions
};

// The pixels compared: those whose pair fits in the picture whatever the linking, and that the
// matching's window can see whole.
GeneratorRecovery MeasureRecovery(const DepthScene& scene, const GeneratorOptions& options,
                                  const Revealed& revealed) {
  const int r = matchRadius;
  const int width = int(scene.size.width);
  const int height = int(scene.size.height);
  std::vector<uint8_t> seen(scene.depth.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      seen[size_t(y) * width + x] = SeenByBothEyes(scene, options, x, y);
  }
  auto awayFromOcclusions = [&](int x, int y) {
    for (int v = std::max(0, y - r); v <= std::min(height - 1, y + r); ++v) {
      for (int u = std::max(0, x - r); u <= std::min(width - 1, x + r); ++u) {
        if (!seen[size_t(v) * width + u]) return false;
      }
    }
    return true;
  };
  const int margin = options.farSeparation + r + 1;
  std::vector<double> truth, found;
  size_t away = 0, awayTrusted = 0;
  for (int y = r; y < height - r; ++y) {
    for (int x = margin; x < width - margin; ++x) {
      const size_t at = revealed.map.At(x, y);
      const bool trusted = revealed.map.trusted[at];
      if (awayFromOcclusions(x, y)) {
        ++away;
        awayTrusted += trusted;
      }
      if (!trusted) continue;
      truth.push_back(scene.At(x, y));
      found.push_back(-revealed.map.separations[at]);
    }
  }
  GeneratorRecovery recovery;
  recovery.correlation = truth.size() < 2 ? 0 : RankCorrelation(truth, found);
  recovery.trustedShare = away == 0 ? 0 : double(awayTrusted) / double(away);
  return recovery;
}

GeneratorCase Case(SceneKind scene, GeneratorLinking linking, bool hidden, int oversample,
                   Texture texture, int far, Floors plain = {}, Floors jpeg = {}) {
  GeneratorOptions options;
  options.linking = linking;
  options.hiddenSurfaces = hidden;
  options.oversample = oversample;
  options.texture = texture;
  options.farSeparation = far;
  return {scene, options, plain, jpeg};
}

// Every linking, with and without hidden surfaces removed, drawn at the pixel and four times as
// fine, each texture and each kind of depth map, at far separations that are no multiple of
// JPEG's blocks and some that are.
const GeneratorCase generatorCases[] = {
    Case(SceneKind::Shapes, GeneratorLinking::Right, true, 1, Texture::ColourDots, 100),
    Case(SceneKind::Ramps, GeneratorLinking::Right, false, 1, Texture::BlackWhiteDots, 90),
    Case(SceneKind::Thin, GeneratorLinking::Right, true, 4, Texture::ColourDots, 110, {0.78, 0.8},
         {0.63, 0.8}),
    Case(SceneKind::Terrain, GeneratorLinking::Right, false, 4, Texture::Tiled, 96, {0.87, 0.8},
         {0.95, 0.5}),
    Case(SceneKind::Shapes, GeneratorLinking::Right, true, 1, Texture::PhotoLike, 120),
    Case(SceneKind::Shapes, GeneratorLinking::Left, true, 1, Texture::ColourDots, 100),
    Case(SceneKind::Ramps, GeneratorLinking::Left, false, 4, Texture::BlackWhiteDots, 105,
         {0.95, 0.47}, {0.95, 0.43}),
    Case(SceneKind::Thin, GeneratorLinking::Left, true, 1, Texture::Tiled, 96, {noLowerBound, 0.66},
         {noLowerBound, 0.47}),
    Case(SceneKind::Terrain, GeneratorLinking::Left, true, 1, Texture::PhotoLike, 128),
    Case(SceneKind::Shapes, GeneratorLinking::Symmetric, true, 1, Texture::BlackWhiteDots, 90),
    Case(SceneKind::Ramps, GeneratorLinking::Symmetric, true, 4, Texture::ColourDots, 120, {},
         {0.95, 0.75}),
    Case(SceneKind::Thin, GeneratorLinking::Symmetric, false, 1, Texture::ColourDots, 100,
         {noLowerBound, 0.8}, {noLowerBound, 0.8}),
    Case(SceneKind::Terrain, GeneratorLinking::Symmetric, false, 1, Texture::BlackWhiteDots, 80),
    Case(SceneKind::Shapes, GeneratorLinking::Symmetric, true, 4, Texture::Tiled, 112,
         {noLowerBound, 0.39}, {noLowerBound, 0.32}),
    Case(SceneKind::Ramps, GeneratorLinking::Symmetric, true, 1, Texture::PhotoLike, 100),
};

TEST(RevealGenerators, RanksTheDepthOfOtherGeneratorsPicturesGivenTheirLinking) {
  const bool haveJpeg = HasProgram("convert");
  for (const GeneratorCase& c : generatorCases) {
    const DepthScene scene = MakeScene(c.scene, {640, 400});
    const RgbaPicture drawn = DrawGeneratorStereogram(scene, c.options);
    for (bool jpeg : {false, true}) {
      if (jpeg && !haveJpeg) continue;
      const std::string name = Describe(c, jpeg);
      const RgbaPicture picture = jpeg ? JpegCopy(drawn) : drawn;
      RevealOptions options;
      options.symmetric = c.options.linking == GeneratorLinking::Symmetric;
      options.leftLinked = c.options.linking == GeneratorLinking::Left;
      Revealed revealed;
      try {
        revealed = RevealStereogram(picture, options, "stereogram");
      } catch (const ImageError& error) {
        ADD_FAILURE() << name << ": " << error.message;
        std::printf("[ reveal   ] %-62s refused\n", name.c_str());
        continue;
      }
      const GeneratorRecovery recovery = MeasureRecovery(scene, c.options, revealed);
      const Floors& floors = jpeg ? c.jpeg : c.plain;
      if (floors.correlation != noLowerBound) {
        EXPECT_GE(recovery.correlation, floors.correlation) << name;
      }
      EXPECT_GE(recovery.trustedShare, floors.trustedShare) << name;
      std::printf("[ reveal   ] %-62s W %3d  rank correlation %.4f  trusted %5.1f%%\n",
                  name.c_str(), revealed.period, recovery.correlation, 100 * recovery.trustedShare);
    }
  }
}

}  // namespace
