#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "text/text_layout.h"

// The level of the letters: grey 255, the nearest under every factor F, so
// that with the program's defaults (F 16, the border plane at level 8) they stand 7 levels in
// front of the border's plane and the background, grey 0, 8 behind it: a step of 15 levels, 15
// pixels of separation.
inline constexpr uint8_t defaultLetterLevel = 255;
inline constexpr uint8_t backgroundLevel = 0;

// The slope around each letter when --bevel is not given, and the widest one taken.
inline constexpr uint32_t defaultBevel = 6;
inline constexpr uint32_t maxBevel = 100;

// What `depth --text` asks for.
struct TextRequest {
  std::vector<std::string> lines;  // as SplitTextLines gives them
  std::string font;                // --font; empty: defaultFontName
  PictureSize size;
  uint32_t bevel = defaultBevel;
};

// A text's depth map, with the layout it was drawn from.
struct TextDepth {
  DecodedPicture picture;  // one 8-bit grey channel
  TextLayout layout;
};

// The room left free around the words: the bevel's slope and a twentieth of the shorter side,
// so that no letter runs into the picture's edge.
uint32_t TextMargin(PictureSize size, uint32_t bevel);

// Each pixel's ink, 0 to 255 row by row, as FreeType renders the layout's glyphs, unhinted, at
// the positions HarfBuzz gave them (to 1/64 pixel). Throws ImageError when the font cannot be
// opened or a glyph cannot be drawn.
std::vector<uint8_t> DrawInk(const TextLayout& layout);

// The depth of the ink as 8-bit grey: a pixel at least half inked stands at `letterLevel`, and
// the level falls evenly to backgroundLevel over the `bevel` pixels around it (by Euclidean
// distance), so that a letter keeps its exact shape at the top and rises from the background as a
// solid.
DecodedPicture RaiseInk(const std::vector<uint8_t>& ink, PictureSize size, uint32_t bevel,
                        uint8_t letterLevel);

// The text's lines set in its font, sized to its picture, raised. Throws ImageError for every
// fault LayOutText, FindFont and DrawInk name.
TextDepth MakeTextDepth(const TextRequest& request);
