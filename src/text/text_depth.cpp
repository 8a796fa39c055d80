/*
 * Makes a depth map from lines of text: the font is found, the lines are laid out, their glyphs
 * are drawn as 8-bit ink, and the ink is raised into relief. Glyph positions stay in font units
 * until DrawInk scales them to pixels; DrawGlyph then splits each into a whole pixel and a
 * fraction.
 */
#include "text/text_depth.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

#include "image/image_error.h"

namespace {

// One face of a font file, open for as long as it draws.
class FreeTypeFace {
 public:
  explicit FreeTypeFace(const FontFile& font) {
    if (FT_Init_FreeType(&library_) != 0) throw ImageError{"FreeType cannot start"};
    if (FT_New_Face(library_, font.path.c_str(), font.index, &face_) != 0) {
      // A constructor that throws gets no destructor call, so the library is released here by
      // hand.
      FT_Done_FreeType(library_);
      throw ImageError{"'" + font.path + "' is not a font that can be read"};
    }
  }
  ~FreeTypeFace() {
    // The face goes first, since closing the library also destroys the faces still open in it.
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  // A copy would close the same face and library twice.
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  FT_Face face() const { return face_; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Keeps the larger ink where glyphs overlap (a mark on its letter, joined Arabic letters), so
// that overlaps do not darken.
void PutBitmap(const FT_Bitmap& bitmap, int left, int top, PictureSize size,
               std::vector<uint8_t>& ink) {
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    long y = long{top} + row;
    if (y < 0 || y >= long{size.height}) continue;
    // Rows are stepped by pitch, not width, because a bitmap's rows may be padded.
    const uint8_t* source = bitmap.buffer + long{bitmap.pitch} * row;
    for (unsigned column = 0; column < bitmap.width; ++column) {
      long x = long{left} + column;
      if (x < 0 || x >= long{size.width}) continue;
      uint8_t& pixel = ink[size_t(y) * size.width + size_t(x)];
      pixel = std::max(pixel, source[column]);
    }
  }
}

// The glyph with its origin at (x, y) pixels, y down: the outline is moved by the fraction of a
// pixel before it is rendered, so that HarfBuzz's positions hold to 1/64 pixel.
void DrawGlyph(FT_Face face, uint32_t glyph, double x, double y, PictureSize size,
               std::vector<uint8_t>& ink) {
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    throw ImageError{"glyph " + std::to_string(glyph) + " of the font cannot be drawn"};
  }
  // In 1/64 pixel, x = 10.3 becomes 659: whole pixel 10, fraction 19. Flooring keeps the fraction
  // from 0 to 63 left of the picture too: -0.25 becomes -16, so pixel -1 and fraction 48. The y
  // fraction is negated because outlines count y upwards.
  long x64 = std::lround(x * 64), y64 = std::lround(y * 64);
  auto wholeX = static_cast<long>(std::floor(x64 / 64.0));
  auto wholeY = static_cast<long>(std::floor(y64 / 64.0));
  FT_Outline_Translate(&face->glyph->outline, x64 - wholeX * 64, -(y64 - wholeY * 64));
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    throw ImageError{"glyph " + std::to_string(glyph) + " of the font cannot be drawn"};
  }
  // bitmap_top counts upwards from the baseline, so it is subtracted to give the picture row.
  PutBitmap(face->glyph->bitmap, int(wholeX + face->glyph->bitmap_left),
            int(wholeY - face->glyph->bitmap_top), size, ink);
}

}  // namespace

std::vector<uint8_t> DrawInk(const TextLayout& layout) {
  FreeTypeFace font(layout.font);
  std::vector<uint8_t> ink(size_t(layout.size.width) * layout.size.height, 0);
  for (const SetLine& line : layout.lines) {
    if (line.emPixels == 0) continue;
    if (FT_Set_Pixel_Sizes(font.face(), 0, line.emPixels) != 0) {
      throw ImageError{"the font cannot be set at " + std::to_string(line.emPixels) + " pixels"};
    }
    // Pixels per font unit: at 48 pixels and 2048 units per em, an advance of 1024 moves the pen
    // 24 pixels.
    double scale = double(line.emPixels) / layout.unitsPerEm;
    double pen = 0;
    for (const ShapedGlyph& glyph : line.glyphs) {
      DrawGlyph(font.face(), glyph.glyph, line.originX + scale * (pen + glyph.xOffset),
                line.baselineY - scale * glyph.yOffset, layout.size, ink);
      pen += glyph.xAdvance;
    }
  }
  return ink;
}

TextDepth MakeTextDepth(const TextRequest& request) {
  FontFile font = FindFont(request.font.empty() ? defaultFontName : request.font);
  TextLayout layout =
      LayOutText(request.lines, font, request.size, TextMargin(request.size, request.bevel));
  DecodedPicture picture =
      RaiseInk(DrawInk(layout), request.size, request.bevel, defaultLetterLevel);
  // The layout is moved out only now, after DrawInk has read it.
  return {std::move(picture), std::move(layout)};
}
