// The parts of the browser host that are plain C++, built natively: the screen as the canvas
// gets it, the text font, the texture quantiser and the PNG writer that stand in for the
// libraries the page cannot have. The page itself is tested in chromium (tests/browser).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "host/web/text_font.h"
#include "host/web/web_screen.h"
#include "image/png_io.h"
#include "image/quantise.h"
#include "pc/video.h"

namespace {

// Packs a pixel as 0xRRGGBBAA, so an opaque colour ends in FF.
uint32_t PixelAt(const ScreenImage& image, int x, int y) {
  const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Sixteen bytes per character, one per scan line, with the highest bit leftmost. Every other glyph
// is blank, so ink in a test can come only from these two or from the cursor.
TextFont TestFont() {
  TextFont font{};
  for (int row = 0; row < 16; ++row) {
    font['A' * 16 + row] = 0x81;   // the leftmost and rightmost columns
    font[0xC4 * 16 + row] = 0x01;  // a line-drawing character's eighth column
  }
  return font;
}

TEST(WebScreen, GraphicsGoThroughTheDacEachComponentExpandedToEightBits) {
  Video video;
  Registers registers;
  registers.ax = 0x0013;
  video.Int10(registers);
  // Entry 7 = (63, 32, 1): 6-bit components become c << 2 | c >> 4.
  video.Out8(0x3C8, 7);
  // Has to follow the mode set, which loads the default palette over the DAC.
  for (uint8_t component : {63, 32, 1}) video.Out8(0x3C9, component);
  // The last pixel of the screen, byte 63999 of the window.
  video.WriteWindow(320 * 199 + 319, 7);
  ScreenImage image;
  DrawScreen(video, TestFont(), image);
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  // 63 becomes 252 | 3 = 255, 32 becomes 128 | 2 = 130 and 1 becomes 4 | 0 = 4: FFh, 82h, 04h.
  EXPECT_EQ(PixelAt(image, 319, 199), 0xFF8204FFu);
  EXPECT_EQ(PixelAt(image, 0, 0), 0x000000FFu);  // entry 0 of the default palette
}

TEST(WebScreen, TextCellsAreNineBySixteenInTheAttributesColours) {
  Video video;
  video.text.Fill(0x07);
  video.text.At(1, 1) = Cell{'A', 0x1E};   // yellow on blue
  video.text.At(2, 1) = Cell{0xC4, 0x9F};  // white on bright blue (the blink bit)
  video.text.At(3, 1) = Cell{'A', 0x1E};
  // The last cell of the 80 x 25 screen, away from the three cells under test. Its pixels start at
  // 79 * 9 = 711 across and 24 * 16 = 384 down.
  video.text.cursorColumn = 80;
  video.text.cursorRow = 25;
  ScreenImage image;
  DrawScreen(video, TestFont(), image);
  ASSERT_EQ(image.width, 720);
  ASSERT_EQ(image.height, 400);
  // Pixel coordinates count from 0 and cells from 1, so the cell in column 2 covers x = 9 to 17.
  // The ninth column has no bit in the font: it is paper for A but repeats the eighth for the line
  // character.
  struct Case {
    int x, y;
    uint32_t colour;
    const char* what;
  } cases[] = {
      {0, 5, 0xFFFF55FFu, "A's first column is ink"},
      {1, 5, 0x0000AAFFu, "A's second column is paper"},
      {7, 5, 0xFFFF55FFu, "A's eighth column is ink"},
      {8, 5, 0x0000AAFFu, "A's ninth column is paper: A is no line character"},
      {9 + 7, 5, 0xFFFFFFFFu, "the line's eighth column"},
      {9 + 8, 5, 0xFFFFFFFFu, "the line goes on in the ninth column"},
      {9 + 6, 5, 0x5555FFFFu, "the blink bit gives a bright background"},
      {18 + 8, 15, 0x0000AAFFu, "no cursor outside its cell"},
      {79 * 9 + 4, 24 * 16 + 13, 0x000000FFu, "above the cursor the cell is blank"},
      {79 * 9 + 4, 24 * 16 + 14, 0xAAAAAAFFu, "the cursor takes scan line 14"},
      {79 * 9 + 8, 24 * 16 + 15, 0xAAAAAAFFu, "and 15, across the cell"},
  };
  // The cursor shows in the cell's foreground colour, here the light grey of attribute 07h.
  for (const Case& c : cases) EXPECT_EQ(PixelAt(image, c.x, c.y), c.colour) << c.what;
}

// Gives each test a directory of its own and removes it with everything in it afterwards, so files
// of the same name in two tests cannot meet.
class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    // An array and not a pointer to the literal, as mkdtemp writes the name it chose over the X's.
    char name[] = "/tmp/kaldrix-web-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of the statement, before the
    // path is handed to a reader.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string dir_;
};

using TextFontFile = TempDir;

// Builds the eight words of a PSF2 header: magic, version, header size, flags, glyph count, bytes
// per glyph, height and width. Rows are rounded up to whole bytes, so 16 rows of 8 pixels take 16
// bytes and 16 rows of 9 pixels take 32.
std::vector<uint8_t> Psf2Header(uint32_t glyphs, uint32_t height, uint32_t width) {
  std::vector<uint8_t> header;
  for (uint32_t word :
       {0x864AB572u, 0u, 32u, 0u, glyphs, height * ((width + 7) / 8), height, width}) {
    // Lowest byte first, as the format stores its words on any machine.
    for (int shift = 0; shift < 32; shift += 8)
      header.push_back(static_cast<uint8_t>(word >> shift));
  }
  return header;
}

TEST_F(TextFontFile, DebiansConsoleFontHasTheCodePageGlyphs) {
  // The path is a macro that the build has to define; without that font file the test stops at the
  // next line.
  const std::optional<TextFont> font = LoadTextFont(KALDRIX_WEB_FONT_FILE);
  ASSERT_TRUE(font);
  auto blank = [&](int c) {
    for (int row = 0; row < 16; ++row) {
      if ((*font)[c * 16 + row] != 0) return false;
    }
    return true;
  };
  EXPECT_TRUE(blank(' '));
  EXPECT_FALSE(blank('A'));
  // C4h is the horizontal line: one full row of ink, reaching the cell's right edge.
  int fullRows = 0;
  // Each comparison adds 0 or 1, which makes this a count of the solid rows.
  for (int row = 0; row < 16; ++row) fullRows += (*font)[0xC4 * 16 + row] == 0xFF;
  EXPECT_EQ(fullRows, 1);
}

TEST_F(TextFontFile, OnlyEightBySixteenFontsOfAFullCodePage) {
  // 4096 bytes, exactly a full code page of 16-row glyphs.
  std::vector<uint8_t> glyphs(256 * 16, 0x3C);
  auto withGlyphs = [&](std::vector<uint8_t> header) {
    header.insert(header.end(), glyphs.begin(), glyphs.end());
    return header;
  };
  // The fonts of 8 rows and of 128 glyphs need only 2048 bytes and get 4096, so their shape is
  // what rules them out, not a lack of data. The one cut short has a valid header but only three
  // bytes of glyphs.
  struct Case {
    std::vector<uint8_t> bytes;
    bool loads;
    const char* what;
  } cases[] = {
      {withGlyphs({0x36, 0x04, 0x00, 16}), true, "PSF1, 16 rows"},
      {withGlyphs({0x36, 0x04, 0x00, 8}), false, "PSF1, 8 rows"},
      {withGlyphs(Psf2Header(256, 16, 8)), true, "PSF2, 256 glyphs of 8 x 16"},
      {withGlyphs(Psf2Header(128, 16, 8)), false, "PSF2, half a code page"},
      {withGlyphs(Psf2Header(256, 16, 9)), false, "PSF2, 9 pixels wide"},
      {std::vector<uint8_t>{0x36, 0x04, 0x00, 16, 1, 2, 3}, false, "cut short"},
      {glyphs, false, "no header"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The running number gives each case a file of its own.
    const std::optional<TextFont> font = LoadTextFont(Write("font" + std::to_string(n++), c.bytes));
    EXPECT_EQ(font.has_value(), c.loads) << c.what;
    if (font) {
      EXPECT_EQ((*font)[100], 0x3C) << c.what;
    }
  }
  EXPECT_FALSE(LoadTextFont(dir_ + "/none")) << "a missing file";
}

// Takes a plain function pointer, so the lambdas passed in cannot capture anything and must
// compute the colour from x and y alone.
RgbaPicture Picture(uint32_t width, uint32_t height, uint32_t (*colour)(uint32_t x, uint32_t y)) {
  RgbaPicture picture{{width, height}, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t rgb = colour(x, y);
      picture.rgba.insert(picture.rgba.end(),
                          {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb), 255});
    }
  }
  return picture;
}

