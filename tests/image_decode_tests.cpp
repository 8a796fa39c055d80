#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "image/bmp_decoder.h"
#include "image/gif_decoder.h"
#include "image/import.h"
#include "image/jpeg_decoder.h"
#include "image/netpbm_decoder.h"
#include "image/picture_format.h"
#include "image/png_io.h"
#include "image/tga_decoder.h"
#include "image/tiff_decoder.h"
#include "image/webp_decoder.h"
#include "support/picture_files.h"
#include "support/test_machine.h"

namespace {

using namespace std::string_literals;
using Bytes = std::vector<uint8_t>;
using Decoder = DecodedPicture (*)(FileBytes, const std::string&);

constexpr PictureSize testSize{37, 21};  // odd sides: row padding, partial tiles, PBM bit rows

// Samples that differ from pixel to pixel and channel to channel, at 8 or 16 bits; an alpha
// channel (the last of two or four) runs through 0, a third, two thirds and opaque.
Samples Busy(uint32_t channels, uint32_t maxValue = 255) {
  return MakeSamples(testSize, channels, maxValue, [=](uint32_t x, uint32_t y, uint32_t c) {
    if (channels % 2 == 0 && c == channels - 1) return (x + 2 * y) % 4 * (maxValue / 3);
    if (maxValue == 255) return (x * 37 + y * 91 + c * 53 + x * y) % 256;
    return (x * 4099 + y * 9001 + c * 17389 + x * y * 7) % 65536;
  });
}

// Gentle gradients, which lossy coding keeps close.
Samples Smooth(uint32_t channels) {
  return MakeSamples(testSize, channels, 255, [](uint32_t x, uint32_t y, uint32_t c) {
    return 20 + x * 3 + y * 2 + c * 30;
  });
}

// The same samples upside down, or right to left.
Samples Flipped(const Samples& samples) {
  return MakeSamples(samples.size, samples.channels, samples.maxValue,
                     [&](uint32_t x, uint32_t y, uint32_t c) {
                       size_t pixel = size_t{samples.size.height - 1 - y} * samples.size.width + x;
                       return samples.At(pixel, c);
                     });
}

Samples Mirrored(const Samples& samples) {
  return MakeSamples(samples.size, samples.channels, samples.maxValue,
                     [&](uint32_t x, uint32_t y, uint32_t c) {
                       size_t pixel = size_t{y} * samples.size.width + samples.size.width - 1 - x;
                       return samples.At(pixel, c);
                     });
}

// Palette indices and the colours (and alphas, when `alphas`) they give: entry n is
// (n, 255 - n, 7n), its alpha 0, 127 or 254.
Samples Indices() {
  return MakeSamples(testSize, 1, 255,
                     [](uint32_t x, uint32_t y, uint32_t) { return (x + 3 * y) % 200; });
}

Samples PaletteColours(bool alphas) {
  Samples indices = Indices();
  return MakeSamples(testSize, alphas ? 4 : 3, 255, [&](uint32_t x, uint32_t y, uint32_t c) {
    uint32_t n = indices.At(size_t{y} * testSize.width + x, 0);
    const uint32_t entry[4] = {n, 255 - n, n * 7 % 256, n % 3 * 127};
    return entry[c];
  });
}

constexpr const char* pilPalette =
    "i.putpalette(bytes(v for n in range(256) for v in (n, 255 - n, n * 7 % 256)))";

// Black and white.
Samples Bilevel() {
  return MakeSamples(testSize, 1, 255, [](uint32_t x, uint32_t y, uint32_t) {
    return (x * x + y) % 3 == 0 ? 255u : 0u;
  });
}

// A file that another program makes as "out" from the samples (given as src.pam and src.raw),
// and what it must decode to.
struct MadeCase {
  std::string what;
  Samples source;
  std::string command;
  Samples expected;
  uint32_t channels;
  bool sixteenBit;
  uint32_t tolerance = 0;  // at 16 bits: 0 for lossless formats
};

// A PIL command that makes "out" from src.raw, as an image `i` of `mode`, by `then`.
std::string Pil(const std::string& python, const std::string& mode, const std::string& then) {
  return python + " -c 'from PIL import Image; i = Image.frombytes(\"" + mode + "\", (" +
         std::to_string(testSize.width) + ", " + std::to_string(testSize.height) +
         "), open(\"src.raw\", \"rb\").read()); " + then + "'";
}

void CheckMadeCases(Decoder decode, const std::vector<MadeCase>& cases) {
  for (const MadeCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    dir.Write("src.pam", PamOf(c.source));
    dir.Write("src.raw", RawOf(c.source));
    if (!RunCommand(c.command)) {
      ADD_FAILURE() << "failed: " << c.command;
      continue;
    }
    try {
      DecodedPicture picture = decode(dir.Read("out"), "out");
      EXPECT_EQ(picture.channels, c.channels);
      EXPECT_EQ(picture.sixteenBit, c.sixteenBit);
      EXPECT_EQ(CompareSamples(picture, c.expected, c.tolerance), "");
    } catch (const ImageError& error) {
      ADD_FAILURE() << error.message;
    }
  }
}

// Skips the test unless every program is there.
#define REQUIRE_PROGRAMS(...)                                                 \
  for (const char* program : {__VA_ARGS__}) {                                 \
    if (!HasProgram(program)) GTEST_SKIP() << program << " is not installed"; \
  }

#define REQUIRE_PIL(python)               \
  const std::string python = PilPython(); \
  if (python.empty()) GTEST_SKIP() << "no Python with PIL is installed"

// Samples as the GIF decoder and a WebP animation give them: RGBA, opaque.
Samples Opaque(const Samples& samples) {
  return MakeSamples(samples.size, 4, 255, [&](uint32_t x, uint32_t y, uint32_t c) {
    size_t pixel = size_t{y} * samples.size.width + x;
    return c == 3 ? 255u : samples.At(pixel, samples.channels >= 3 ? c : 0);
  });
}

// --- PNG ------------------------------------------------------------------------------------

TEST(DecodePng, ReadsEveryKindPilWrites) {
  REQUIRE_PIL(py);
  Samples grey = Busy(1);
  Samples transparentGrey = MakeSamples(testSize, 2, 255, [&](uint32_t x, uint32_t y, uint32_t c) {
    uint32_t level = grey.At(size_t{y} * testSize.width + x, 0);
    return c == 0 ? level : level == 91 ? 0u : 255u;
  });
  const std::string save = "i.save(\"out\", \"PNG\")";
  CheckMadeCases(
      DecodePng,
      {
          {"grey", grey, Pil(py, "L", save), grey, 1, false},
          {"grey and alpha", Busy(2), Pil(py, "LA", save), Busy(2), 2, false},
          {"RGB", Busy(3), Pil(py, "RGB", save), Busy(3), 3, false},
          {"RGBA", Busy(4), Pil(py, "RGBA", save), Busy(4), 4, false},
          {"16-bit grey", Busy(1, 65535), Pil(py, "I;16", save), Busy(1, 65535), 1, true},
          {"1-bit grey", Bilevel(),
           Pil(py, "L", "i.convert(\"1\", dither=0).save(\"out\", \"PNG\")"), Bilevel(), 1, false},
          {"palette", Indices(), Pil(py, "P", std::string(pilPalette) + "; " + save),
           PaletteColours(false), 3, false},
          {"palette with tRNS", Indices(),
           Pil(py, "P",
               std::string(pilPalette) +
                   "; i.save(\"out\", \"PNG\", transparency=bytes(n % 3 * 127 "
                   "for n in range(256)))"),
           PaletteColours(true), 4, false},
          {"grey with tRNS", grey, Pil(py, "L", "i.save(\"out\", \"PNG\", transparency=91)"),
           transparentGrey, 2, false},
      });
}

TEST(DecodePng, ReadsDepthsAndInterlacingImageMagickWrites) {
  REQUIRE_PROGRAMS("convert");
  Samples fourBit = MakeSamples(testSize, 1, 255,
                                [](uint32_t x, uint32_t y, uint32_t) { return (x + y) % 16 * 17; });
  const std::string convert = "convert src.pam ";
  CheckMadeCases(
      DecodePng,
      {
          {"16-bit RGB", Busy(3, 65535), convert + "-define png:color-type=2 -depth 16 png:out",
           Busy(3, 65535), 3, true},
          {"16-bit RGBA", Busy(4, 65535), convert + "-define png:color-type=6 -depth 16 png:out",
           Busy(4, 65535), 4, true},
          {"interlaced RGB", Busy(3), convert + "-interlace PNG -define png:color-type=2 png:out",
           Busy(3), 3, false},
          {"interlaced 16-bit grey and alpha", Busy(2, 65535),
           convert + "-interlace PNG -define png:color-type=4 -depth 16 png:out", Busy(2, 65535), 2,
           true},
          {"4-bit grey", fourBit,
           convert + "-define png:color-type=0 -define png:bit-depth=4 png:out", fourBit, 1, false},
      });
}

TEST(DecodePng, ReadsItsOwnPalettePng) {
  IndexedPicture picture;
  picture.size = {9, 4};
  for (uint32_t i = 0; i < 36; ++i) picture.pixels.push_back(static_cast<uint8_t>(i * 7));
  for (int i = 0; i < 768; ++i) picture.palette[i] = static_cast<uint8_t>(i * 7 + 3);
  DecodedPicture decoded = DecodePng(EncodePalettePng(picture), "p.png");
  ASSERT_EQ(decoded.size, picture.size);
  ASSERT_EQ(decoded.channels, 3u);
  const uint8_t* colour = &picture.palette[picture.pixels[5] * 3];
  EXPECT_EQ(Bytes(&decoded.samples[15], &decoded.samples[18]), Bytes(colour, colour + 3));
}

// The palette PNG as libpng writes it with its defaults (zlib's default level, no filter for a
// palette): the size the program's own writer is held to.
Bytes LibpngPalettePng(const IndexedPicture& picture) {
  struct Sink {
    static void Write(png_structp png, png_bytep data, size_t size) {
      auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
      bytes->insert(bytes->end(), data, data + size);
    }
    static void Flush(png_structp) {}
  };
  Bytes bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> rows;
  for (uint32_t y = 0; y < picture.size.height; ++y) {
    rows.push_back(const_cast<png_bytep>(&picture.pixels[size_t{y} * picture.size.width]));
  }
  png_color entries[256];
  for (int i = 0; i < 256; ++i) {
    entries[i] = {picture.palette[i * 3], picture.palette[i * 3 + 1], picture.palette[i * 3 + 2]};
  }
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_write_fn(png, &bytes, Sink::Write, Sink::Flush);
    png_set_IHDR(png, info, picture.size.width, picture.size.height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, entries, 256);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
  } else {
    bytes.clear();
  }
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// A capture as the program draws one, 1280 x 1024: each row's first strip of 100 pixels is noise
// or a row of a 128 x 128 texture of random colours, and every pixel after it repeats the one a
// separation to its left that a dome in the middle narrows.
IndexedPicture StereogramLike(bool texture) {
  std::mt19937 random(1234);
  std::uniform_int_distribution<int> index(0, 255);
  Bytes tile(128 * 128);
  for (uint8_t& pixel : tile) pixel = static_cast<uint8_t>(index(random));
  IndexedPicture picture;
  picture.size = {1280, 1024};
  picture.pixels.resize(1280 * 1024);
  for (int i = 0; i < 768; ++i) picture.palette[i] = static_cast<uint8_t>(index(random));
  for (int y = 0; y < 1024; ++y) {
    uint8_t* row = &picture.pixels[size_t(y) * 1280];
    for (int x = 0; x < 100; ++x) {
      row[x] = texture ? tile[(y % 128) * 128 + x] : static_cast<uint8_t>(index(random) % 2 * 15);
    }
    for (int x = 100; x < 1280; ++x) {
      double dx = (x - 640) / 400.0, dy = (y - 512) / 400.0;
      int lift = dx * dx + dy * dy < 1 ? static_cast<int>(20 * (1 - dx * dx - dy * dy)) : 0;
      row[x] = row[x - 100 + lift];
    }
  }
  return picture;
}

// Noise of two colours is where a deflate that matches greedily loses most (3.6 times libpng's
// size at libdeflate's level 1); a texture of random colours is read back whole.
TEST(EncodePalettePng, WritesNoiseNoLargerThanLibpngAtItsDefaultLevel) {
  for (bool texture : {false, true}) {
    IndexedPicture picture = StereogramLike(texture);
    Bytes ours = EncodePalettePng(picture);
    Bytes libpngs = LibpngPalettePng(picture);
    ASSERT_FALSE(libpngs.empty());
    if (!texture) {
      EXPECT_LE(ours.size(), libpngs.size());
    }
    DecodedPicture decoded = DecodePng(ours, "p.png");
    ASSERT_EQ(decoded.size, picture.size);
    const uint8_t* last = &picture.palette[picture.pixels.back() * 3];
    EXPECT_EQ(Bytes(decoded.samples.end() - 3, decoded.samples.end()), Bytes(last, last + 3));
  }
}

// Colours are written filtered where that compresses better and unfiltered where not: a smooth
// photograph-like picture (its rows bending, so that
// neither the left nor the upper neighbour alone predicts a sample) and a tiled noise each
// come back sample for sample (an odd width, so that the filters' left neighbours cross pixels),
// the smooth one far smaller than its samples.
TEST(EncodeRgbPng, ReadsBackSmoothAndTiledColours) {
  std::mt19937 random(99);
  std::uniform_int_distribution<int> sample(0, 255);
  Bytes tile(17 * 3);
  for (uint8_t& value : tile) value = static_cast<uint8_t>(sample(random));
  for (bool smooth : {true, false}) {
    DecodedPicture picture{{301, 257}, 3, false, {}, ""};
    for (uint32_t y = 0; y < 257; ++y) {
      for (uint32_t x = 0; x < 301; ++x) {
        for (uint32_t c = 0; c < 3; ++c) {
          picture.samples.push_back(smooth ? static_cast<uint8_t>(x * 3 + y * y / 7 + c * 40)
                                           : tile[(x % 17) * 3 + c]);
        }
      }
    }
    Bytes png = EncodeRgbPng(picture);
    DecodedPicture decoded = DecodePng(png, "c.png");
    ASSERT_EQ(decoded.size, picture.size) << smooth;
    ASSERT_EQ(decoded.channels, 3u) << smooth;
    EXPECT_EQ(decoded.samples, picture.samples) << smooth;
    if (smooth) {
      EXPECT_LT(png.size(), picture.samples.size() / 20);
    }
  }
}

// An 8-bit grey picture makes the depth map that the same levels at 16 bits make, kept at its
// size, shrunk or inverted; kept at its size, its levels are the depths.
TEST(ImportDepthMap, TakesEightBitGreyAsItsSixteenBitTwin) {
  DecodedPicture eight{{150, 90}, 1, false, {}, ""};
  DecodedPicture sixteen{{150, 90}, 1, true, {}, ""};
  for (uint32_t i = 0; i < 150 * 90; ++i) {
    uint8_t level = static_cast<uint8_t>((i * 37) ^ (i / 150));
    eight.samples.push_back(level);
    uint16_t wide = static_cast<uint16_t>(level * 257);
    sixteen.samples.resize(sixteen.samples.size() + 2);
    std::memcpy(&sixteen.samples[i * 2], &wide, 2);
  }
  Bytes png8 = EncodeGreyPng(eight), png16 = EncodeGreyPng(sixteen);
  for (PictureSize limit : {PictureSize{}, PictureSize{400, 400}, PictureSize{100, 100}}) {
    for (bool invert : {false, true}) {
      IndexedPicture fromEight = ImportDepthMap(png8, "g.png", limit, invert);
      IndexedPicture fromSixteen = ImportDepthMap(png16, "g.png", limit, invert);
      EXPECT_EQ(fromEight.size, fromSixteen.size) << limit.width << " " << invert;
      EXPECT_EQ(fromEight.pixels, fromSixteen.pixels) << limit.width << " " << invert;
      EXPECT_EQ(fromEight.palette, GreyRamp());
    }
  }
  IndexedPicture kept = ImportDepthMap(png8, "g.png", {});
  EXPECT_EQ(kept.pixels, eight.samples);
  IndexedPicture inverted = ImportDepthMap(png8, "g.png", {}, true);
  EXPECT_EQ(inverted.pixels[1], 255 - eight.samples[1]);
}

// --- JPEG -----------------------------------------------------------------------------------

// Lossy coding of the smooth samples stays within a few levels of them.
constexpr uint32_t jpegTolerance = 6 * 257;

TEST(DecodeJpeg, ReadsBaselineProgressiveAndGrey) {
  REQUIRE_PROGRAMS("cjpeg", "pamtopnm");
  const std::string ppm = "pamtopnm src.pam > src.pnm && cjpeg -quality 95 ";
  CheckMadeCases(
      DecodeJpeg,
      {
          {"baseline", Smooth(3), ppm + "src.pnm > out", Smooth(3), 3, false, jpegTolerance},
          {"progressive", Smooth(3), ppm + "-progressive src.pnm > out", Smooth(3), 3, false,
           jpegTolerance},
          {"grey", Smooth(1), ppm + "-grayscale src.pnm > out", Smooth(1), 1, false, jpegTolerance},
          {"restart markers, 4:4:4", Smooth(3), ppm + "-restart 1 -sample 1x1 src.pnm > out",
           Smooth(3), 3, false, jpegTolerance},
      });
}

TEST(DecodeJpeg, TurnsImageMagicksCmykAndYcckBackIntoItsColours) {
  REQUIRE_PROGRAMS("convert");
  CheckMadeCases(DecodeJpeg,
                 {
                     {"CMYK", Smooth(3), "convert src.pam -colorspace CMYK -quality 95 jpg:out",
                      Smooth(3), 3, false, jpegTolerance},
                     // JCS_YCCK: the inks coded as YCbCr and K, which libjpeg turns back.
                     {"YCCK", Smooth(3),
                      "convert src.pam -colorspace CMYK -define jpeg:colorspace=5 -quality 95 "
                      "jpg:out",
                      Smooth(3), 3, false, jpegTolerance},
                 });
}

// Saves `inks` through PIL as a CMYK picture (`file`, with PIL's save arguments `format`), and
// checks that `decode` gives the RGB that PIL's own decode of the file gives.
void ExpectPilsCmykDecoded(const std::string& py, const Samples& inks, const std::string& file,
                           const std::string& format, decltype(&DecodeJpeg) decode) {
  ScopedTempDir dir;
  dir.Write("src.raw", RawOf(inks));
  ASSERT_TRUE(RunCommand(Pil(py, "CMYK",
                             "i.save(\"" + file + "\", " + format +
                                 "); open(\"rgb.raw\", "
                                 "\"wb\").write(Image.open(\"" +
                                 file + "\").convert(\"RGB\").tobytes())")));
  Bytes rgb = dir.Read("rgb.raw");
  ASSERT_EQ(rgb.size(), size_t{testSize.width} * testSize.height * 3);
  Samples pils{testSize, 3, 255, std::vector<uint32_t>(rgb.begin(), rgb.end())};
  DecodedPicture picture = decode(dir.Read(file), file);
  EXPECT_EQ(picture.channels, 3u);
  EXPECT_EQ(CompareSamples(picture, pils, 257), "");
}

// PIL writes CMYK inverted with Adobe's marker, and its own decode of the file is the reference.
TEST(DecodeJpeg, AgreesWithPilOnCmyk) {
  REQUIRE_PIL(py);
  Samples inks = MakeSamples(testSize, 4, 255, [](uint32_t x, uint32_t y, uint32_t c) {
    return c == 3 ? x * 2 + y : 200 - x * 3 - y * c;
  });
  ExpectPilsCmykDecoded(py, inks, "out.jpg", "\"JPEG\", quality=95", DecodeJpeg);
}

// --- WebP -----------------------------------------------------------------------------------

TEST(DecodeWebP, ReadsLosslessLossyAndAlpha) {
  REQUIRE_PROGRAMS("convert", "cwebp");
  const std::string png = "convert src.pam png:src.png && cwebp -quiet ";
  CheckMadeCases(
      DecodeWebP,
      {
          {"lossless RGB", Busy(3), png + "-lossless -exact src.png -o out", Busy(3), 3, false},
          {"lossless RGBA", Busy(4), png + "-lossless -exact src.png -o out", Busy(4), 4, false},
          {"lossy RGB", Smooth(3), png + "-q 100 src.png -o out", Smooth(3), 3, false,
           jpegTolerance},
      });
}

// Of an animation, the first frame, as the program draws one picture; the others are said.
TEST(DecodeWebP, ReadsTheFirstFrameOfAnAnimation) {
  REQUIRE_PROGRAMS("convert", "img2webp");
  ScopedTempDir dir;
  dir.Write("a.pam", PamOf(Busy(3)));
  dir.Write("b.pam", PamOf(Smooth(3)));
  ASSERT_TRUE(
      RunCommand("convert a.pam a.png && convert b.pam b.png && "
                 "img2webp -lossless a.png b.png a.png -o anim.webp"));
  DecodedPicture picture = DecodeWebP(dir.Read("anim.webp"), "anim.webp");
  EXPECT_EQ(picture.channels, 4u);
  EXPECT_EQ(CompareSamples(picture, Opaque(Busy(3)), 0), "");
  EXPECT_EQ(picture.remark, "'anim.webp' has 2 more frames: kaldrix-pcx animate plays them");
}

// --- TIFF -----------------------------------------------------------------------------------

// Premultiplied colours, which a file with associated alpha holds, lose precision where alpha is
// small: alpha never below a third here.
Samples AssociatedSource() {
  Samples samples = Busy(4, 65535);
  for (size_t i = 0; i < samples.Pixels(); ++i) {
    samples.values[i * 4 + 3] = 21845 * (1 + i % 3);
  }
  return samples;
}

TEST(DecodeTiff, ReadsGreyAndRgbAtTheirDepth) {
  REQUIRE_PROGRAMS("convert", "tiffcp", "tiffset");
  const std::string tiff = "convert src.pam ";
  const std::string copy = tiff + "tiff:a.tif && tiffcp ";
  Samples whiteIsZero = Busy(1);
  for (uint32_t& value : whiteIsZero.values) value = 255 - value;
  CheckMadeCases(
      DecodeTiff,
      {
          {"grey", Busy(1), tiff + "-compress None tiff:out", Busy(1), 1, false},
          {"16-bit grey, LZW", Busy(1, 65535), tiff + "-compress LZW tiff:out", Busy(1, 65535), 1,
           true},
          {"grey and alpha", Busy(2), tiff + "tiff:out", Busy(2), 2, false},
          {"RGB, deflate", Busy(3), tiff + "-compress Zip tiff:out", Busy(3), 3, false},
          {"16-bit RGB in separate planes", Busy(3, 65535), tiff + "-interlace Plane tiff:out",
           Busy(3, 65535), 3, true},
          {"RGBA, unassociated", Busy(4), tiff + "-define tiff:alpha=unassociated tiff:out",
           Busy(4), 4, false},
          {"16-bit RGBA, associated", AssociatedSource(),
           tiff + "-define tiff:alpha=associated tiff:out", AssociatedSource(), 4, true, 4},
          {"RGB in tiles", Busy(3), copy + "-t -w 16 -l 16 a.tif out", Busy(3), 3, false},
          {"16-bit RGBA in tiles and planes", Busy(4, 65535),
           tiff + "-interlace Plane -define tiff:tile-geometry=16x16 tiff:out", Busy(4, 65535), 4,
           true},
          {"grey and alpha in tiles and planes", Busy(2),
           copy + "-t -w 16 -l 16 -p separate a.tif out", Busy(2), 2, false},
          // The tag changed, the samples kept: they now mean the opposite.
          {"min-is-white", Busy(1), tiff + "-compress None tiff:out && tiffset -s 262 0 out",
           whiteIsZero, 1, false},
          {"right to left", Busy(3), tiff + "tiff:out && tiffset -s 274 2 out", Mirrored(Busy(3)),
           3, false},
          {"bottom row first", Busy(1), tiff + "tiff:out && tiffset -s 274 4 out", Flipped(Busy(1)),
           1, false},
      });
}

TEST(DecodeTiff, ReadsOtherKindsAsRgb) {
  REQUIRE_PROGRAMS("convert", "tiffcp", "tiffset");
  REQUIRE_PIL(py);
  const std::string palette = std::string(pilPalette) + "; i.save(\"out\", \"TIFF\")";
  CheckMadeCases(
      DecodeTiff,
      {
          {"palette", Indices(), Pil(py, "P", palette), PaletteColours(false), 3, false},
          {"palette, bottom row first", Indices(),
           Pil(py, "P", palette) + " && tiffset -s 274 4 out", Flipped(PaletteColours(false)), 3,
           false},
          {"1-bit", Bilevel(), Pil(py, "L", "i.convert(\"1\", dither=0).save(\"out\", \"TIFF\")"),
           Bilevel(), 3, false},
          {"JPEG, YCbCr", Smooth(3), "convert src.pam tiff:a.tif && tiffcp -c jpeg a.tif out",
           Smooth(3), 3, false, jpegTolerance},
      });
}

TEST(DecodeTiff, AgreesWithPilOnCmyk) {
  REQUIRE_PIL(py);
  Samples inks = MakeSamples(testSize, 4, 255, [](uint32_t x, uint32_t y, uint32_t c) {
    return (x * 37 + y * 91 + c * 53) % 256;
  });
  ExpectPilsCmykDecoded(py, inks, "out.tif", "\"TIFF\"", DecodeTiff);
}

// --- BMP ------------------------------------------------------------------------------------

TEST(DecodeBmp, ReadsWhatImageMagickAndPilWrite) {
  REQUIRE_PROGRAMS("convert");
  REQUIRE_PIL(py);
  CheckMadeCases(
      DecodeBmp,
      {
          {"24-bit", Busy(3), "convert src.pam bmp3:out", Busy(3), 3, false},
          {"32-bit with alpha", Busy(4), "convert src.pam bmp:out", Busy(4), 4, false},
          {"8-bit palette", Indices(),
           Pil(py, "P", std::string(pilPalette) + "; i.save(\"out\", \"BMP\")"),
           PaletteColours(false), 3, false},
          {"1-bit", Bilevel(), Pil(py, "L", "i.convert(\"1\", dither=0).save(\"out\", \"BMP\")"),
           Bilevel(), 3, false},
      });
}

// ImageMagick saves palette BMPs run-length encoded (compression 1, RLE8).
TEST(DecodeBmp, ReadsRunLengthEncodingAsPilDoes) {
  REQUIRE_PROGRAMS("convert");
  REQUIRE_PIL(py);
  ScopedTempDir dir;
  dir.Write("src.pam", PamOf(Indices()));
  ASSERT_TRUE(RunCommand("convert src.pam -type Palette bmp3:rle.bmp && " + py +
                         " -c 'from PIL import Image; open(\"rgb.raw\", \"wb\").write("
                         "Image.open(\"rle.bmp\").convert(\"RGB\").tobytes())'"));
  Bytes file = dir.Read("rle.bmp");
  ASSERT_EQ(file[30], 1) << "ImageMagick no longer codes it run-length";
  Bytes rgb = dir.Read("rgb.raw");
  ASSERT_EQ(rgb.size(), size_t{testSize.width} * testSize.height * 3);
  Samples pils{testSize, 3, 255, std::vector<uint32_t>(rgb.begin(), rgb.end())};
  DecodedPicture picture = DecodeBmp(file, "rle.bmp");
  EXPECT_EQ(picture.channels, 3u);
  EXPECT_EQ(CompareSamples(picture, pils, 0), "");
}

// A 24-bit BMP of `width` x `height` (negative: top row first) whose pixel i is (i, 2i, 3i),
// rows as stored, of which `rows` are in the file.
Bytes MinimalBmp(int32_t width, int32_t height, uint32_t rows) {
  uint32_t rowBytes = (static_cast<uint32_t>(std::abs(width)) * 3 + 3) / 4 * 4;
  Bytes file(54);
  auto put32 = [&](size_t at, uint32_t value) { std::memcpy(&file[at], &value, 4); };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, 54 + rowBytes * rows);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  file[26] = 1;
  file[28] = 24;
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t i = 0; i < rowBytes; ++i) {
      uint32_t pixel = y * static_cast<uint32_t>(std::abs(width)) + i / 3;
      file.push_back(i < static_cast<uint32_t>(std::abs(width)) * 3
                         ? static_cast<uint8_t>(pixel * (3 - i % 3))  // stored blue first
                         : 0);
    }
  }
  return file;
}

