// The page's exact palette against libimagequant itself, as the native import runs it: every
// picture of at most 256 colours must come out with the same palette in the same order and the
// same pixels, so that the page's PCX files of it have the native bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

#include "host/web/exact_palette.h"
#include "image/quantise.h"

namespace {

using Colouring = std::function<uint32_t(uint32_t x, uint32_t y)>;

// Colours are 0xRRGGBB and come out opaque. The function is called once per pixel, row by row,
// which fixes the picture that a stateful colouring such as Noise gives.
RgbaPicture Picture(uint32_t width, uint32_t height, const Colouring& colour) {
  RgbaPicture picture{{width, height}, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t rgb = colour(x, y);
      picture.rgba.insert(picture.rgba.end(),
                          {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb), 255});
    }
  }
  return picture;
}

// `count` colours spread over the cube, picked by `index`.
Colouring Spread(uint32_t count, std::function<uint32_t(uint32_t x, uint32_t y)> index) {
  // Multiplying by an odd number and keeping 24 bits maps no two 24-bit indexes to the same
  // colour. So `count` indexes give exactly `count` colours, with index 0 as black.
  return [count, index](uint32_t x, uint32_t y) {
    const uint32_t i = index(x, y) % count;
    return (i * 0x9E3779B1u) & 0xFFFFFFu;
  };
}

Colouring Noise(uint32_t count, uint32_t seed) {
  // Held by a shared pointer because std::function copies what it wraps: all copies advance one
  // sequence. The seed makes it the same in every run, but a second picture from the same
  // colouring would continue it, not repeat it.
  auto random = std::make_shared<std::mt19937>(seed);
  return Spread(count, [random](uint32_t, uint32_t) { return static_cast<uint32_t>((*random)()); });
}

// One picture to compare; `what` names it in a failure.
struct Case {
  const char* what;
  uint32_t width;
  uint32_t height;
  Colouring colour;
};

TEST(ExactPalette, SamePaletteOrderAndPixelsAsLibimagequant) {
  // The sizes make the cases what they are called: 85 / 5 gives 17 blocks, 16 x 16 shows each of
  // 256 colours once, and 600 x 480 = 288000 pixels exceed 512 x 512 = 262144.
  const Case cases[] = {
      {"3 colours in stripes", 30, 7, Spread(3, [](uint32_t x, uint32_t) { return x; })},
      {"too small for the importance map", 3, 9,
       Spread(5, [](uint32_t x, uint32_t y) { return x + y; })},
      {"too small for the blur", 6, 5, Spread(7, [](uint32_t x, uint32_t y) { return x * y; })},
      {"16 colours, no trade of entries", 40, 40,
       Spread(16, [](uint32_t x, uint32_t y) { return x / 10 + y / 10 * 4; })},
      {"17 colours in blocks", 85, 20, Spread(17, [](uint32_t x, uint32_t) { return x / 5; })},
      {"noise of 200 colours", 64, 48, Noise(200, 1)},
      {"noise of 256 colours", 97, 61, Noise(256, 2)},
      {"256 colours once each: all weights tie", 16, 16,
       Spread(256, [](uint32_t x, uint32_t y) { return y * 16 + x; })},
      {"gradient of 256 greys", 256, 40, [](uint32_t x, uint32_t) { return x * 0x010101u; }},
      {"flat areas and noise", 120, 90,
       [noise = Noise(40, 3)](uint32_t x, uint32_t y) {
         return x < 60 ? (y < 45 ? 0x203040u : 0xF0E0D0u) : noise(x, y);
       }},
      {"over 512 x 512 pixels", 600, 480,
       Spread(30, [](uint32_t x, uint32_t y) { return (x / 7) ^ (y / 3); })},
      {"a larger hash table", 1000, 1000,
       Spread(250, [](uint32_t x, uint32_t y) { return x / 4 + y / 4 * 3; })},
  };
  for (const Case& c : cases) {
    const RgbaPicture picture = Picture(c.width, c.height, c.colour);
    const std::optional<IndexedPicture> page = ExactTexture(picture, 256);
    ASSERT_TRUE(page.has_value()) << c.what;
    // One page result is held against both native ones: when every colour has its own entry there
    // is no error for dithering to spread.
    for (bool dither : {false, true}) {
      const IndexedPicture native = QuantiseTexture(picture, 256, dither);
      EXPECT_EQ(page->palette, native.palette) << c.what << (dither ? ", dithered" : "");
      EXPECT_EQ(page->pixels, native.pixels) << c.what << (dither ? ", dithered" : "");
    }
  }
}

TEST(ExactPalette, NothingForMoreColoursThanThePaletteTakes) {
  // The 400 pixels count through all 257 indexes, one more than the palette holds.
  const RgbaPicture picture =
      Picture(20, 20, Spread(257, [](uint32_t x, uint32_t y) { return y * 20 + x; }));
  EXPECT_FALSE(ExactTexture(picture, 256).has_value());
  // The limit is the argument, not a fixed 256: 16 colours just fit into 16 entries, and 17 do
  // not. A width of 20 is enough to show all 17.
  EXPECT_TRUE(
      ExactTexture(Picture(20, 20, Spread(16, [](uint32_t x, uint32_t) { return x; })), 16));
  EXPECT_FALSE(
      ExactTexture(Picture(20, 20, Spread(17, [](uint32_t x, uint32_t) { return x; })), 16));
}

}  // namespace