// The largest difference of a component between each pixel and its palette entry.
int WorstError(const RgbaPicture& source, const IndexedPicture& result) {
  // Stays 0 only if every pixel gets its exact colour back. Alpha is not compared, as the palette
  // has three bytes per entry.
  int worst = 0;
  for (size_t i = 0; i < result.pixels.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      worst = std::max(worst,
                       std::abs(source.rgba[i * 4 + c] - result.palette[result.pixels[i] * 3 + c]));
    }
  }
  return worst;
}

TEST(MedianCut, FewColoursAreKeptExactly) {
  const RgbaPicture stripes = Picture(30, 7, [](uint32_t x, uint32_t) {
    return x % 3 == 0 ? 0xFF0000u : x % 3 == 1 ? 0x00FF00u : 0x123456u;
  });
  for (bool dither : {false, true}) {
    const IndexedPicture result = QuantiseTexture(stripes, 256, dither);
    // Dithering must not disturb this case: with an exact entry for each colour there is no error
    // to pass on to the neighbours.
    EXPECT_EQ(WorstError(stripes, result), 0) << dither;
    // Although 256 entries were allowed, no pixel may use a fourth.
    EXPECT_EQ(std::set<uint8_t>(result.pixels.begin(), result.pixels.end()).size(), 3u);
  }
}