TEST(DecodeBmp, ReadsRowsBottomUpOrTopDown) {
  DecodedPicture bottomUp = DecodeBmp(MinimalBmp(3, 2, 2), "b.bmp");
  DecodedPicture topDown = DecodeBmp(MinimalBmp(3, -2, 2), "t.bmp");
  ASSERT_EQ(bottomUp.size, (PictureSize{3, 2}));
  ASSERT_EQ(topDown.size, (PictureSize{3, 2}));
  // Stored pixel 4 (the second row's second) is (4, 8, 12): the top row's in a bottom-up file.
  EXPECT_EQ(Bytes(&bottomUp.samples[3], &bottomUp.samples[6]), (Bytes{4, 8, 12}));
  EXPECT_EQ(Bytes(&topDown.samples[12], &topDown.samples[15]), (Bytes{4, 8, 12}));
}

// --- netpbm ---------------------------------------------------------------------------------

TEST(DecodeNetpbm, ReadsWhatTheNetpbmToolsWrite) {
  REQUIRE_PROGRAMS("pamtopnm", "pamtopam", "pamdepth", "pamthreshold");
  const std::string pbm = "pamtopnm src.pam | pamthreshold -simple | pamtopnm ";
  CheckMadeCases(
      DecodeNetpbm,
      {
          {"raw PPM", Busy(3), "pamtopnm src.pam > out", Busy(3), 3, false},
          {"plain PPM", Busy(3), "pamtopnm -plain src.pam > out", Busy(3), 3, false},
          {"raw 16-bit PGM", Busy(1, 65535), "pamtopnm src.pam > out", Busy(1, 65535), 1, true},
          {"plain 16-bit PGM", Busy(1, 65535), "pamtopnm -plain src.pam > out", Busy(1, 65535), 1,
           true},
          {"raw PBM", Bilevel(), pbm + "> out", Bilevel(), 1, false},
          {"plain PBM", Bilevel(), pbm + "-plain > out", Bilevel(), 1, false},
          {"PAM, 16-bit RGBA", Busy(4, 65535), "pamtopam < src.pam > out", Busy(4, 65535), 4, true},
          {"PAM, grey and alpha", Busy(2), "pamtopam < src.pam > out", Busy(2), 2, false},
          // 1023 levels come back at 16 bits within half a step of 64; 15 at 8 bits within 8.5.
          {"maxval 1023", Busy(1), "pamdepth 1023 src.pam > out", Busy(1), 1, true, 40},
          {"maxval 15", Busy(3), "pamdepth 15 src.pam | pamtopnm > out", Busy(3), 3, false, 2200},
      });
}

