#include "host/web/text_font.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr size_t glyphs = 256;
constexpr uint32_t glyphHeight = 16;

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

// Where the glyphs start, or 0 when the header is not that of an 8 x 16 font of 256 glyphs or
// more. PSF1: 36h 04h, mode, bytes a glyph (its height at 8 pixels wide). PSF2: a magic word,
// then version, header size, flags, glyph count, bytes a glyph, height and width.
size_t GlyphsAt(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
    return bytes[3] == glyphHeight ? 4 : 0;
  }
  if (bytes.size() < 32 || Word(bytes, 0) != 0x864AB572) return 0;
  const bool fits = Word(bytes, 16) >= glyphs && Word(bytes, 20) == glyphHeight &&
                    Word(bytes, 24) == glyphHeight && Word(bytes, 28) == 8;
  return fits ? Word(bytes, 8) : 0;
}

}  // namespace

std::optional<TextFont> LoadTextFont(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
  const size_t at = GlyphsAt(bytes);
  TextFont font;
  if (at == 0 || bytes.size() < at + font.size()) return std::nullopt;
  std::memcpy(font.data(), bytes.data() + at, font.size());
  return font;
}
