#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "image/image_error.h"
#include "text/bidi_runs.h"
#include "text/font_lookup.h"
#include "text/text_depth.h"
#include "text/text_layout.h"

namespace {

// Debian's fonts-dejavu-core, which the set-up installs.
const std::string boldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

#define REQUIRE_DEJAVU()                      \
  if (!std::filesystem::exists(boldFile))     \
  GTEST_SKIP() << boldFile << " is missing: " \
               << "install fonts-dejavu-core"

FontFile Bold() {
  return {boldFile, 0, "DejaVu Sans Bold"};
}

// Where the ink is (at least half covered) and where the picture stands at a level.
struct Mask {
  PictureSize size;
  std::vector<bool> on;
  bool At(uint32_t x, uint32_t y) const { return on[size_t(y) * size.width + x]; }
  size_t Count() const { return size_t(std::count(on.begin(), on.end(), true)); }
};

Mask InkMask(const std::vector<uint8_t>& ink, PictureSize size) {
  Mask mask{size, std::vector<bool>(ink.size())};
  for (size_t i = 0; i < ink.size(); ++i) mask.on[i] = ink[i] >= 128;
  return mask;
}

Mask LevelMask(const DecodedPicture& picture, uint8_t level) {
  Mask mask{picture.size, std::vector<bool>(picture.samples.size())};
  for (size_t i = 0; i < picture.samples.size(); ++i) mask.on[i] = picture.samples[i] == level;
  return mask;
}

struct Box {
  uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;  // inclusive
  bool empty() const { return left == UINT32_MAX; }
};

Box BoxOf(const Mask& mask, uint32_t fromRow = 0, uint32_t toRow = UINT32_MAX) {
  Box box;
  for (uint32_t y = fromRow; y < std::min(toRow, mask.size.height); ++y) {
    for (uint32_t x = 0; x < mask.size.width; ++x) {
      if (!mask.At(x, y)) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

std::string ErrorOf(const std::vector<std::string>& lines, const std::string& font,
                    PictureSize size = {340, 280}) {
  try {
    MakeTextDepth({lines, font, size});
  } catch (const ImageError& error) {
    return error.message;
  }
  return "";
}

TEST(TextLinesTest, SplitsAtNewlinesAndEscapes) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"HELLO"}, {"HELLO"}},
      {{"HAPPY\\nBIRTHDAY"}, {"HAPPY", "BIRTHDAY"}},
      {{"HAPPY\nBIRTHDAY"}, {"HAPPY", "BIRTHDAY"}},
      {{"HAPPY", "BIRTHDAY"}, {"HAPPY", "BIRTHDAY"}},
      {{"A\\n\\nB"}, {"A", "", "B"}},
      {{"C:\\\\new"}, {"C:\\new"}},
      {{"a\\b"}, {"a\\b"}},
      {{"end\\"}, {"end\\"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTextLines(c.arguments), c.lines) << c.arguments[0];
}

// The bevel against the distance to the nearest inked pixel found by looking at every one.
TEST(TextDepthTest, RaisesInkByItsEuclideanDistance) {
  const PictureSize size{67, 43};
  std::mt19937 random(7);
  std::vector<uint8_t> ink(size_t(size.width) * size.height, 0);
  for (int n = 0; n < 25; ++n) ink[random() % ink.size()] = uint8_t(128 + random() % 128);
  for (int n = 0; n < 40; ++n) ink[random() % ink.size()] = uint8_t(random() % 128);  // too light
  for (uint32_t bevel : {0u, 1u, 6u, 30u}) {
    DecodedPicture picture = RaiseInk(ink, size, bevel, 200);
    ASSERT_EQ(picture.size, size);
    ASSERT_EQ(picture.channels, 1u);
    ASSERT_FALSE(picture.sixteenBit);
    for (uint32_t y = 0; y < size.height; ++y) {
      for (uint32_t x = 0; x < size.width; ++x) {
        double nearest = HUGE_VAL;
        for (size_t i = 0; i < ink.size(); ++i) {
          if (ink[i] < 128) continue;
          double dx = double(i % size.width) - x, dy = double(i / size.width) - y;
          nearest = std::min(nearest, std::sqrt(dx * dx + dy * dy));
        }
        double expected = 200 * std::max(0.0, 1 - nearest / (bevel + 1));
        ASSERT_NEAR(picture.samples[size_t(y) * size.width + x], expected, 0.5 + 1e-6)
            << "bevel " << bevel << " at " << x << "," << y;
      }
    }
  }
}

TEST(TextDepthTest, EveryInkedPixelStandsAtTheLetterLevelAndNothingIsCut) {
  REQUIRE_DEJAVU();
  struct Case {
    std::vector<std::string> lines;
    PictureSize size;
    uint32_t bevel;
  };
  const Case cases[] = {
      {{"HELLO"}, {340, 280}, defaultBevel},
      {{"HAPPY", "BIRTHDAY"}, {540, 280}, 3},
      {{"Quartz jumpy fog"}, {980, 824}, 10},
      {{"W"}, {64, 300}, 0},
  };
  for (const Case& c : cases) {
    TextDepth depth = MakeTextDepth({c.lines, boldFile, c.size, c.bevel});
    Mask ink = InkMask(DrawInk(depth.layout), c.size);
    Mask top = LevelMask(depth.picture, defaultLetterLevel);
    ASSERT_GT(ink.Count(), 100u) << c.lines[0];
    for (size_t i = 0; i < ink.on.size(); ++i) {
      ASSERT_EQ(ink.on[i], top.on[i]) << c.lines[0] << " at pixel " << i;
    }
    // The margin keeps the bevel's foot inside: the whole frame is background.
    uint32_t margin = TextMargin(c.size, c.bevel);
    Box box = BoxOf(ink);
    EXPECT_GE(box.left, margin - 1) << c.lines[0];
    EXPECT_GE(box.top, margin - 1) << c.lines[0];
    EXPECT_LE(box.right, c.size.width - margin) << c.lines[0];
    EXPECT_LE(box.bottom, c.size.height - margin) << c.lines[0];
    Mask background = LevelMask(depth.picture, backgroundLevel);
    for (uint32_t x = 0; x < c.size.width; ++x) {
      EXPECT_TRUE(background.At(x, 0) && background.At(x, c.size.height - 1)) << c.lines[0];
    }
    // Centred, and as large as the room allows on one side or the other (whole pixels to
    // the em, so within an em's pixel of it).
    EXPECT_NEAR(double(box.left), double(c.size.width - 1 - box.right), 1.5) << c.lines[0];
    EXPECT_NEAR(double(box.top), double(c.size.height - 1 - box.bottom), 1.5) << c.lines[0];
    double widthShare = double(box.right - box.left + 1) / (c.size.width - 2 * margin);
    double heightShare = double(box.bottom - box.top + 1) / (c.size.height - 2 * margin);
    EXPECT_GT(std::max(widthShare, heightShare), 0.96) << c.lines[0];
  }
}

TEST(TextDepthTest, ALineTooWideIsMadeSmallerAndTheOthersKeepTheirSize) {
  REQUIRE_DEJAVU();
  const PictureSize size{540, 280};
  TextDepth depth = MakeTextDepth({{"HI", "HI THERE, A LONGER LINE"}, boldFile, size});
  const TextLayout& layout = depth.layout;
  ASSERT_EQ(layout.lines.size(), 2u);
  EXPECT_LT(layout.lines[1].emPixels * 2, layout.lines[0].emPixels);
  // The long line runs from margin to margin, whole: its first and last letters are there.
  Mask ink = InkMask(DrawInk(layout), size);
  uint32_t split = uint32_t((layout.lines[0].baselineY + layout.lines[1].baselineY) / 2);
  Box first = BoxOf(ink, 0, split), second = BoxOf(ink, split);
  uint32_t margin = TextMargin(size, defaultBevel);
  EXPECT_GE(second.left, margin - 1);
  EXPECT_LE(second.right, size.width - margin);
  // Whole pixels to the em: one pixel less than the size that would fill the room.
  uint32_t em = layout.lines[1].emPixels;
  EXPECT_GE(second.right - second.left + 1, (size.width - 2 * margin) * em / (em + 1) - 1);
  EXPECT_LT(first.bottom, second.top);
  EXPECT_LT(first.right - first.left, second.right - second.left);
  // The same long line alone is set at the same size: its width, not the other line, decides.
  TextDepth alone = MakeTextDepth({{"HI THERE, A LONGER LINE"}, boldFile, size});
  EXPECT_EQ(alone.layout.lines[0].emPixels, layout.lines[1].emPixels);
}

TEST(TextDepthTest, LinesStackTopToBottomAtOneSize) {
  REQUIRE_DEJAVU();
  const PictureSize size{600, 400};
  TextLayout layout =
      LayOutText({"ONE", "TWO", "", "SIX"}, Bold(), size, TextMargin(size, defaultBevel));
  ASSERT_EQ(layout.lines.size(), 4u);
  EXPECT_EQ(layout.lines[0].emPixels, layout.lines[1].emPixels);
  EXPECT_EQ(layout.lines[0].emPixels, layout.lines[3].emPixels);
  EXPECT_EQ(layout.lines[2].emPixels, 0u);  // an empty line keeps its room and has no ink
  for (size_t i = 1; i < layout.lines.size(); ++i) {
    EXPECT_GT(layout.lines[i].baselineY, layout.lines[i - 1].baselineY);
  }
  // The empty line leaves the gap of a line: twice the pitch between TWO and SIX.
  double pitch = layout.lines[1].baselineY - layout.lines[0].baselineY;
  EXPECT_NEAR(layout.lines[3].baselineY - layout.lines[1].baselineY, 2 * pitch, 1e-6);
}

// hb-shape (Debian's libharfbuzz-bin) on the same font and text: glyph by glyph, in font units.
std::string HbShape(const std::string& text) {
  std::string command =
      "hb-shape --no-glyph-names --utf8-clusters '" + boldFile + "' '" + text + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char chunk[4096];
  while (pipe && fgets(chunk, sizeof chunk, pipe.get())) output += chunk;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// The layout's glyphs written as hb-shape writes them: [gid=cluster@dx,dy+advance|...].
std::string AsHbShapeWrites(const std::vector<ShapedGlyph>& glyphs) {
  std::ostringstream text;
  text << "[";
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const ShapedGlyph& glyph = glyphs[i];
    text << (i ? "|" : "") << glyph.glyph << "=" << glyph.cluster;
    if (glyph.xOffset || glyph.yOffset) text << "@" << glyph.xOffset << "," << glyph.yOffset;
    text << "+" << glyph.xAdvance;
  }
  text << "]";
  return text.str();
}

TEST(TextShapingTest, GlyphsAreShapedAsHarfBuzzShapesThem) {
  REQUIRE_DEJAVU();
  if (HbShape("a").empty()) GTEST_SKIP() << "hb-shape is missing: install libharfbuzz-bin";
  const std::string texts[] = {
      "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d",                          // Hebrew shalom
      "\xd7\xa9\xd6\xb8\xd7\x81\xd7\x9c\xd7\x95\xd6\xb9\xd7\x9d",  // with its points
      "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85",                          // Arabic salaam
      "e\xcc\x81 a\xcc\x8a\xcc\xa3",                               // combining marks
      "AVATAR fi",                                                 // kerning, ligature
  };
  const PictureSize size{800, 300};
  for (const std::string& text : texts) {
    TextLayout layout = LayOutText({text}, Bold(), size, 10);
    ASSERT_EQ(layout.unitsPerEm, 2048u);
    EXPECT_EQ(AsHbShapeWrites(layout.lines[0].glyphs), HbShape(text)) << text;
  }
}

TEST(TextShapingTest, RightToLeftLinesRunFromTheRight) {
  REQUIRE_DEJAVU();
  // Shin, lamed, vav, final mem: the shin is the rightmost letter.
  TextLayout layout = LayOutText({"\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d"}, Bold(), {400, 200}, 10);
  const std::vector<ShapedGlyph>& glyphs = layout.lines[0].glyphs;
  ASSERT_EQ(glyphs.size(), 4u);
  for (size_t i = 1; i < glyphs.size(); ++i) EXPECT_LT(glyphs[i].cluster, glyphs[i - 1].cluster);
  EXPECT_EQ(glyphs.back().cluster, 0u);
}

TEST(TextShapingTest, ACombiningMarkStandsOverItsLetter) {
  REQUIRE_DEJAVU();
  const PictureSize size{300, 300};
  // An e and a combining acute: HarfBuzz composes them into the font's own glyph of the
  // precomposed letter, which draws as the precomposed letter does.
  TextDepth combined = MakeTextDepth({{"e\xcc\x81"}, boldFile, size});
  TextDepth composed = MakeTextDepth({{"\xc3\xa9"}, boldFile, size});
  EXPECT_EQ(combined.picture.samples, composed.picture.samples);
  // An x and a combining acute, of which the font has no precomposed glyph: the mark is placed
  // on the letter, its ink above the letter's and within its columns, not beside it.
  TextDepth placed = MakeTextDepth({{"x\xcc\x81"}, boldFile, size});
  const SetLine& line = placed.layout.lines[0];
  ASSERT_EQ(line.glyphs.size(), 2u);
  EXPECT_EQ(line.glyphs[1].xAdvance, 0);
  Mask ink = InkMask(DrawInk(placed.layout), size);
  uint32_t bodyTop = uint32_t(line.baselineY - 0.6 * line.emPixels);  // above the x-height
  Box mark = BoxOf(ink, 0, bodyTop), body = BoxOf(ink, bodyTop);
  ASSERT_FALSE(mark.empty());
  ASSERT_FALSE(body.empty());
  EXPECT_LT(mark.bottom, body.top);
  EXPECT_GE(mark.left, body.left);
  EXPECT_LE(mark.right, body.right);
}

// The characters of a UTF-8 line, decoded here for the table below.
std::vector<LineCharacter> Characters(const std::string& line) {
  std::vector<LineCharacter> characters;
  for (uint32_t i = 0; i < line.size();) {
    unsigned char lead = static_cast<unsigned char>(line[i]);
    uint32_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    uint32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (uint32_t k = 1; k < length; ++k) value = (value << 6) | (line[i + k] & 0x3F);
    characters.push_back({i, value});
    i += length;
  }
  return characters;
}

TEST(BidiRunsTest, RunsStandInVisualOrder) {
  const std::string shalom = "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d";  // 8 bytes
  struct Case {
    std::string line;
    std::vector<DirectionRun> runs;  // start, length, right to left
  };
  const Case cases[] = {
      {"Hello", {{0, 5, false}}},
      {shalom, {{0, 8, true}}},
      // Digits in a right-to-left line keep their order, at its left end; the space between
      // belongs to the line, and so does a full stop at its end, left of the digits.
      {shalom + " 2024", {{9, 4, false}, {0, 9, true}}},
      {shalom + " 2024.", {{13, 1, true}, {9, 4, false}, {0, 9, true}}},
      // A Hebrew word in an English line, and an English word in a Hebrew line.
      {"Hi " + shalom + " you", {{0, 3, false}, {3, 8, true}, {11, 4, false}}},
      {shalom + " ok " + shalom, {{11, 9, true}, {9, 2, false}, {0, 9, true}}},
  };
  for (const Case& c : cases) {
    std::vector<DirectionRun> runs = VisualRuns(Characters(c.line), uint32_t(c.line.size()));
    ASSERT_EQ(runs.size(), c.runs.size()) << c.line;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].start, c.runs[i].start) << c.line << " run " << i;
      EXPECT_EQ(runs[i].length, c.runs[i].length) << c.line << " run " << i;
      EXPECT_EQ(runs[i].rightToLeft, c.runs[i].rightToLeft) << c.line << " run " << i;
    }
  }
}