TEST(DecodeNetpbm, ScalesEveryMaxvalWithRounding) {
  struct ScaleCase {
    Bytes file;
    uint32_t channels;
    bool sixteenBit;
    std::vector<uint32_t> samples;  // at 16 bits
  };
  Bytes raw8 = Text("P5\n3 1\n255\n");
  raw8.insert(raw8.end(), {0, 128, 255});
  Bytes raw16 = Text("P5 2 1 65535 ");
  raw16.insert(raw16.end(), {0x12, 0x34, 0xFF, 0xFF});
  Bytes raw1023 = Text("P5 2 1 1023\t");
  raw1023.insert(raw1023.end(), {0x01, 0xFF, 0x03, 0xFF});  // 511 and 1023
  Bytes rawBits = Text("P4 10 1\n");
  rawBits.insert(rawBits.end(), {0b10100000, 0b01000000});  // 1 is black
  const ScaleCase cases[] = {
      {Text("P2\n# a comment\n2 2\n# another\n1\n0 1\n1\n0\n"), 1, false, {0, 65535, 65535, 0}},
      {Text("P2 3 1 255 0 128 255"), 1, false, {0, 128 * 257, 65535}},
      {raw8, 1, false, {0, 128 * 257, 65535}},
      {raw16, 1, true, {0x1234, 0xFFFF}},
      {raw1023, 1, true, {32735, 65535}},  // 511 / 1023 of 65535 is 32735.47
      {Text("P2 2 1 3 1 2"), 1, false, {85 * 257, 170 * 257}},
      {Text("P3 1 1 1000 0 500 1000"), 3, true, {0, 32768, 65535}},  // 32767.5 rounds up
      {Text("P1 3 1 1 0 1"), 1, false, {0, 65535, 0}},
      {rawBits, 1, false, {0, 65535, 0, 65535, 65535, 65535, 65535, 65535, 65535, 0}},
      {Text(
           "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 1\nTUPLTYPE BLACKANDWHITE_ALPHA\nENDHDR\n\1\0"s),
       2,
       false,
       {65535, 0}},
  };
  for (const ScaleCase& c : cases) {
    std::string header(c.file.begin(), c.file.begin() + 6);
    SCOPED_TRACE(header);
    DecodedPicture picture = DecodeNetpbm(c.file, "a.pnm");
    EXPECT_EQ(picture.channels, c.channels);
    EXPECT_EQ(picture.sixteenBit, c.sixteenBit);
    std::vector<uint32_t> samples;
    for (size_t i = 0; i < c.samples.size(); ++i) {
      samples.push_back(picture.Sample(i / c.channels, static_cast<uint32_t>(i % c.channels)));
    }
    EXPECT_EQ(samples, c.samples);
  }
}

