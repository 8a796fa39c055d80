#include "text/text_layout.h"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>

#include "image/image_error.h"
#include "text/bidi_runs.h"

namespace {

struct BlobFree {
  void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
struct FaceFree {
  void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct FontFree {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct BufferFree {
  void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

// A line shaped at one unit a font unit, and what it covers there.
struct ShapedLine {
  std::vector<ShapedGlyph> glyphs;
  bool hasInk = false;
  double inkLeft = 0, inkRight = 0;  // from the line's origin
  double inkTop = 0, inkBottom = 0;  // above the baseline, y up
};

// The font's vertical measures, in font units: the room a line takes above and below its
// baseline.
struct LineMeasures {
  double ascender = 0;
  double descender = 0;  // below the baseline, positive
  double lineGap = 0;
};

// What HarfBuzz puts for bytes that are not UTF-8 (overlong forms and surrogates too): no
// character has this value, so any input that is not UTF-8 shows.
constexpr hb_codepoint_t notUtf8 = 0x110000;

// A character of a line, as a message names it: "U+05E9 'ש'".
std::string CharacterName(const std::string& line, uint32_t codePoint, size_t at, size_t end) {
  char number[16];
  std::snprintf(number, sizeof number, "U+%04X", codePoint);
  return std::string(number) + " '" + line.substr(at, end - at) + "'";
}

class Shaper {
 public:
  explicit Shaper(const FontFile& font) {
    blob_.reset(hb_blob_create_from_file_or_fail(font.path.c_str()));
    if (blob_) face_.reset(hb_face_create(blob_.get(), static_cast<unsigned>(font.index)));
    if (!face_ || hb_face_get_glyph_count(face_.get()) == 0) {
      throw ImageError{"'" + font.path + "' is not a font that can be read"};
    }
    font_.reset(hb_font_create(face_.get()));
  }

  uint32_t UnitsPerEm() const { return hb_face_get_upem(face_.get()); }

  // The face's full name in English ("DejaVu Sans Bold"), or `otherwise` where it has none.
  std::string FullName(const std::string& otherwise) const {
    char name[256];
    unsigned length = sizeof name;
    hb_ot_name_get_utf8(face_.get(), HB_OT_NAME_ID_FULL_NAME, hb_language_from_string("en", -1),
                        &length, name);
    return length == 0 ? otherwise : std::string(name, length);
  }

  LineMeasures Measures() const {
    hb_font_extents_t extents{};
    hb_font_get_h_extents(font_.get(), &extents);
    return {double(extents.ascender), double(-extents.descender), double(extents.line_gap)};
  }

  // The line shaped run by run, each run of one direction with its script and language guessed
  // from its letters, the runs in their visual order.
  ShapedLine Shape(const std::string& line, const FontFile& font) const {
    std::vector<LineCharacter> characters = CharactersOf(line);
    auto lineBytes = static_cast<uint32_t>(line.size());
    ShapedLine shaped;
    double pen = 0;
    for (const DirectionRun& run : VisualRuns(characters, lineBytes)) {
      std::unique_ptr<hb_buffer_t, BufferFree> buffer(hb_buffer_create());
      // The whole line is the context, so that letters join across the runs' ends.
      hb_buffer_add_utf8(buffer.get(), line.data(), int(lineBytes), run.start, int(run.length));
      hb_buffer_set_direction(buffer.get(), run.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_guess_segment_properties(buffer.get());
      hb_shape(font_.get(), buffer.get(), nullptr, 0);
      unsigned count = 0;
      const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
      const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);
      for (unsigned i = 0; i < count; ++i) {
        const hb_glyph_position_t& position = positions[i];
        if (infos[i].codepoint == 0) throw MissingLetter(line, font, characters, infos[i].cluster);
        shaped.glyphs.push_back({infos[i].codepoint, infos[i].cluster, position.x_offset,
                                 position.y_offset, position.x_advance});
        AddInk(shaped, infos[i].codepoint, pen + position.x_offset, position.y_offset);
        pen += position.x_advance;
      }
    }
    return shaped;
  }

 private:
  // Each character of the line as HarfBuzz decodes it; throws ImageError for bytes that are not
  // UTF-8.
  static std::vector<LineCharacter> CharactersOf(const std::string& line) {
    std::unique_ptr<hb_buffer_t, BufferFree> buffer(hb_buffer_create());
    hb_buffer_set_replacement_codepoint(buffer.get(), notUtf8);
    hb_buffer_add_utf8(buffer.get(), line.data(), static_cast<int>(line.size()), 0,
                       static_cast<int>(line.size()));
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    std::vector<LineCharacter> characters;
    for (unsigned i = 0; i < count; ++i) {
      if (infos[i].codepoint == notUtf8) throw ImageError{"the text is not UTF-8"};
      characters.push_back({infos[i].cluster, infos[i].codepoint});
    }
    return characters;
  }

  // The fault of a glyph the font lacks, naming the character at `offset`.
  static ImageError MissingLetter(const std::string& line, const FontFile& font,
                                  const std::vector<LineCharacter>& characters, uint32_t offset) {
    auto character = std::find_if(characters.begin(), characters.end(),
                                  [&](const LineCharacter& c) { return c.offset == offset; });
    if (character == characters.end()) return {"the font " + font.name + " lacks a letter"};
    auto next = std::next(character);
    size_t end = next == characters.end() ? line.size() : next->offset;
    return {"the font " + font.name + " has no letter for " +
            CharacterName(line, character->codePoint, character->offset, end)};
  }

  void AddInk(ShapedLine& shaped, uint32_t glyph, double x, double y) const {
    hb_glyph_extents_t extents{};
    if (!hb_font_get_glyph_extents(font_.get(), glyph, &extents) || extents.width == 0 ||
        extents.height == 0) {
      return;
    }
    double left = x + extents.x_bearing, right = left + extents.width;
    double top = y + extents.y_bearing, bottom = top + extents.height;
    if (!shaped.hasInk) {
      shaped.hasInk = true;
      shaped.inkLeft = shaped.inkRight = left;
      shaped.inkTop = shaped.inkBottom = top;
    }
    shaped.inkLeft = std::min(shaped.inkLeft, left);
    shaped.inkRight = std::max(shaped.inkRight, right);
    shaped.inkTop = std::max(shaped.inkTop, top);
    shaped.inkBottom = std::min(shaped.inkBottom, bottom);
  }

  std::unique_ptr<hb_blob_t, BlobFree> blob_;
  std::unique_ptr<hb_face_t, FaceFree> face_;
  std::unique_ptr<hb_font_t, FontFree> font_;
};

// The block of lines at `scales` (pixels a font unit, line by line): the height from the first
// line's ink to the last line's, and each baseline below the block's top. A line without ink
// takes the font's line height.
double BlockHeight(const std::vector<ShapedLine>& shaped, const LineMeasures& measures,
                   const std::vector<double>& scales, std::vector<double>* baselines = nullptr) {
  double y = 0;
  for (size_t i = 0; i < shaped.size(); ++i) {
    double above = i == 0 && shaped[i].hasInk ? shaped[i].inkTop : measures.ascender;
    if (i != 0) y += measures.lineGap * std::max(scales[i - 1], scales[i]);
    y += above * scales[i];
    if (baselines) baselines->push_back(y);
    bool last = i + 1 == shaped.size();
    double below = last && shaped[i].hasInk ? -shaped[i].inkBottom : measures.descender;
    y += below * scales[i];
  }
  return y;
}

// Each line's scale when the block is at `scale`: no wider than `width` pixels.
std::vector<double> LineScales(const std::vector<ShapedLine>& shaped, double scale, double width) {
  std::vector<double> scales;
  for (const ShapedLine& line : shaped) {
    double inkWidth = line.hasInk ? line.inkRight - line.inkLeft : 0;
    scales.push_back(inkWidth > 0 ? std::min(scale, width / inkWidth) : scale);
  }
  return scales;
}

// The largest scale at which the block is no higher than `height`: the block's height grows with
// the scale, so halving the interval finds it.
double BlockScale(const std::vector<ShapedLine>& shaped, const LineMeasures& measures, double width,
                  double height, double largest) {
  double low = 0, high = largest;
  for (int step = 0; step < 60; ++step) {
    double middle = (low + high) / 2;
    bool fits = BlockHeight(shaped, measures, LineScales(shaped, middle, width)) <= height;
    (fits ? low : high) = middle;
  }
  return low;
}

void CheckText(const std::vector<std::string>& lines) {
  size_t bytes = 0;
  bool empty = true;
  for (const std::string& line : lines) {
    bytes += line.size();
    if (line.find_first_not_of(" \t") != std::string::npos) empty = false;
  }
  if (empty) throw ImageError{"the text is empty"};
  if (bytes > maxTextBytes) {
    throw ImageError{"the text of " + std::to_string(bytes) + " bytes is too long: at most " +
                     std::to_string(maxTextBytes)};
  }
}

std::string SizeName(PictureSize size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

}  // namespace

std::vector<std::string> SplitTextLines(const std::vector<std::string>& arguments) {
  std::vector<std::string> lines;
  for (const std::string& argument : arguments) {
    std::string line;
    for (size_t i = 0; i < argument.size(); ++i) {
      char next = i + 1 < argument.size() ? argument[i + 1] : '\0';
      if (argument[i] == '\n' || (argument[i] == '\\' && next == 'n')) {
        lines.push_back(line);
        line.clear();
        if (argument[i] == '\\') ++i;
      } else {
        line += argument[i];
        if (argument[i] == '\\' && next == '\\') ++i;
      }
    }
    lines.push_back(line);
  }
  return lines;
}

TextLayout LayOutText(const std::vector<std::string>& lines, const FontFile& font, PictureSize size,
                      uint32_t margin) {
  CheckText(lines);
  Shaper shaper(font);
  FontFile named = font;
  if (named.name.empty()) named.name = shaper.FullName(std::filesystem::path(font.path).filename());
  std::vector<ShapedLine> shaped;
  for (const std::string& line : lines) shaped.push_back(shaper.Shape(line, named));
  TextLayout layout{named, size, shaper.UnitsPerEm(), {}};
  LineMeasures measures = shaper.Measures();
  double width = double(size.width) - 2.0 * margin;
  double height = double(size.height) - 2.0 * margin;
  double upem = layout.unitsPerEm;
  if (width < minEmPixels || height < minEmPixels) {
    throw ImageError{"a picture of " + SizeName(size) + " is too small for text: within the " +
                     std::to_string(margin) + " pixels kept free around it, no letter of " +
                     std::to_string(minEmPixels) + " pixels fits"};
  }
  double scale = BlockScale(shaped, measures, width, height, height / upem);
  // Whole pixels to the em, each line at most as large as it may be, so that the same size set
  // by another FreeType program gives the same letters.
  std::vector<double> scales = LineScales(shaped, scale, width);
  for (size_t i = 0; i < shaped.size(); ++i) {
    uint32_t em = static_cast<uint32_t>(std::floor(scales[i] * upem + 1e-9));
    if (shaped[i].hasInk && em < minEmPixels) {
      throw ImageError{"the text is too long for " + SizeName(size) + ": line " +
                       std::to_string(i + 1) + " would be set at " + std::to_string(em) +
                       " pixels to the em, and letters under " + std::to_string(minEmPixels) +
                       " do not show; give fewer words a line, or a larger picture"};
    }
    scales[i] = em / upem;
    layout.lines.push_back({std::move(shaped[i].glyphs), shaped[i].hasInk ? em : 0, 0, 0});
  }
  std::vector<double> baselines;
  double top = (size.height - BlockHeight(shaped, measures, scales, &baselines)) / 2;
  for (size_t i = 0; i < shaped.size(); ++i) {
    double inkWidth = (shaped[i].inkRight - shaped[i].inkLeft) * scales[i];
    layout.lines[i].originX = (size.width - inkWidth) / 2 - shaped[i].inkLeft * scales[i];
    layout.lines[i].baselineY = top + baselines[i];
  }
  return layout;
}