TEST(FontLookupTest, FindsFontsByNameAndFile) {
  REQUIRE_DEJAVU();
  struct Case {
    std::string font;
    std::string file;  // the file's name
  };
  const Case cases[] = {
      {"DejaVu Sans:bold", "DejaVuSans-Bold.ttf"},
      {"dejavu serif", "DejaVuSerif.ttf"},
      {"DejaVu Sans Mono:bold:oblique", "DejaVuSansMono-BoldOblique.ttf"},
      {boldFile, "DejaVuSans-Bold.ttf"},
  };
  for (const Case& c : cases) {
    FontFile font = FindFont(c.font);
    EXPECT_EQ(std::filesystem::path(font.path).filename(), c.file) << c.font;
  }
  // The default is a bold sans-serif, whichever fontconfig prefers.
  EXPECT_NE(FindFont(defaultFontName).name.find("Bold"), std::string::npos);
}

TEST(TextDepthTest, FaultsAreNamed) {
  REQUIRE_DEJAVU();
  std::filesystem::path junk = std::filesystem::temp_directory_path() / "kaldrix-junk-font.ttf";
  std::ofstream(junk) << "not a font at all";
  struct Case {
    std::vector<std::string> lines;
    std::string font;
    std::string message;  // a part of it
  };
  const Case cases[] = {
      {{""}, boldFile, "the text is empty"},
      {{"  ", "\t"}, boldFile, "the text is empty"},
      {{"caf\xc3"}, boldFile, "not UTF-8"},
      {{"\xed\xa0\x80"}, boldFile, "not UTF-8"},  // a surrogate
      {{"\xe6\x97\xa5\xe6\x9c\xac"}, boldFile, "has no letter for U+65E5"},
      {{std::string(80, 'W')}, boldFile, "too long for 340x280: line 1"},
      {{"A", std::string(200, 'W')}, boldFile, "line 2 would be set at"},
      {{std::string(maxTextBytes + 1, 'a')}, boldFile, "too long: at most 10000"},
      {{"Hi"}, "No Such Family Anywhere", "no font named 'No Such Family Anywhere'"},
      {{"Hi"}, "/no/such/font.ttf", "no font file '/no/such/font.ttf'"},
      {{"Hi"}, junk.string(), "is not a font"},
  };
  for (PictureSize tiny : {PictureSize{1, 1}, PictureSize{400, 25}, PictureSize{20, 400}}) {
    EXPECT_NE(ErrorOf({"Hi"}, boldFile, tiny).find("is too small for text"), std::string::npos)
        << tiny.width << "x" << tiny.height << ": " << ErrorOf({"Hi"}, boldFile, tiny);
  }
  for (const Case& c : cases) {
    EXPECT_NE(ErrorOf(c.lines, c.font).find(c.message), std::string::npos)
        << c.message << ": got '" << ErrorOf(c.lines, c.font) << "'";
  }
  std::filesystem::remove(junk);
}

}  // namespace