TEST(DecodeNetpbm, RefusesMalformedFiles) {
  struct Refusal {
    std::string file;
    std::string message;  // its start
  };
  const std::string unreadable = "'f' is not a readable netpbm file: ";
  const Refusal refusals[] = {
      {"P8 1 1 255 abc", unreadable},
      {"P2 2", unreadable},
      {"P2 2 x 255", unreadable},
      {"P2 2 1 0 0 0", unreadable},
      {"P2 2 1 65536 0 0", unreadable},
      {"P5 2 1 255", unreadable},
      {"P2 2 1 255 0", unreadable + "the file ends before its last pixel"},
      {"P2 2 1 255 0 256", unreadable},
      {"P2 0 1 255", unreadable},
      {"P2 70000 1 255 ", "'f' is 70000x1 pixels; at most 65535 a side can be kept"},
      {"P5 2 1 255 A", unreadable + "the file ends before its last pixel"},
      {"P5 2 1 65535 AAA", unreadable + "the file ends before its last pixel"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nTUPLTYPE HEIGHTS\nENDHDR\nA",
       unreadable + "its tuple type 'HEIGHTS' with 1 planes is not a picture's"},
      {"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\nAAAAA",
       unreadable + "its tuple type 'RGB_ALPHA' with 5 planes is not a picture's"},
  };
  for (const Refusal& refusal : refusals) {
    std::string message = ErrorOf([&] { DecodeNetpbm(Text(refusal.file), "f"); });
    EXPECT_TRUE(message.starts_with(refusal.message)) << refusal.file << ": " << message;
  }
}

