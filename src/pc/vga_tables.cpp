#include "pc/vga_tables.h"

#include <bit>
#include <cstddef>

namespace {

using Palette = std::array<uint8_t, 768>;
using Levels = std::array<uint8_t, 5>;

// Entries 0-15: the sixteen colours of CGA and EGA text, brown (6) included.
constexpr uint8_t textColours[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                        {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                        {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                        {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};

// Entries 16-31: a grey ramp from black to white.
constexpr uint8_t greyRamp[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// Entries 32-247: nine groups of 24 hues, high, medium and low intensity, each in high, moderate
// and low saturation. A group's five component levels run from its darkest to its brightest.
constexpr Levels hueLevels[9] = {{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
                                 {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
                                 {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};

// One step of the colour wheel: from blue, red rises to magenta, blue falls to red, green rises
// to yellow, red falls to green, blue rises to cyan, and green falls back towards blue; four
// steps to each leg.
constexpr void SetHue(Palette& palette, size_t entry, const Levels& level, int hue) {
  const int leg = hue / 4;
  const int step = hue % 4;
  const uint8_t rising = level[step];
  const uint8_t falling = level[4 - step];
  const uint8_t low = level[0];
  const uint8_t high = level[4];
  const uint8_t legs[6][3] = {{rising, low, high},  {high, low, falling}, {high, rising, low},
                              {falling, high, low}, {low, high, rising},  {low, falling, high}};
  for (int component = 0; component < 3; ++component) {
    palette[entry * 3 + component] = legs[leg][component];
  }
}

constexpr Palette MakeDefaultPalette() {
  Palette palette{};
  for (size_t entry = 0; entry < 16; ++entry) {
    for (size_t component = 0; component < 3; ++component) {
      palette[entry * 3 + component] = textColours[entry][component];
    }
  }
  for (size_t grey = 0; grey < 16; ++grey) {
    for (size_t component = 0; component < 3; ++component) {
      palette[(16 + grey) * 3 + component] = greyRamp[grey];
    }
  }
  for (size_t group = 0; group < 9; ++group) {
    for (int hue = 0; hue < 24; ++hue) {
      SetHue(palette, 32 + group * 24 + hue, hueLevels[group], hue);
    }
  }
  return palette;  // entries 248-255 stay black
}

// The glyph shapes never reach the user: the terminal and the window show text as Unicode. So
// the font is generated rather than drawn, and only has to tell every character apart from
// every other: scan lines 2 to 13 carry the character code, rotated one bit further per line.
constexpr std::array<uint8_t, 4096> MakeBiosFont() {
  std::array<uint8_t, 4096> font{};
  for (int c = 0; c < 256; ++c) {
    for (int line = 2; line < 14; ++line) {
      font[c * 16 + line] = std::rotl(static_cast<uint8_t>(c), line);
    }
  }
  return font;
}

constexpr Palette defaultPalette = MakeDefaultPalette();
constexpr std::array<uint8_t, 4096> biosFont = MakeBiosFont();

}  // namespace

const std::array<uint8_t, 768>& DefaultPalette() {
  return defaultPalette;
}

const std::array<uint8_t, 4096>& BiosFont() {
  return biosFont;
}
