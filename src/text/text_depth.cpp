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
      FT_Done_FreeType(library_);
      throw ImageError{"'" + font.path + "' is not a font that can be read"};
    }
  }
  ~FreeTypeFace() {
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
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
  long x64 = std::lround(x * 64), y64 = std::lround(y * 64);
  auto wholeX = static_cast<long>(std::floor(x64 / 64.0));
  auto wholeY = static_cast<long>(std::floor(y64 / 64.0));
  FT_Outline_Translate(&face->glyph->outline, x64 - wholeX * 64, -(y64 - wholeY * 64));
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    throw ImageError{"glyph " + std::to_string(glyph) + " of the font cannot be drawn"};
  }
  PutBitmap(face->glyph->bitmap, int(wholeX + face->glyph->bitmap_left),
            int(wholeY - face->glyph->bitmap_top), size, ink);
}

// Far beyond any distance in a picture, and finite, so that the envelope below needs no case for
// a row without ink.
constexpr double farAway = 1e20;

// Squared distances along one row or column to the nearest inked sample, from `f` (0 on ink,
// farAway elsewhere; or the distances along the other axis): the lower envelope of parabolas of
// Felzenszwalb and Huttenlocher, in place, `n` samples `stride` apart.
void DistanceAlong(float* samples, size_t n, size_t stride, std::vector<double>& f,
                   std::vector<size_t>& v, std::vector<double>& z) {
  for (size_t q = 0; q < n; ++q) f[q] = samples[q * stride];
  auto meet = [&](size_t q, size_t p) {
    return ((f[q] + double(q * q)) - (f[p] + double(p * p))) / (2.0 * double(q - p));
  };
  size_t k = 0;
  v[0] = 0;
  z[0] = -HUGE_VAL;
  z[1] = HUGE_VAL;
  for (size_t q = 1; q < n; ++q) {
    double s = meet(q, v[k]);
    while (s <= z[k]) s = meet(q, v[--k]);
    v[++k] = q;
    z[k] = s;
    z[k + 1] = HUGE_VAL;
  }
  k = 0;
  for (size_t q = 0; q < n; ++q) {
    while (z[k + 1] < double(q)) ++k;
    double offset = double(q) - double(v[k]);
    samples[q * stride] = float(std::min(farAway, offset * offset + f[v[k]]));
  }
}

// Each pixel's squared Euclidean distance to the nearest pixel at least half inked.
std::vector<float> InkDistances(const std::vector<uint8_t>& ink, PictureSize size) {
  std::vector<float> distance(ink.size());
  for (size_t i = 0; i < ink.size(); ++i) distance[i] = ink[i] >= 128 ? 0.0f : float(farAway);
  size_t longest = std::max(size.width, size.height);
  std::vector<double> f(longest), z(longest + 1);
  std::vector<size_t> v(longest);
  for (size_t x = 0; x < size.width; ++x) {
    DistanceAlong(&distance[x], size.height, size.width, f, v, z);
  }
  for (size_t y = 0; y < size.height; ++y) {
    DistanceAlong(&distance[y * size.width], size.width, 1, f, v, z);
  }
  return distance;
}

}  // namespace

uint32_t TextMargin(PictureSize size, uint32_t bevel) {
  return bevel + std::max<uint32_t>(2, std::min(size.width, size.height) / 20);
}

std::vector<uint8_t> DrawInk(const TextLayout& layout) {
  FreeTypeFace font(layout.font);
  std::vector<uint8_t> ink(size_t(layout.size.width) * layout.size.height, 0);
  for (const SetLine& line : layout.lines) {
    if (line.emPixels == 0) continue;
    if (FT_Set_Pixel_Sizes(font.face(), 0, line.emPixels) != 0) {
      throw ImageError{"the font cannot be set at " + std::to_string(line.emPixels) + " pixels"};
    }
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

DecodedPicture RaiseInk(const std::vector<uint8_t>& ink, PictureSize size, uint32_t bevel,
                        uint8_t letterLevel) {
  std::vector<float> distance = InkDistances(ink, size);
  DecodedPicture picture{size, 1, false, std::vector<uint8_t>(ink.size()), {}};
  double slope = bevel + 1.0;
  for (size_t i = 0; i < ink.size(); ++i) {
    double rise = std::max(0.0, 1.0 - std::sqrt(double(distance[i])) / slope);
    picture.samples[i] =
        static_cast<uint8_t>(std::lround(backgroundLevel + rise * (letterLevel - backgroundLevel)));
  }
  return picture;
}

TextDepth MakeTextDepth(const TextRequest& request) {
  FontFile font = FindFont(request.font.empty() ? defaultFontName : request.font);
  TextLayout layout =
      LayOutText(request.lines, font, request.size, TextMargin(request.size, request.bevel));
  DecodedPicture picture =
      RaiseInk(DrawInk(layout), request.size, request.bevel, defaultLetterLevel);
  return {std::move(picture), std::move(layout)};
}