// --- GIF and TGA ----------------------------------------------------------------------------

TEST(DecodeGif, ReadsTheFirstFramePilWrites) {
  REQUIRE_PIL(py);
  Samples grey = Busy(1);
  // Index 7 transparent: black and clear.
  Samples transparent = MakeSamples(testSize, 4, 255, [&](uint32_t x, uint32_t y, uint32_t c) {
    size_t pixel = size_t{y} * testSize.width + x;
    const uint32_t index = Indices().At(pixel, 0);
    return index == 7 ? 0u : PaletteColours(false).At(pixel, c % 3) * (c < 3) + 255u * (c == 3);
  });
  CheckMadeCases(
      DecodeGif,
      {
          {"grey", grey, Pil(py, "L", "i.save(\"out\", \"GIF\")"), Opaque(grey), 4, false},
          {"interlaced", grey, Pil(py, "L", "i.save(\"out\", \"GIF\", interlace=True)"),
           Opaque(grey), 4, false},
          {"palette with a transparent colour", Indices(),
           Pil(py, "P", std::string(pilPalette) + "; i.save(\"out\", \"GIF\", transparency=7)"),
           transparent, 4, false},
          {"three frames", grey,
           Pil(py, "L",
               "i.save(\"out\", \"GIF\", save_all=True, append_images=[Image.new(\"L\", i.size, "
               "9)] * 2)"),
           Opaque(grey), 4, false},
      });
}

// The frames after the first are counted, not read: a frame cut short is not counted, and a file
// that ends after its first frame is that frame.
TEST(DecodeGif, SaysHowManyFramesItLeftOut) {
  REQUIRE_PIL(py);
  ScopedTempDir dir;
  ASSERT_TRUE(RunCommand(py + " -c 'from PIL import Image; i = Image.new(\"L\", (64, 64), 5); "
                              "i.save(\"one\", \"GIF\"); i.save(\"four\", \"GIF\", "
                              "save_all=True, append_images=[Image.new(\"L\", i.size, n * 40) "
                              "for n in range(1, 4)])'"));
  EXPECT_EQ(DecodeGif(dir.Read("one"), "one.gif").remark, "");
  Bytes four = dir.Read("four");
  EXPECT_EQ(DecodeGif(four, "a.gif").remark,
            "'a.gif' has 3 more frames: kaldrix-pcx animate plays them");
  Bytes cut(four.begin(), four.end() - 20);
  EXPECT_EQ(DecodeGif(cut, "a.gif").remark,
            "'a.gif' has 2 more frames: kaldrix-pcx animate plays them");
}

// ImageMagick's TGA (stored top row first under a header that says bottom row first, read so by
// PIL too) is compared with PIL's reading of it in the end-to-end tests.
TEST(DecodeTga, ReadsWhatPilWrites) {
  REQUIRE_PIL(py);
  auto save = [](const std::string& options) { return "i.save(\"out\", \"TGA\"" + options + ")"; };
  CheckMadeCases(
      DecodeTga,
      {
          {"grey", Busy(1), Pil(py, "L", save("")), Busy(1), 1, false},
          {"RGB", Busy(3), Pil(py, "RGB", save("")), Busy(3), 3, false},
          {"RGBA run-length", Busy(4), Pil(py, "RGBA", save(", rle=True")), Busy(4), 4, false},
          {"grey run-length", Busy(1), Pil(py, "L", save(", rle=True")), Busy(1), 1, false},
          {"palette", Indices(), Pil(py, "P", std::string(pilPalette) + "; " + save("")),
           PaletteColours(false), 3, false},
      });
}