TEST(MedianCut, ManyColoursComeCloseWithinTheCount) {
  // 4096 colours: red and green across, blue down.
  const RgbaPicture field = Picture(
      64, 64, [](uint32_t x, uint32_t y) { return (x * 4) << 16 | (255 - x * 4) << 8 | y * 4; });
  struct Case {
    int colours;
    int worstError;  // what a cut into boxes of that many colours must at least reach
  } cases[] = {{256, 24}, {16, 96}, {2, 192}};
  for (const Case& c : cases) {
    const IndexedPicture result = QuantiseTexture(field, c.colours, false);
    const std::set<uint8_t> used(result.pixels.begin(), result.pixels.end());
    EXPECT_LE(used.size(), static_cast<size_t>(c.colours)) << c.colours;
    // Guards against a quantiser that wastes its palette: at least 192 of 256 entries and 12 of 16
    // must be in use. For 2 the integer division gives 1.
    EXPECT_GE(used.size(), static_cast<size_t>(c.colours) * 3 / 4) << c.colours;
    EXPECT_LE(WorstError(field, result), c.worstError) << c.colours;
  }
}

TEST(MedianCut, DitheringKeepsTheMeanColourOfAnArea) {
  // A grey ramp reduced to 2 colours: dithered, each column whose grey lies between the two
  // keeps it as its mean.
  const RgbaPicture ramp =
      Picture(64, 64, [](uint32_t x, uint32_t) { return 0x010101u * (x * 4); });
  const IndexedPicture plain = QuantiseTexture(ramp, 2, false);
  const IndexedPicture dithered = QuantiseTexture(ramp, 2, true);
  auto columnError = [&](const IndexedPicture& result) {
    // The red bytes of the two entries; on a grey ramp they stand for the whole colour. Which
    // entry is the darker is left open, hence min and max.
    const int low = std::min(result.palette[0], result.palette[3]);
    const int high = std::max(result.palette[0], result.palette[3]);
    double total = 0;
    int columns = 0;
    for (uint32_t x = 0; x < 64; ++x) {
      // A mix of two greys cannot average to one outside their range, so such columns say nothing
      // about dithering.
      if (static_cast<int>(x * 4) < low || static_cast<int>(x * 4) > high) continue;
      double sum = 0;
      // The mean of the column's 64 rows, compared below with the grey that the whole column had
      // in the source.
      for (uint32_t y = 0; y < 64; ++y) sum += result.palette[result.pixels[y * 64 + x] * 3];
      total += std::abs(sum / 64 - x * 4.0);
      ++columns;
    }
    // Without enough columns between the two greys the average would mean little, and with none it
    // would divide by zero.
    EXPECT_GT(columns, 20);
    return total / columns;
  };
  // If the greys are the means of the ramp's halves, 62 and 190, an undithered column is up to 64
  // off and about 32 on average. Dithering has to bring that well down by mixing both greys within
  // a column.
  EXPECT_LT(columnError(dithered), 12);
  EXPECT_GT(columnError(plain), 30);
}

