#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "text/ink_relief.h"
#include "text/text_layout.h"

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

// Each pixel's ink, 0 to 255 row by row, as FreeType renders the layout's glyphs, unhinted, at
// the positions HarfBuzz gave them (to 1/64 pixel). Throws ImageError when the font cannot be
// opened or a glyph cannot be drawn.
std::vector<uint8_t> DrawInk(const TextLayout& layout);

// The text's lines set in its font, sized to its picture, raised. Throws ImageError for every
// fault LayOutText, FindFont and DrawInk name.
TextDepth MakeTextDepth(const TextRequest& request);