// A file of no signature is a TGA by its name or by the footer of TGA 2.0, with a header that
// makes sense; files with a signature stay what it says, whatever their name.
TEST(SniffPictureFormat, TakesATgaByItsNameOrFooterAndItsHeader) {
  Bytes header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0};
  Bytes withFooter = header;
  withFooter.resize(18 + 4 * 2 * 3 + 8, 0);
  Bytes footer = Text("TRUEVISION-XFILE.");
  footer.push_back(0);
  withFooter.insert(withFooter.end(), footer.begin(), footer.end());
  auto typed = [&](uint8_t type, uint8_t bits, uint8_t mapType) {
    Bytes changed = header;
    changed[1] = mapType;
    changed[2] = type;
    changed[16] = bits;
    if (mapType == 1) changed[5] = 16, changed[7] = 24;
    return changed;
  };
  struct Case {
    std::string what;
    Bytes bytes;
    std::string name;
    PictureFormat format;
  };
  const Case cases[] = {
      {"named .tga", header, "x.tga", PictureFormat::Tga},
      {"named .TGA", header, "X.TGA", PictureFormat::Tga},
      {"without the name", header, "x.bin", PictureFormat::Unknown},
      {"with the footer", withFooter, "", PictureFormat::Tga},
      {"run-length colour-mapped", typed(9, 8, 1), "x.tga", PictureFormat::Tga},
      {"grey of 16 bits", typed(3, 16, 0), "x.tga", PictureFormat::Tga},
      {"colour-mapped without a map", typed(1, 8, 0), "x.tga", PictureFormat::Unknown},
      {"true colour of 8 bits", typed(2, 8, 0), "x.tga", PictureFormat::Unknown},
      {"image type 4", typed(4, 8, 0), "x.tga", PictureFormat::Unknown},
      {"no width", Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 24, 0}, "x.tga",
       PictureFormat::Unknown},
      {"a PCX named .tga", Bytes{10, 5, 1, 8, 0, 0, 0, 0, 3, 0, 2, 0, 72, 0, 72, 0, 0, 0}, "x.tga",
       PictureFormat::Unknown},
      {"a GIF named .tga", Text("GIF89a\x04\0\x02\0\0\0\0............"), "x.tga",
       PictureFormat::Gif},
      {"GIF87a", Text("GIF87a......"), "", PictureFormat::Gif},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SniffPictureFormat(c.bytes.data(), c.bytes.size(), c.name), c.format) << c.what;
  }
}

// --- Hostile files ----------------------------------------------------------------------------

uint32_t Crc32(const uint8_t* bytes, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

void PutBig32(Bytes& bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<uint8_t>(value >> shift));
}

// A PNG chunk with the length it claims, its CRC over what it holds.
void AddChunk(Bytes& png, const char* type, const Bytes& data, uint32_t claimedLength) {
  PutBig32(png, claimedLength);
  size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBig32(png, Crc32(&png[start], png.size() - start));
}

// A PNG whose header says `width` x `height` 8-bit grey, then, unless `chunk` is null, that
// chunk claiming `chunkLength` bytes, then the compressed data of one black pixel.
Bytes HostilePng(uint32_t width, uint32_t height, const char* chunk = nullptr,
                 uint32_t chunkLength = 0) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBig32(header, width);
  PutBig32(header, height);
  header.insert(header.end(), {8, 0, 0, 0, 0});
  AddChunk(png, "IHDR", header, 13);
  if (chunk != nullptr) AddChunk(png, chunk, Text("key\0\0"s), chunkLength);
  AddChunk(png, "IDAT", {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01}, 10);
  AddChunk(png, "IEND", {}, 0);
  return png;
}

// The bytes of a `width` x `height` 8-bit grey PNG whose level at (x, y) is `level(x, y)`, in
// Adam7 passes when `interlaced`, its data then followed by a second IDAT of `after` (a
// decompression bomb of zeros, or anything) and by no IEND: the file ends there.
template <typename Level>
Bytes PngFollowedBy(uint32_t width, uint32_t height, bool interlaced, Level level,
                    const Bytes& after) {
  struct Pass {
    uint32_t x, y, dx, dy;
  };
  const std::vector<Pass> passes =
      interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                     {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                 : std::vector<Pass>{{0, 0, 1, 1}};
  Bytes rows;
  for (const Pass& pass : passes) {
    if (pass.x >= width || pass.y >= height) continue;
    for (uint32_t y = pass.y; y < height; y += pass.dy) {
      rows.push_back(0);  // no filter
      for (uint32_t x = pass.x; x < width; x += pass.dx) rows.push_back(level(x, y));
    }
  }
  Bytes stream(compressBound(rows.size()));
  uLongf length = stream.size();
  compress2(stream.data(), &length, rows.data(), rows.size(), 9);
  stream.resize(length);
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBig32(header, width);
  PutBig32(header, height);
  header.insert(header.end(), {8, 0, 0, 0, static_cast<uint8_t>(interlaced)});
  AddChunk(png, "IHDR", header, 13);
  AddChunk(png, "IDAT", stream, static_cast<uint32_t>(stream.size()));
  AddChunk(png, "IDAT", after, static_cast<uint32_t>(after.size()));
  return png;
}

// Nothing after the row that completes the picture is read: data that follows its compressed
// rows, however much it would unpack to, and the chunks after them.
TEST(DecodePng, ReadsEveryRowAndNothingAfterThem) {
  auto level = [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(x * 31 + y * 7 + 1); };
  const Bytes junk = Text("no deflate data, no IEND after it");
  const PictureSize sizes[] = {{1, 1}, {3, 1}, {1, 3}, {2, 2}, {5, 9}, {9, 5}, {37, 21}};
  for (bool interlaced : {false, true}) {
    for (PictureSize size : sizes) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) +
                   (interlaced ? " interlaced" : ""));
      try {
        DecodedPicture picture =
            DecodePng(PngFollowedBy(size.width, size.height, interlaced, level, junk), "p.png");
        ASSERT_EQ(picture.size, size);
        ASSERT_EQ(picture.channels, 1u);
        for (uint32_t y = 0; y < size.height; ++y) {
          for (uint32_t x = 0; x < size.width; ++x) {
            ASSERT_EQ(picture.samples[y * size.width + x], level(x, y)) << x << "," << y;
          }
        }
      } catch (const ImageError& error) {
        ADD_FAILURE() << error.message;
      }
    }
  }
}

// A lossless WebP header claiming `width` x `height`, without the picture.
Bytes HostileWebP(uint32_t width, uint32_t height) {
  Bytes webp = Text("RIFF");
  webp.insert(webp.end(), {30, 0, 0, 0});
  Bytes rest = Text("WEBPVP8L");
  rest.insert(rest.end(), {10, 0, 0, 0, 0x2F});
  uint32_t bits = (width - 1) | (height - 1) << 14;
  for (int shift = 0; shift < 32; shift += 8) rest.push_back(static_cast<uint8_t>(bits >> shift));
  rest.insert(rest.end(), 10, 0);
  webp.insert(webp.end(), rest.begin(), rest.end());
  return webp;
}

// A TIFF tag of SHORT (3) or LONG (4) values.
struct TiffEntry {
  uint16_t tag;
  uint16_t type;
  std::vector<uint32_t> values;
};

// Where BuildTiff puts the pixels, after the directory and the values that do not fit in it.
constexpr uint32_t tiffPixelsAt = 1024;