TEST(MedianCut, ColourCountOutsideTwoTo256IsRefused) {
  const RgbaPicture one = Picture(1, 1, [](uint32_t, uint32_t) { return 0u; });
  // The two counts just outside the range that is accepted.
  for (int colours : {1, 257}) EXPECT_ANY_THROW(QuantiseTexture(one, colours, false)) << colours;
}

using StoredPng = TempDir;

TEST_F(StoredPng, LibpngReadsBackEveryPixelAndPaletteEntry) {
  // 300 x 300 is more than one stored block (65535 bytes); 1 x 1 and an odd width besides.
  for (PictureSize size : {PictureSize{1, 1}, PictureSize{301, 17}, PictureSize{300, 300}}) {
    IndexedPicture picture;
    picture.size = size;
    // Seven is odd, so the indexes run through all 256 values before they repeat, in any picture
    // with that many pixels.
    for (uint32_t i = 0; i < size.width * size.height; ++i)
      picture.pixels.push_back(static_cast<uint8_t>(i * 7));
    // The values wrap at 256, yet the first byte of each entry, 15 * k + 1, differs for all 256
    // entries. A pixel given the wrong entry therefore shows.
    for (int i = 0; i < 768; ++i) picture.palette[i] = static_cast<uint8_t>(i * 5 + 1);
    const std::vector<uint8_t> png = EncodePalettePng(picture);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
    EXPECT_EQ(image.width, size.width);
    EXPECT_EQ(image.height, size.height);
    // The full palette is written even for the picture of a single pixel.
    EXPECT_EQ(image.colormap_entries, 256u);
    // Set between the two calls to libpng, because both the buffer sizes below and the conversion
    // go by it.
    image.format = PNG_FORMAT_RGB_COLORMAP;
    std::vector<uint8_t> indices(PNG_IMAGE_SIZE(image));
    std::vector<uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, indices.data(), 0, colormap.data()))
        << image.message;
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
      for (int c = 0; c < 3; ++c) {
        // Compares colours and not indexes, each looked up in its own palette, so the order in
        // which libpng lists the entries does not matter.
        ASSERT_EQ(colormap[indices[i] * 3 + c], picture.palette[picture.pixels[i] * 3 + c])
            << size.width << "x" << size.height << " pixel " << i;
      }
    }
  }
}

TEST_F(StoredPng, LibpngReadsBackEveryRgbSample) {
  // 200 x 120 RGB rows make more than one stored block, and an odd width rows of odd length.
  for (PictureSize size : {PictureSize{1, 1}, PictureSize{7, 3}, PictureSize{200, 120}}) {
    // Three channels and no palette; the samples are filled in below.
    DecodedPicture picture{size, 3, false, {}, {}};
    for (uint32_t i = 0; i < size.width * size.height * 3; ++i) {
      // The i / 7 term breaks the 256-byte period that i * 13 alone would have, so shifted rows or
      // blocks cannot match by chance as easily.
      picture.samples.push_back(static_cast<uint8_t>(i * 13 + i / 7));
    }
    // With one filter byte per row, 200 x 120 comes to 601 * 120 = 72120 bytes, past the 65535
    // that one stored block can hold. A width of 7 gives rows of 21 samples.
    const std::vector<uint8_t> png = EncodeRgbPng(picture);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
    EXPECT_EQ(image.width, size.width);
    EXPECT_EQ(image.height, size.height);
    // The file itself must hold true colour; the RGB format requested next would otherwise hide a
    // palette.
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_COLORMAP, 0u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> samples(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr))
        << image.message;
    EXPECT_EQ(samples, picture.samples) << size.width << "x" << size.height;
  }
}

}  // namespace
