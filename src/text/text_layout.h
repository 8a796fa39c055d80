#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "text/font_lookup.h"

// One glyph as HarfBuzz shaped it, in font units (y up, as fonts have it).
struct ShapedGlyph {
  uint32_t glyph = 0;
  uint32_t cluster = 0;  // byte offset of its characters in the line
  int32_t xOffset = 0;
  int32_t yOffset = 0;
  int32_t xAdvance = 0;
};

// One line as it stands in the picture: its glyphs in visual order from the left.
struct SetLine {
  std::vector<ShapedGlyph> glyphs;
  uint32_t emPixels = 0;  // its size, pixels to the em; 0 for a line without ink
  double originX = 0;     // where the first glyph's origin lies, in pixels
  double baselineY = 0;   // from the picture's top, in pixels
};

// The words laid out in a picture of `size`.
struct TextLayout {
  FontFile font;
  PictureSize size;
  uint32_t unitsPerEm = 0;
  std::vector<SetLine> lines;
};

// The longest text set, in bytes over all lines.
inline constexpr size_t maxTextBytes = 10000;
// The smallest size a line is set at: smaller letters do not show in a stereogram, whose depth
// is seen over patches of several pixels.
inline constexpr uint32_t minEmPixels = 12;

// The lines of the --text arguments: each argument one line or more, split at its newlines and
// at the two characters "\n"; "\\" stands for one backslash.
std::vector<std::string> SplitTextLines(const std::vector<std::string>& arguments);

// Shapes each line with HarfBuzz (its script, direction and language guessed from its letters)
// and sizes the lines to fill `size` less `margin` on each side: all at one size, as large as the
// height allows, and a line too wide for that made smaller until it fits. Each line is centred,
// and the block of lines too. Throws ImageError for text that is empty, not UTF-8, longer than
// maxTextBytes, that has a letter the font lacks, or that would be set below minEmPixels.
TextLayout LayOutText(const std::vector<std::string>& lines, const FontFile& font, PictureSize size,
                      uint32_t margin);