// A little-endian TIFF of one directory (entries in the order of their tags), then from
// tiffPixelsAt on 100 bytes of pixels 0, 10, 20, ...
Bytes BuildTiff(const std::vector<TiffEntry>& entries) {
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  auto put = [](Bytes& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  Bytes outside;  // values of more than four bytes, after the directory
  uint32_t outsideAt = static_cast<uint32_t>(8 + 2 + entries.size() * 12 + 4);
  put(tiff, static_cast<uint32_t>(entries.size()), 2);
  for (const TiffEntry& entry : entries) {
    int size = entry.type == 3 ? 2 : 4;
    put(tiff, entry.tag, 2);
    put(tiff, entry.type, 2);
    put(tiff, static_cast<uint32_t>(entry.values.size()), 4);
    if (entry.values.size() * size <= 4) {
      Bytes inside;
      for (uint32_t value : entry.values) put(inside, value, size);
      inside.resize(4);
      tiff.insert(tiff.end(), inside.begin(), inside.end());
      continue;
    }
    put(tiff, outsideAt + static_cast<uint32_t>(outside.size()), 4);
    for (uint32_t value : entry.values) put(outside, value, size);
  }
  put(tiff, 0, 4);
  tiff.insert(tiff.end(), outside.begin(), outside.end());
  tiff.resize(tiffPixelsAt);
  for (uint32_t i = 0; i < 100; ++i) tiff.push_back(static_cast<uint8_t>(i * 10));
  return tiff;
}

// An uncompressed 8-bit grey TIFF of one strip, its offset and byte count as given.
Bytes MinimalTiff(uint32_t width, uint32_t height, uint32_t stripOffset, uint32_t stripBytes) {
  return BuildTiff({{256, 4, {width}},
                    {257, 4, {height}},
                    {258, 3, {8}},
                    {259, 3, {1}},
                    {262, 3, {1}},
                    {273, 4, {stripOffset}},
                    {277, 3, {1}},
                    {278, 4, {height}},
                    {279, 4, {stripBytes}}});
}

// A 4x4 grey TIFF of 16 tiles of one pixel each.
Bytes TinyTiles() {
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < 16; ++i) offsets.push_back(tiffPixelsAt + i);
  return BuildTiff({{256, 4, {4}},
                    {257, 4, {4}},
                    {258, 3, {8}},
                    {259, 3, {1}},
                    {262, 3, {1}},
                    {277, 3, {1}},
                    {322, 4, {1}},
                    {323, 4, {1}},
                    {324, 4, offsets},
                    {325, 4, std::vector<uint32_t>(16, 1)}});
}

// A 4x2 TIFF of nine 8-bit samples a pixel.
Bytes NineSamples() {
  return BuildTiff({{256, 4, {4}},
                    {257, 4, {2}},
                    {258, 3, std::vector<uint32_t>(9, 8)},
                    {259, 3, {1}},
                    {262, 3, {1}},
                    {273, 4, {tiffPixelsAt}},
                    {277, 3, {9}},
                    {278, 4, {2}},
                    {279, 4, {72}}});
}

void PutLittle16(Bytes& bytes, uint32_t value) {
  bytes.push_back(static_cast<uint8_t>(value));
  bytes.push_back(static_cast<uint8_t>(value >> 8));
}

// A GIF of a `screen` of two colours whose one frame of `frame` size is coded as a single pixel
// of colour 0: giflib reads that pixel, then finds the data ending.
Bytes MinimalGif(PictureSize screen, PictureSize frame) {
  Bytes gif = Text("GIF89a");
  PutLittle16(gif, screen.width);
  PutLittle16(gif, screen.height);
  gif.insert(gif.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0});
  PutLittle16(gif, frame.width);
  PutLittle16(gif, frame.height);
  // No local colours; codes of 3 bits: clear, 0, end.
  gif.insert(gif.end(), {0, 2, 2, 0x44, 0x01, 0, 0x3B});
  return gif;
}

// A TGA header of `type` (2 true colour, 10 the same run-length encoded), 24 bits a pixel,
// followed by `data`.
Bytes MinimalTga(uint8_t type, uint32_t width, uint32_t height, const Bytes& data) {
  Bytes tga = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLittle16(tga, width);
  PutLittle16(tga, height);
  tga.insert(tga.end(), {24, 0});
  tga.insert(tga.end(), data.begin(), data.end());
  return tga;
}

