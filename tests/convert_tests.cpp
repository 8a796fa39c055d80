/*
 * Checks a picture converter from its smallest functions up to whole runs: PCX coding and
 * decoding, level arithmetic, shrinking and fitting, colour reduction, the command line and the
 * text of messages. Small pictures made from a formula go through one function, and the result is
 * held against literal values, a second encoder from the fixtures or the viewer's own layout code.
 * Whole runs go through Convert, which keeps the status and both output streams. Tests that write
 * files first make a ScopedTempDir, because the relative names in their arguments are looked for
 * in its directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "convert/command_line.h"
#include "convert/converter.h"
#include "convert/printable.h"
#include "image/fit.h"
#include "image/image_error.h"
#include "image/pcx_reader.h"
#include "image/pcx_writer.h"
#include "image/png_io.h"
#include "image/quantise.h"
#include "image/resample.h"
#include "pcx/capture.h"
#include "pcx/pcx_format.h"
#include "run/layout.h"
#include "support/pcx_fixtures.h"
#include "support/picture_files.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// f is a plain function pointer, so a lambda passed here can capture nothing; it gets x and y and
// gives the palette index of that pixel.
IndexedPicture Indexed(uint32_t width, uint32_t height, uint8_t (*f)(uint32_t, uint32_t)) {
  IndexedPicture picture;
  picture.size = {width, height};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) picture.pixels.push_back(f(x, y));
  }
  // Neighbouring palette bytes differ by 7 modulo 256, so a palette read one byte off would not
  // compare equal: byte 36 is 255 and byte 37 wraps to 6.
  for (int i = 0; i < 768; ++i) picture.palette[i] = static_cast<uint8_t>(i * 7 + 3);
  return picture;
}

// --- PCX writer ---------------------------------------------------------------------------

struct RowCase {
  Bytes pixels;
  Bytes coded;
};

// A run is a count byte, 0xC0 plus a length up to 63, followed by the value. A single pixel below
// 0xC0 stands without a count, but from 0xC0 up even one pixel needs 0xC1 before it, or a decoder
// would take it for a count.
TEST(EncodePcxRow, CodesRowsAsTheCaptureDoes) {
  // Sixty-four fives exceed the longest run by one: FF 05 holds 63 of them and the last is a bare
  // 05. The 126 pixels of 0xC8 make two full runs, and 0xBF is the highest value that may stand
  // bare.
  const RowCase cases[] = {
      {{1, 2}, {0x01, 0x02}},
      {{5, 5, 5, 0xC8, 7, 7}, {0xC3, 0x05, 0xC1, 0xC8, 0xC2, 0x07}},
      {{5, 0xC0}, {0x05, 0xC1, 0xC0}},
      {Bytes(64, 5), {0xFF, 0x05, 0x05}},
      {Bytes(126, 0xC8), {0xFF, 0xC8, 0xFF, 0xC8}},
      {{0xBF, 0xFF}, {0xBF, 0xC1, 0xFF}},
  };
  for (const RowCase& c : cases) {
    Bytes coded;
    EncodePcxRow(c.pixels.data(), c.pixels.size(), coded);
    EXPECT_EQ(coded, c.coded) << "row of " << c.pixels.size() << " pixels";
  }
}

TEST(EncodeCapturePcx, WritesTheCaptureLayout) {
  // Width 7 is odd, so each row gets a pad byte, and the last column differs from the one before
  // it, so the run in which the pad ends up has a known length of two.
  IndexedPicture picture = Indexed(
      7, 3, [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(x == 6 ? 0xF0 + y : x); });
  Bytes file = EncodeCapturePcx(picture, {640, 480});
  PcxHeader header = PcxHeader::FromBytes(file.data(), file.size());
  EXPECT_EQ(header.manufacturer, 10);
  EXPECT_EQ(header.version, 5);
  EXPECT_EQ(header.encoding, 1);
  EXPECT_EQ(header.bitsPerPixel, 8);
  EXPECT_EQ(header.nPlanes, 1);
  EXPECT_EQ(header.xmin, 0);
  EXPECT_EQ(header.xmax, 6);
  EXPECT_EQ(header.ymax, 2);
  EXPECT_EQ(header.bytesPerLine, 8);
  EXPECT_EQ(header.paletteInfo, 0);
  EXPECT_EQ(header.hDpi, 640);
  EXPECT_EQ(header.vDpi, 480);
  EXPECT_EQ(header.hScreenSize, 640);
  EXPECT_EQ(header.vScreenSize, 480);

  // The pad pixel repeats the row's last one, so it joins that pixel's run: 0..5, then C2 F0.
  const Bytes firstRow = {0, 1, 2, 3, 4, 5, 0xC2, 0xF0};
  EXPECT_TRUE(std::equal(firstRow.begin(), firstRow.end(), file.begin() + pcxHeaderSize));

  // Without this stop a file shorter than the trailer would make the unsigned subtraction below
  // wrap to a huge index.
  ASSERT_GE(file.size(), pcxPaletteSize);
  // pcxPaletteSize counts the marker byte 12 as well as the 768 colour bytes, so the colours start
  // one byte after the trailer.
  size_t trailer = file.size() - pcxPaletteSize;
  EXPECT_EQ(file[trailer], 12);
  EXPECT_TRUE(
      std::equal(picture.palette.begin(), picture.palette.end(), file.begin() + trailer + 1));
}

TEST(EncodeCapturePcx, DecodesBackThroughTheProgramsDecoder) {
  // The widths lie around the places where coding changes: 1, 63 and 127 need a pad byte, 63 and
  // 64 sit at the longest run, and 300 does not fit in one byte.
  for (uint32_t width : {1u, 2u, 63u, 64u, 127u, 300u}) {
    IndexedPicture picture = Indexed(width, 5, [](uint32_t x, uint32_t y) {
      // Long runs, values above 0xC0 and single pixels.
      return static_cast<uint8_t>(x < 70 ? 0xC0 + y : (x * 37 + y) & 0xFF);
    });
    PcxContents decoded = DecodePcxFile(EncodeCapturePcx(picture, picture.size), "x.pcx");
    EXPECT_TRUE(decoded.hasPalette);
    EXPECT_EQ(decoded.picture.size, picture.size);
    EXPECT_EQ(decoded.picture.pixels, picture.pixels) << "width " << width;
    EXPECT_EQ(decoded.picture.palette, picture.palette);
  }
}

// --- PCX reader -----------------------------------------------------------------------------

TEST(DecodePcxFile, ReadsOtherWritersFilesAndRefusesOtherKinds) {
  PcxPicture picture = MakePicture(5, 4, [](uint32_t x, uint32_t y) { return x * 50 + y; });
  PcxFileOptions plain;
  plain.encoding = 0;
  PcxFileOptions widerRows;
  // Eight stored bytes for 5 pixels: the reader has to step over three bytes a row, or the next
  // row would start too early.
  widerRows.bytesPerLine = 8;
  for (const PcxFileOptions& options : {PcxFileOptions{}, plain, widerRows}) {
    PcxContents decoded = DecodePcxFile(EncodePcx(picture, options), "a.pcx");
    EXPECT_EQ(decoded.picture.pixels, picture.pixels);
    EXPECT_EQ(decoded.picture.palette, picture.palette);
  }

  struct Refusal {
    Bytes file;
    std::string message;
  };
  PcxFileOptions rgb;
  rgb.nPlanes = 3;
  PcxFileOptions sixteenColours;
  sixteenColours.bitsPerPixel = 4;
  PcxFileOptions notPcx;
  notPcx.manufacturer = 11;
  // Leaving out the palette puts the pixel data at the end of the file, so the three bytes cut off
  // come from the fourth row and exactly three rows stay whole.
  Bytes truncated = EncodePcx(picture, PcxFileOptions{.withPalette = false});
  truncated.resize(truncated.size() - 3);
  Bytes huge = EncodePcx(picture);  // a header of 65535 x 65535 pixels over 4 rows of data
  huge[8] = huge[10] = 0xFE;        // Xmax and Ymax 65534
  huge[9] = huge[11] = 0xFF;
  Bytes empty = EncodePcx(picture);
  empty[8] = 0xFF;  // Xmax one less than Xmin: width 0
  empty[9] = 0xFF;
  // The first file is 100 bytes of value 10: its first byte passes as the manufacturer, so the
  // refusal has to come from its length, below the 128 bytes of a PCX header.
  const Refusal refusals[] = {
      {Bytes(100, 10), "'f' is too short to be a PCX file"},
      {EncodePcx(picture, notPcx), "'f' is not a PCX file"},
      {EncodePcx(picture, rgb),
       "'f' is not a 256-colour PCX file (it has 8 bits per pixel in 3 planes)"},
      {EncodePcx(picture, sixteenColours),
       "'f' is not a 256-colour PCX file (it has 4 bits per pixel in 1 planes)"},
      {truncated, "'f' ends after 3 of its 4 rows"},
      {huge, "'f' ends after 0 of its 65535 rows"},
      {empty, "'f' has no pixels"},
  };
  for (const Refusal& refusal : refusals) {
    EXPECT_EQ(ErrorOf([&] { DecodePcxFile(refusal.file, "f"); }), refusal.message);
  }
}

TEST(DecodePcxFile, GivesTheGreyRampWithoutATrailer) {
  PcxPicture picture = MakePicture(4, 3, [](uint32_t x, uint32_t y) { return x + 4 * y; });
  PcxFileOptions wrongMarker;
  wrongMarker.paletteMarker = 11;
  for (const PcxFileOptions& options : {PcxFileOptions{.withPalette = false}, wrongMarker}) {
    PcxContents decoded = DecodePcxFile(EncodePcx(picture, options), "a.pcx");
    EXPECT_FALSE(decoded.hasPalette);
    EXPECT_EQ(decoded.picture.pixels, picture.pixels);
    EXPECT_EQ(decoded.picture.palette, GreyRamp());
  }
}

// --- Levels ---------------------------------------------------------------------------------

TEST(Levels, EightBitGreyComesBackUnchanged) {
  // Multiplying by 257 repeats the byte in both halves of the word, so 0 to 255 spreads over the
  // whole 16-bit range: 128 becomes 32896 and 255 becomes 65535.
  for (uint32_t grey = 0; grey < 256; ++grey) {
    uint16_t level = static_cast<uint16_t>(grey * 257);
    EXPECT_EQ(EightBitLevel(level), grey);
    EXPECT_EQ(Luminance(level, level, level), level);
  }
  // Rounding to the nearest 8-bit level: 128.5 / 255 of the range is the first to give 129.
  EXPECT_EQ(EightBitLevel(32767 + 128), 128);
  // 33153 is 129 * 257, exactly level 129. The 32895 above is one short of 128 * 257 and still
  // gives 128, where cutting off the fraction would give 127.
  EXPECT_EQ(EightBitLevel(33153), 129);
  // Rec. 601 weights.
  EXPECT_EQ(Luminance(65535, 0, 0), 19595);
  // With the red and blue results this adds up to 65535, so the weights neither lose nor add
  // brightness for white.
  EXPECT_EQ(Luminance(0, 65535, 0), 38469);
  EXPECT_EQ(Luminance(0, 0, 65535), 7471);
}

// Inversion turns the pixels over, 128 to 255 - 128 = 127, and leaves the palette a rising ramp;
// turning over both would cancel out on the screen.
TEST(Levels, DepthMapInvertsAndCarriesTheGreyRamp) {
  GreyPicture grey{{3, 1}, {0, 128 * 257, 65535}};
  IndexedPicture normal = MakeDepthMap(grey, false);
  IndexedPicture inverted = MakeDepthMap(grey, true);
  EXPECT_EQ(normal.pixels, (Bytes{0, 128, 255}));
  EXPECT_EQ(inverted.pixels, (Bytes{255, 127, 0}));
  EXPECT_EQ(normal.palette[3 * 200], 200);
  EXPECT_EQ(normal.palette[3 * 200 + 2], 200);
  EXPECT_EQ(inverted.palette, GreyRamp());
}

TEST(PictureBytes, RefusesSidesAboveTheHeadersReach) {
  // The largest picture at 4 bytes a pixel is 17179344900 bytes, more than 32 bits hold;
  // size_t{65535} makes the expected product be computed in size_t from the first factor on.
  EXPECT_EQ(PictureBytes("p", {65535, 65535}, 4), size_t{65535} * 65535 * 4);
  EXPECT_EQ(ErrorOf([] {
              PictureBytes("p", {65536, 1}, 1);
            }),
            "'p' is 65536x1 pixels; at most 65535 a side can be kept");
  EXPECT_EQ(ErrorOf([] { PictureBytes("p", {1, 0}, 1); }), "'p' has no pixels");
  // Both sides are allowed here, but the byte count would pass SIZE_MAX; it must be refused,
  // because a wrapped product would look like a small, affordable size.
  EXPECT_EQ(ErrorOf([] {
              PictureBytes("p", {65535, 65535}, SIZE_MAX / 1000);
            }),
            "'p' is too large for this machine's memory");
}

// --- Resampling -----------------------------------------------------------------------------

TEST(ShrinkByArea, WeighsPartlyCoveredPixels) {
  // 3 to 2 across: each new pixel covers one and a half old ones.
  GreyPicture row{{3, 1}, {0, 30000, 60000}};
  // The middle pixel is shared half and half: (0 + 15000) / 1.5 = 10000 and (15000 + 60000) / 1.5
  // = 50000.
  EXPECT_EQ(ShrinkByArea(row, {2, 1}).levels, (std::vector<uint16_t>{10000, 50000}));
  // 2x2 blocks down to their means, rounded once: 1001 / 4 gives 250, not 150 and 351 halved.
  GreyPicture square{{4, 2}, {0, 1, 100, 200, 2, 4, 300, 401}};
  // The left block takes levels 0 and 1 from the upper row and 2 and 4 from the lower: 7 / 4 =
  // 1.75 rounds to 2.
  EXPECT_EQ(ShrinkByArea(square, {2, 1}).levels, (std::vector<uint16_t>{2, 250}));
  // The same size is the identity.
  EXPECT_EQ(ShrinkByArea(square, square.size).levels, square.levels);
}

TEST(ShrinkByArea, KeepsFlatAreasFlatAtAnyRatio) {
  // 101 and 67 are primes, so new pixels cover parts of old ones at the first two targets. The
  // weights of a new pixel must add up to exactly its divisor, or 40000 would drift.
  GreyPicture flat{{101, 67}, std::vector<uint16_t>(101 * 67, 40000)};
  for (PictureSize target : {PictureSize{100, 66}, PictureSize{7, 3}, PictureSize{1, 1}}) {
    GreyPicture shrunk = ShrinkByArea(flat, target);
    EXPECT_EQ(shrunk.size, target);
    EXPECT_EQ(std::count(shrunk.levels.begin(), shrunk.levels.end(), 40000),
              static_cast<long>(target.width * target.height));
  }
}

// --- Fitting --------------------------------------------------------------------------------

TEST(Fit, ShrinksToTheLimitingSide) {
  struct FitCase {
    PictureSize size, limit, expected;
  };
  // The side that exceeds its limit by the larger factor sets the scale, and the other follows:
  // 340x560 is just as wide as allowed but twice as high, so both sides are halved to 170x280.
  const FitCase cases[] = {
      {{300, 200}, {340, 280}, {300, 200}},   // fits already: never enlarged
      {{680, 280}, {340, 280}, {340, 140}},   // width limits
      {{340, 560}, {340, 280}, {170, 280}},   // height limits
      {{1000, 999}, {340, 280}, {280, 280}},  // 280.3: rounded
      {{65535, 1}, {340, 280}, {340, 1}},     // never below one pixel
      {{3, 65535}, {340, 280}, {1, 280}},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(ShrinkToFit(c.size, c.limit.width, c.limit.height), c.expected)
        << c.size.width << "x" << c.size.height;
  }
}

TEST(Fit, KnowsTheModesOfOptionM) {
  ASSERT_NE(FindDisplayMode("1024X768"), nullptr);
  EXPECT_EQ(FindDisplayMode("1024X768")->height, 768u);
  EXPECT_EQ(FindDisplayMode("1024x76"), nullptr);
  EXPECT_EQ(FindDisplayMode("1600x1200"), nullptr);
  // The room is the screen less three borders across and two down: 640 - 300 = 340 and 480 - 200 =
  // 280. For 320x200 the border is 50, which leaves 170 and 100.
  EXPECT_EQ(ModeRoom(*FindDisplayMode("640x480")), (PictureSize{340, 280}));
  EXPECT_EQ(ModeRoom(*FindDisplayMode("320x200")), (PictureSize{170, 100}));
}

// A fitted drawing must come out of kaldrix's own layout with the border the mode was fitted
// for, and one pixel more along the limiting side must not.
TEST(Fit, AgreesWithTheProgramsLayout) {
  struct ModeCase {
    const char* name;
    uint16_t borderAfterLayout;
  };
  const ModeCase modes[] = {{"320x200", 50},  {"640x400", 100},  {"640x480", 100},
                            {"800x600", 100}, {"1024x768", 100}, {"1280x1024", 100}};
  const PictureSize sources[] = {{4000, 3000}, {3000, 4000}, {2000, 100}, {100, 2000}, {999, 997}};
  // Lays out a drawing of the given size on a fresh machine and gives the border that is left. A
  // new TestMachine for each call matters because ComputeLayout may rewrite borderWidth, and a
  // narrowed border must not carry over into the next call.
  auto borderFor = [](const DisplayMode& mode, PictureSize drawing) {
    TestMachine m;
    m.run.screen.width = static_cast<uint16_t>(mode.width);
    m.run.screen.height = static_cast<uint16_t>(mode.height);
    m.run.settings.drawingWidth = static_cast<uint16_t>(drawing.width);
    m.run.settings.drawingHeight = static_cast<uint16_t>(drawing.height);
    m.run.settings.borderWidth = 100;  // the default without a texture
    ComputeLayout(m.run);
    EXPECT_LE(m.run.layout.imageWidth, mode.width);
    EXPECT_LE(m.run.layout.imageHeight, mode.height);
    return m.run.settings.borderWidth;
  };
  for (const ModeCase& c : modes) {
    const DisplayMode& mode = *FindDisplayMode(c.name);
    for (PictureSize source : sources) {
      PictureSize room = ModeRoom(mode);
      PictureSize fitted = ShrinkToFit(source, room.width, room.height);
      SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(source.width) + "x" +
                   std::to_string(source.height));
      EXPECT_EQ(borderFor(mode, fitted), c.borderAfterLayout);
      // A fitted width equal to the room's width, the mode's less three borders, tells that the
      // width limits; otherwise the height does. At 640x480, 4000x3000 becomes 340x255 and the
      // width limits, while 3000x4000 becomes 210x280 and the height does.
      bool widthLimits = fitted.width == mode.width - 3 * FitBorder(mode);
      PictureSize larger = widthLimits ? PictureSize{fitted.width + 1, fitted.height}
                                       : PictureSize{fitted.width, fitted.height + 1};
      // At 341 pixels wide, 640x480 would need 341 + 300 = 641 columns, so the layout has to
      // narrow the border below 100.
      EXPECT_LT(borderFor(mode, larger), c.borderAfterLayout);
    }
  }
}

// --- Quantiser ------------------------------------------------------------------------------

RgbaPicture Gradient(uint32_t width, uint32_t height) {
  // Width and height must be at least 2, because the steps below divide by width - 1 and height -
  // 1.
  RgbaPicture picture;
  picture.size = {width, height};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t red = static_cast<uint8_t>(x * 255 / (width - 1));
      uint8_t green = static_cast<uint8_t>(y * 255 / (height - 1));
      picture.rgba.insert(picture.rgba.end(), {red, green, static_cast<uint8_t>(255 - red), 255});
    }
  }
  return picture;
}

std::set<uint8_t> IndicesUsed(const IndexedPicture& picture) {
  return std::set<uint8_t>(picture.pixels.begin(), picture.pixels.end());
}

TEST(QuantiseTexture, KeepsFewColoursExactly) {
  RgbaPicture four;
  four.size = {8, 2};
  const uint8_t colours[4][3] = {{255, 0, 0}, {0, 200, 0}, {10, 20, 250}, {250, 250, 250}};
  for (uint32_t i = 0; i < 16; ++i) {
    const uint8_t* c = colours[(i / 3) % 4];
    four.rgba.insert(four.rgba.end(), {c[0], c[1], c[2], 255});
  }
  // The colours fit exactly, so dithering has no error to spread and must give the same colours as
  // without it.
  for (bool dither : {false, true}) {
    IndexedPicture texture = QuantiseTexture(four, 256, dither);
    for (uint32_t i = 0; i < 16; ++i) {
      const uint8_t* c = colours[(i / 3) % 4];
      // The comparison goes through the palette because the order in which the quantiser places
      // its colours is left open.
      const uint8_t* got = &texture.palette[texture.pixels[i] * 3];
      EXPECT_EQ(Bytes(got, got + 3), Bytes(c, c + 3)) << "pixel " << i;
    }
  }
}

TEST(QuantiseTexture, StaysWithinTheColoursAsked) {
  // 64 x 48 pixels give 3072 different colours, so even the limit of 256 forces the quantiser to
  // merge some.
  RgbaPicture gradient = Gradient(64, 48);
  for (int colours : {2, 16, 256}) {
    EXPECT_LE(IndicesUsed(QuantiseTexture(gradient, colours, false)).size(), size_t(colours));
    EXPECT_LE(IndicesUsed(QuantiseTexture(gradient, colours, true)).size(), size_t(colours));
  }
}

// --- Command line and whole conversions --------------------------------------------------------

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the converter inside the test process with string streams in place of the standard ones.
// The arguments start with the verb, without a program name.
Outcome Convert(const std::vector<std::string>& arguments) {
  std::ostringstream out, err;
  int status = RunConverter(arguments, out, err);
  return {status, out.str(), err.str()};
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

TEST(RunConverter, RefusesBadCommandLinesWithUsage) {
  struct UsageCase {
    std::vector<std::string> arguments;
    std::string firstLine;
    std::string usageOf;  // the verb whose usage line follows; "" for all
  };
  // The cases mix '--name value' with '--name=value' and put an option behind the files, so both
  // spellings and either position are covered. '12x' shows that digits followed by other
  // characters are refused and not read as 12.
  const UsageCase cases[] = {
      {{}, "kaldrix-pcx: missing verb: depth, texture, png, reveal or view", ""},
      {{"gif", "a", "b"},
       "kaldrix-pcx: unknown verb 'gif'; the verbs are depth, texture, png, reveal and view",
       ""},
      {{"depth", "a.png"}, "kaldrix-pcx: missing output file", "depth"},
      {{"png", "a", "b", "c"}, "kaldrix-pcx: one input and one output file, not 3 files", "png"},
      {{"depth", "--width", "0", "a", "b"},
       "kaldrix-pcx: option '--width' needs a whole number from 1 to 65535, not '0'",
       "depth"},
      {{"depth", "--width=12x", "a", "b"},
       "kaldrix-pcx: option '--width' needs a whole number from 1 to 65535, not '12x'",
       "depth"},
      {{"depth", "a", "b", "--fit"}, "kaldrix-pcx: option '--fit' needs a value", "depth"},
      {{"depth", "--fit", "640x480", "--width", "9", "a", "b"},
       "kaldrix-pcx: --width and --fit exclude each other",
       "depth"},
      {{"texture", "--invert", "a", "b"},
       "kaldrix-pcx: unknown option '--invert' for texture",
       "texture"},
      {{"texture", "--colors=257", "a", "b"},
       "kaldrix-pcx: option '--colors' needs a whole number from 2 to 256, not '257'",
       "texture"},
      {{"texture", "--dither=yes", "a", "b"},
       "kaldrix-pcx: option '--dither' takes no value",
       "texture"},
  };
  for (const UsageCase& c : cases) {
    Outcome outcome = Convert(c.arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(FirstLine(outcome.err), c.firstLine);
    std::string usage = outcome.err.substr(outcome.err.find('\n') + 1);
    EXPECT_TRUE(usage.starts_with("usage: kaldrix-pcx " + c.usageOf)) << usage;
    // The png line stands in for the other verbs' lines: it may appear only when all usage is
    // printed or png itself was misused, so a mistake in depth must not bring it up.
    EXPECT_EQ(usage.find("usage: kaldrix-pcx png") != std::string::npos,
              c.usageOf.empty() || c.usageOf == "png")
        << usage;
    EXPECT_EQ(outcome.out, "");
  }
}

TEST(RunConverter, HelpAndVersionGoToStandardOutput) {
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"--help"}, {"-h"}, {"depth", "--help"}}) {
    Outcome outcome = Convert(arguments);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.out.starts_with("Usage: kaldrix-pcx depth")) << outcome.out;
    EXPECT_NE(outcome.out.find("320x200, 640x400, 640x480, 800x600, 1024x768, 1280x1024"),
              std::string::npos);
    EXPECT_EQ(outcome.err, "");
  }
  Outcome version = Convert({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("kaldrix-pcx 1.")) << version.out;
}

TEST(RunConverter, FitsAPgmToAModeAndRecordsTheMode) {
  ScopedTempDir dir;
  std::string pgm = "P2 1000 10 255\n";
  // Columns alternate between 100 and 200, so halving the width puts one of each into every new
  // pixel.
  for (int x = 0; x < 1000 * 10; ++x) pgm += (x % 2 ? "200 " : "100 ");
  dir.Write("wide.pgm", Text(pgm));
  Outcome outcome = Convert({"depth", "--fit", "800X600", "--invert", "wide.pgm", "out.pcx"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  PcxContents depth = DecodePcxFile(dir.Read("out.pcx"), "out.pcx");
  EXPECT_EQ(depth.picture.size, (PictureSize{500, 5}));  // 1000 / 2: 800 - 300 = 500 wide
  // Every new pixel averages one 100 and one 200: 150, inverted 105.
  EXPECT_EQ(std::count(depth.picture.pixels.begin(), depth.picture.pixels.end(), 105), 500 * 5);
  PcxHeader header = PcxHeader::FromBytes(dir.Read("out.pcx").data(), pcxHeaderSize);
  EXPECT_EQ(header.hDpi, 800);
  EXPECT_EQ(header.vScreenSize, 600);
}

TEST(RunConverter, FailsWithOneLineAndLeavesNothing) {
  ScopedTempDir dir;
  PcxPicture picture = MakePicture(4, 3, [](uint32_t x, uint32_t) { return x; });
  PcxFileOptions rgb;
  rgb.nPlanes = 3;
  dir.Write("rgb.pcx", EncodePcx(picture, rgb));
  dir.Write("good.pcx", EncodePcx(picture));
  dir.Write("text.png", Text("not a picture at all"));
  std::filesystem::create_directory(dir.path() / "locked");
  chmod((dir.path() / "locked").c_str(), 0555);
  // Mode 0555 takes away the right to write; access tells whether that binds the current user, and
  // the case that depends on it is added only then.
  bool lockHolds = access((dir.path() / "locked").c_str(), W_OK) != 0;  // root writes anyway

  struct FailureCase {
    std::vector<std::string> arguments;
    std::string line;
    std::string output;
  };
  std::vector<FailureCase> cases = {
      {{"depth", "missing.png", "out.pcx"},
       "kaldrix-pcx: cannot open 'missing.png': No such file or directory",
       "out.pcx"},
      {{"depth", "text.png", "out.pcx"},
       "kaldrix-pcx: 'text.png' is not a picture of a format read here: PNG, JPEG, WebP, TIFF, "
       "BMP, netpbm, GIF, TGA",
       "out.pcx"},
      {{"texture", "text.png", "out.pcx"},
       "kaldrix-pcx: 'text.png' is not a picture of a format read here: PNG, JPEG, WebP, TIFF, "
       "BMP, netpbm, GIF, TGA",
       "out.pcx"},
      {{"png", "rgb.pcx", "out.png"},
       "kaldrix-pcx: 'rgb.pcx' is not a 256-colour PCX file (it has 8 bits per pixel in 3 planes)",
       "out.png"},
      {{"png", "good.pcx", "nowhere/out.png"},
       "kaldrix-pcx: cannot create 'nowhere/out.png': No such file or directory",
       "nowhere/out.png"},
      {{"png", ".", "out.png"}, "kaldrix-pcx: cannot open '.': Is a directory", "out.png"},
  };
  if (lockHolds) {
    cases.push_back({{"png", "good.pcx", "locked/out.png"},
                     "kaldrix-pcx: cannot create 'locked/out.png': Permission denied",
                     "locked/out.png"});
  }
  for (const FailureCase& c : cases) {
    Outcome outcome = Convert(c.arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.line + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / c.output)) << c.output;
  }
  // No temporary file is left behind either.
  size_t entries = 0;
  // The iteration does not go into subdirectories, so locked counts as one entry.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 4u);  // rgb.pcx, good.pcx, text.png, locked
}

// An output named after a FIFO, by its name or through a link, would be replaced by a regular
// file through the rename: it is refused, and stays a FIFO.
TEST(RunConverter, RefusesToReplaceWhatIsNoRegularFile) {
  ScopedTempDir dir;
  dir.Write("good.pcx", EncodePcx(MakePicture(4, 3, [](uint32_t x, uint32_t) { return x; })));
  ASSERT_EQ(mkfifo("fifo.png", 0600), 0);
  std::filesystem::create_symlink("fifo.png", "link.png");
  std::set<std::string> before = dir.Entries();
  // FIFO.PNG is a different name to a case-sensitive file system, yet it has to lead to the same
  // FIFO and be refused; the message quotes it as it was typed.
  for (std::string output : {"fifo.png", "FIFO.PNG", "link.png"}) {
    Outcome outcome = Convert({"png", "good.pcx", output});
    EXPECT_EQ(outcome.status, 1) << output;
    EXPECT_EQ(outcome.err, "kaldrix-pcx: cannot create '" + output + "': not a regular file\n");
  }
  // The names alone would not show a FIFO replaced by a regular file, so its kind is checked too.
  EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "fifo.png"));
  EXPECT_EQ(dir.Entries(), before);
}

TEST(RunConverter, WarnsWhenAPcxHasNoPalette) {
  ScopedTempDir dir;
  PcxPicture picture = MakePicture(4, 3, [](uint32_t x, uint32_t) { return x; });
  dir.Write("bare.pcx", EncodePcx(picture, PcxFileOptions{.withPalette = false}));
  Outcome outcome = Convert({"png", "bare.pcx", "bare.png"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.err,
            "kaldrix-pcx: warning: 'bare.pcx' has no palette at its end; the PNG has the grey "
            "ramp\n");
  RgbaPicture png = RgbaOf(DecodePng(dir.Read("bare.png"), "bare.png"));
  // Bytes 12 to 15 are the fourth pixel of the first row, index 3, which the grey ramp turns into
  // an opaque 3, 3, 3.
  EXPECT_EQ(Bytes(png.rgba.begin() + 12, png.rgba.begin() + 16), (Bytes{3, 3, 3, 255}));
}

// --- Messages ----------------------------------------------------------------------------------

TEST(Printable, EscapesControlsAndBrokenUtf8AndKeepsEveryOtherCharacter) {
  struct PrintableCase {
    std::string text;
    std::string shown;
  };
  // Well-formed UTF-8 stays as it is, while control characters and bytes that form no character
  // come out as \x and two hex digits each. Reading resumes at the first byte that does not
  // continue a sequence: F0 9F 99 before C3 A4 gives three escapes and then a whole ä. Some
  // literals are split because a hex escape would swallow the digit after it, as in \x9b followed
  // by 2J.
  const PrintableCase cases[] = {
      {"plain name.png", "plain name.png"},
      {"a\x1b]0;title\x07.png", "a\\x1b]0;title\\x07.png"},  // sets the terminal's title
      {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},
      {"a\nb\tc\rd\x7f", "a\\x0ab\\x09c\\x0dd\\x7f"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"K\xc3\xa4se \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x99\x82",
       "K\xc3\xa4se \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x99\x82"},
      {"\xc2\x9b"
       "2J \xc2\x85",
       "\\xc2\\x9b2J \\xc2\\x85"},               // C1 controls CSI and NEL
      {"\xc2\xa0\xc2\xbf", "\xc2\xa0\xc2\xbf"},  // the first characters past them
      {"\x9b"
       "2J",
       "\\x9b2J"},                           // CSI in an 8-bit code page
      {"\xe9t\xe9.png", "\\xe9t\\xe9.png"},  // Latin-1
      {"\xc0\x80 \xe0\x80\xaf \xf0\x80\x80\xaf", "\\xc0\\x80 \\xe0\\x80\\xaf \\xf0\\x80\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
      {"\xe6\x97", "\\xe6\\x97"},                    // cut at the end
      {"\xe6\x97x\xe6", "\\xe6\\x97x\\xe6"},
      {"\xf0\x9f\x99"
       "\xc3\xa4",
       "\\xf0\\x9f\\x99\xc3\xa4"},
  };
  // The label is the escaped form, so a failure does not send raw control bytes to the terminal.
  for (const PrintableCase& c : cases) EXPECT_EQ(Printable(c.text), c.shown) << c.shown;
}

// Any file name gives a valid JSON string: what JSON must escape escaped, UTF-8 kept, a byte of
// no UTF-8 character the replacement character.
TEST(JsonString, EscapesWhatJsonMustAndReplacesBrokenUtf8) {
  struct JsonCase {
    std::string text;
    std::string json;
  };
  const JsonCase cases[] = {
      {"plain name.png", "\"plain name.png\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"a\x1b]0;t\x07\n\x7f", "\"a\\u001b]0;t\\u0007\\u000a\\u007f\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"K\xc3\xa4se \xf0\x9f\x99\x82", "\"K\xc3\xa4se \xf0\x9f\x99\x82\""},
      {"\xe9t\xe9", "\"\\ufffdt\\ufffd\""},           // Latin-1
      {"\xed\xa0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"\xe6\x97", "\"\\ufffd\\ufffd\""},             // cut at the end
  };
  for (const JsonCase& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
}

// A name or a picture's header may hold the sequence that sets a terminal's title: whatever the
// converter says, its standard error gets it as text.
TEST(RunConverter, SaysNamesAndHeaderWordsWithTheirControlBytesEscaped) {
  ScopedTempDir dir;
  const std::string title = "\x1b]0;x\x07";
  // A tuple type is a word of the header that the refusal quotes.
  dir.Write("bad.pam", Text("P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nTUPLTYPE " + title +
                            "\nENDHDR\n12345"));
  dir.Write("bare.pcx", EncodePcx(MakePicture(4, 3, [](uint32_t x, uint32_t) { return x; }),
                                  PcxFileOptions{.withPalette = false}));
  const std::string shownTitle = "\\x1b]0;x\\x07";
  struct MessageCase {
    std::vector<std::string> arguments;
    int status;
    std::string said;  // a part of the first line
  };
  // Text from outside reaches a message by several ways: a file name, a word of the header, the
  // verb and an option's value. The third case succeeds with status 0, so its warning is checked
  // along with the failures.
  const MessageCase cases[] = {
      {{"depth", "a" + title + ".png", "out.pcx"},
       1,
       "kaldrix-pcx: cannot open 'a" + shownTitle + ".png': No such file or directory"},
      {{"texture", "bad.pam", "out.pcx"}, 1, "'" + shownTitle + "'"},
      {{"png", "bare.pcx", "b" + title + ".png"},
       0,
       "kaldrix-pcx: warning: 'bare.pcx' has no palette"},
      {{"gif" + title, "a", "b"}, 2, "kaldrix-pcx: unknown verb 'gif" + shownTitle + "'"},
      {{"depth", "--fit=" + title, "a", "b"}, 2, "unknown mode '" + shownTitle + "' for --fit"},
  };
  for (const MessageCase& c : cases) {
    Outcome outcome = Convert(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.said;
    EXPECT_NE(FirstLine(outcome.err).find(c.said), std::string::npos) << outcome.err;
    // Looks through the whole error output, not just its first line, for a raw ESC or BEL.
    EXPECT_EQ(outcome.err.find_first_of("\x1b\x07"), std::string::npos) << c.said;
  }
}

}  // namespace