TEST(HostilePictureFiles, FixturesDecodeWhenIntact) {
  DecodedPicture tiff = DecodeTiff(MinimalTiff(4, 2, tiffPixelsAt, 8), "t.tif");
  EXPECT_EQ(tiff.samples, (Bytes{0, 10, 20, 30, 40, 50, 60, 70}));
  EXPECT_EQ(DecodeBmp(MinimalBmp(4, 4, 4), "b.bmp").size, (PictureSize{4, 4}));
  EXPECT_EQ(DecodePng(HostilePng(1, 1), "p.png").samples, (Bytes{0}));
  EXPECT_EQ(DecodeGif(MinimalGif({1, 1}, {1, 1}), "g.gif").samples, (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(DecodeTga(MinimalTga(2, 1, 1, {1, 2, 3}), "t.tga").samples, (Bytes{3, 2, 1}));
  EXPECT_EQ(DecodeTga(MinimalTga(10, 2, 1, {0x81, 1, 2, 3}), "t.tga").samples,
            (Bytes{3, 2, 1, 3, 2, 1}));
}

TEST(HostilePictureFiles, AreRefusedFromTheirHeaders) {
  struct Hostile {
    std::string what;
    Decoder decode;
    Bytes file;
    std::string message;  // its start
  };
  const std::string tooMany = "'f' is 30000x30000 pixels; at most 16777216 pixels (4096x4096)";
  Bytes bigBitmap = Text("P4 4000 4000\n");
  bigBitmap.resize(bigBitmap.size() + 10);
  Bytes cutPng = HostilePng(1, 1);
  cutPng.resize(cutPng.size() - 20);
  Bytes badCrc = HostilePng(1, 1);
  badCrc[20] ^= 0xFF;  // inside IHDR: its CRC no longer matches
  const Bytes gifCut = MinimalGif({1, 1}, {1, 1});
  const Hostile files[] = {
      {"PNG of 30000x30000", DecodePng, HostilePng(30000, 30000), tooMany},
      {"PNG wider than a side may be", DecodePng, HostilePng(70000, 1),
       "'f' is 70000x1 pixels; at most 65535 a side can be kept"},
      {"PNG of no width", DecodePng, HostilePng(0, 1),
       "'f' is not a readable PNG file: Image width is zero in IHDR"},
      {"PNG of 4000x4000 from 10 bytes", DecodePng, HostilePng(4000, 4000),
       "'f' is not a readable PNG file: far too little data for 4000x4000 pixels"},
      {"PNG chunk claiming more than PNG allows", DecodePng, HostilePng(1, 1, "tEXt", 0x80000000),
       "'f' is not a readable PNG file: PNG unsigned integer out of range"},
      {"PNG text claiming 2 GiB", DecodePng, HostilePng(1, 1, "zTXt", 0x7FFFFFFF),
       "'f' is not a readable PNG file: the file ends early"},
      {"PNG profile claiming 2 GiB", DecodePng, HostilePng(1, 1, "iCCP", 0x7FFFFFFF),
       "'f' is not a readable PNG file: the file ends early"},
      {"PNG cut short", DecodePng, cutPng, "'f' is not a readable PNG file: "},
      {"PNG header not matching its CRC", DecodePng, badCrc,
       "'f' is not a readable PNG file: IHDR: CRC error"},
      {"not a PNG", DecodePng, Text("GIF89a......"), "'f' is not a readable PNG file: "},
      {"WebP of 16383x16383", DecodeWebP, HostileWebP(16383, 16383),
       "'f' is 16383x16383 pixels; at most 16777216 pixels"},
      {"WebP cut in its header", DecodeWebP, Text("RIFF\x10\0\0\0WEBPVP8L"s),
       "'f' is not a readable WebP file: "},
      {"TIFF of 30000x30000", DecodeTiff, MinimalTiff(30000, 30000, tiffPixelsAt, 900000000),
       tooMany},
      {"TIFF strip outside the file", DecodeTiff, MinimalTiff(4, 2, 1000000, 8),
       "'f' is not a readable TIFF file: its strip 0 starts past the file's end"},
      {"TIFF strip claiming 2 GiB", DecodeTiff, MinimalTiff(4000, 4000, tiffPixelsAt, 0x7FFFFFFF),
       "'f' is not a readable TIFF file: "},
      {"TIFF of 1x1 tiles", DecodeTiff, TinyTiles(),
       "'f' is not a readable TIFF file: its tiles of 1x1 pixels are smaller than 16x16"},
      {"TIFF of nine samples a pixel", DecodeTiff, NineSamples(),
       "'f' is not a readable TIFF file: it has 9 samples a pixel; at most 8 are read"},
      {"TIFF directory outside the file", DecodeTiff, Bytes{'I', 'I', 42, 0, 0, 0, 0, 0x10},
       "'f' is not a readable TIFF file: "},
      {"BMP of 30000x30000", DecodeBmp, MinimalBmp(30000, -30000, 0), tooMany},
      {"BMP of the most negative height", DecodeBmp, MinimalBmp(4, INT_MIN, 0),
       "'f' is not a readable BMP file: its size is not a size"},
      {"BMP of negative width", DecodeBmp, MinimalBmp(-4, 4, 4),
       "'f' is not a readable BMP file: its size is not a size"},
      {"BMP cut short", DecodeBmp, MinimalBmp(4, 4, 1),
       "'f' is not a readable BMP file: Error reading from datastream"},
      {"BMP header cut short", DecodeBmp, Bytes{'B', 'M', 0, 0},
       "'f' is not a readable BMP file: the file ends early"},
      {"netpbm of 20000x20000 from 10 bytes", DecodeNetpbm, Text("P5 20000 20000 255\n0123456789"),
       "'f' is 20000x20000 pixels; at most 16777216"},
      {"netpbm of 4000x4000 from 10 bytes", DecodeNetpbm, Text("P6 4000 4000 65535\n0123456789"),
       "'f' is not a readable netpbm file: the file ends before its last pixel"},
      {"PBM of 4000x4000 from 10 bytes", DecodeNetpbm, bigBitmap,
       "'f' is not a readable netpbm file: the file ends before its last pixel"},
      {"GIF screen of 30000x30000", DecodeGif, MinimalGif({30000, 30000}, {1, 1}), tooMany},
      {"GIF frame of 30000x30000", DecodeGif, MinimalGif({1, 1}, {30000, 30000}), tooMany},
      {"GIF frame of 4000x4000 from one pixel", DecodeGif, MinimalGif({4000, 4000}, {4000, 4000}),
       "'f' is not a readable GIF file: "},
      {"GIF cut in its frame", DecodeGif, Bytes(gifCut.begin(), gifCut.begin() + 24),
       "'f' is not a readable GIF file: the file ends early"},
      {"GIF without a frame", DecodeGif, Text("GIF89a\x01\0\x01\0\0\0\0\x3B"s),
       "'f' is not a readable GIF file: it holds no frame"},
      {"TGA of 30000x30000", DecodeTga, MinimalTga(2, 30000, 30000, {1, 2, 3}), tooMany},
      {"TGA of 4000x4000 from 10 bytes", DecodeTga, MinimalTga(2, 4000, 4000, Bytes(10)),
       "'f' is not a readable TGA file: the file ends early"},
      {"run-length TGA cut short", DecodeTga, MinimalTga(10, 4, 2, {0x83, 1, 2, 3}),
       "'f' is not a readable TGA file: the file ends early"},
      {"TGA header cut short", DecodeTga, Bytes{0, 0, 2, 0, 0},
       "'f' is not a readable TGA file: its header makes no sense"},
  };
  for (const Hostile& hostile : files) {
    std::string message = ErrorOf([&] { hostile.decode(hostile.file, "f"); });
    EXPECT_TRUE(message.starts_with(hostile.message)) << hostile.what << ": " << message;
  }
}

// A file another program made, cut or changed.
struct Damage {
  std::string what;
  Decoder decode;
  std::string command;  // makes "out"
  void (*change)(Bytes&);
  std::string message;  // its start
};

void CheckDamage(const std::vector<Damage>& damages) {
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    ScopedTempDir dir;
    dir.Write("src.pam", PamOf(Smooth(3)));
    if (!RunCommand(damage.command)) {
      ADD_FAILURE() << "failed: " << damage.command;
      continue;
    }
    Bytes file = dir.Read("out");
    ASSERT_NO_THROW(damage.decode(file, "f")) << "the undamaged file";
    damage.change(file);
    std::string message = ErrorOf([&] { damage.decode(file, "f"); });
    EXPECT_TRUE(message.starts_with(damage.message)) << message;
  }
}

void CutInHalf(Bytes& file) {
  file.resize(file.size() / 2);
}

// The first segment of the marker, its offset.
size_t FindMarker(const Bytes& file, uint8_t marker) {
  for (size_t i = 2; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == marker) return i;
  }
  return file.size();
}

void ClaimHugeJpeg(Bytes& file) {
  size_t frame = FindMarker(file, 0xC0);
  if (frame + 9 > file.size()) return;
  file[frame + 5] = file[frame + 7] = 30000 >> 8;  // height and width
  file[frame + 6] = file[frame + 8] = 30000 & 0xFF;
}

// The first scan repeated until the file holds far more scans than any encoder writes: libjpeg
// only warns about such a progression and would otherwise go through every one.
void RepeatFirstScan(Bytes& file) {
  size_t scan = FindMarker(file, 0xDA);
  size_t next = scan + 2;
  while (next + 1 < file.size() && !(file[next] == 0xFF && file[next + 1] != 0 &&
                                     (file[next + 1] < 0xD0 || file[next + 1] > 0xD7))) {
    ++next;
  }
  Bytes segment(file.begin() + scan, file.begin() + next);
  for (int i = 0; i < 150; ++i) file.insert(file.begin() + next, segment.begin(), segment.end());
}

void SpoilTheFrame(Bytes& file) {
  size_t frame = FindMarker(file, 0xC0);
  if (frame + 10 <= file.size()) file[frame + 9] = 0;  // no components
}

TEST(HostilePictureFiles, DamagedJpegsAreRefused) {
  REQUIRE_PROGRAMS("pamtopnm", "cjpeg");
  const std::string baseline = "pamtopnm src.pam | cjpeg > out";
  const std::string unreadable = "'f' is not a readable JPEG file: ";
  CheckDamage({
      {"cut in half", DecodeJpeg, baseline, CutInHalf, unreadable + "Premature end of JPEG file"},
      {"30000x30000", DecodeJpeg, baseline, ClaimHugeJpeg, "'f' is 30000x30000 pixels"},
      {"no components", DecodeJpeg, baseline, SpoilTheFrame, unreadable},
      {"a scan bomb", DecodeJpeg, "pamtopnm src.pam | cjpeg -progressive > out", RepeatFirstScan,
       unreadable + "it has more than 100 scans"},
  });
}

TEST(HostilePictureFiles, DamagedWebPTiffAndPngAreRefused) {
  REQUIRE_PROGRAMS("convert", "cwebp");
  CheckDamage({
      {"WebP cut in half", DecodeWebP, "convert src.pam png:a.png && cwebp -quiet a.png -o out",
       CutInHalf, "'f' is not a readable WebP file: "},
      {"lossless WebP cut in half", DecodeWebP,
       "convert src.pam png:a.png && cwebp -quiet -lossless a.png -o out", CutInHalf,
       "'f' is not a readable WebP file: "},
      {"LZW TIFF cut in half", DecodeTiff, "convert src.pam -compress LZW tiff:out", CutInHalf,
       "'f' is not a readable TIFF file: "},
      {"interlaced PNG cut in half", DecodePng, "convert src.pam -interlace PNG png:out", CutInHalf,
       "'f' is not a readable PNG file: the file ends early"},
  });
}

}  // namespace
