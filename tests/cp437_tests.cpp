/*
 * Checks the code page 437 table in both directions and its UTF-8 encoding. Every byte value goes
 * to a character and back, and the printable ones are also compared with the system's iconv, so
 * that an error in the table cannot confirm itself. Utf8Of and IconvUtf8Of give the two sides of
 * that comparison as UTF-8 text.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <set>
#include <string>

namespace {

std::string Utf8Of(uint8_t code) {
  std::string text;
  AppendUtf8(text, Cp437ToUnicode(code));
  return text;
}

// The byte as glibc's own IBM437 converter turns it into UTF-8: a reference made independently
// of our table (it knows 00h-1Fh and 7Fh only as control codes).
std::string IconvUtf8Of(uint8_t code) {
  iconv_t converter = iconv_open("UTF-8", "IBM437");
  // iconv_open reports failure with -1 cast to its handle type; the text returned then matches no
  // character, so the comparison fails visibly.
  if (converter == reinterpret_cast<iconv_t>(-1)) return "no converter";
  char in[1] = {static_cast<char>(code)};
  char out[8] = {};
  char* inPointer = in;
  char* outPointer = out;
  size_t inLeft = 1;
  size_t outLeft = sizeof out;
  // iconv moves outPointer past the last byte it writes, which is how the length of the result is
  // known below.
  iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  return std::string(out, outPointer);
}

TEST(Cp437, AllBytesAreDistinctGlyphsThatMapBack) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    char32_t character = Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_TRUE(seen.insert(character).second) << "byte " << code << " shares its character";
    // No glyph may reach the terminal as a C0 or C1 control code.
    EXPECT_FALSE(character < 0x20 || (character >= 0x7F && character < 0xA0)) << "byte " << code;
    EXPECT_EQ(UnicodeToCp437(character), code);
  }
}

TEST(Cp437, PrintableBytesAgreeWithTheSystemConverter) {
  for (int code = 0x20; code < 256; ++code) {
    if (code == 0x7F) continue;
    EXPECT_EQ(Utf8Of(static_cast<uint8_t>(code)), IconvUtf8Of(static_cast<uint8_t>(code)))
        << "byte " << code;
  }
}

TEST(Cp437, ScreenGlyphsAndFrames) {
  struct Case {
    uint8_t code;
    const char* shown;
  };
  const Case cases[] = {
      {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x04, "♦"}, {0x05, "♣"}, {0x06, "♠"},
      {0x07, "•"}, {0x08, "◘"}, {0x0A, "◙"}, {0x0D, "♪"}, {0x10, "►"}, {0x11, "◄"},
      {0x13, "‼"}, {0x1A, "→"}, {0x1B, "←"}, {0x1F, "▼"}, {0x7F, "⌂"}, {0xDA, "┌"},
      {0xC4, "─"}, {0xBF, "┐"}, {0xB3, "│"}, {0xC3, "├"}, {0xB4, "┤"}, {0xC0, "└"},
      {0xD9, "┘"}, {0xDB, "█"}, {0xB0, "░"}, {0x20, " "}, {0x41, "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8Of(c.code), c.shown) << "byte " << int(c.code);
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
  // U+0000 has no byte either, because byte 0 too stands for a character outside the control
  // range.
  for (char32_t character : {U'€', U'ł', U'中', U'\U0001F600', U'\0'}) {
    EXPECT_EQ(UnicodeToCp437(character), std::nullopt) << uint32_t(character);
  }
}

TEST(Cp437, Utf8EncodingOfEachLength) {
  struct Case {
    char32_t character;
    std::string bytes;
  };
  // One case for each length from one to four bytes: E9 splits into 00011 and 101001, giving C3
  // A9.
  const Case cases[] = {
      {U'A', "A"}, {0xE9, "\xC3\xA9"}, {0x2500, "\xE2\x94\x80"}, {0x1F600, "\xF0\x9F\x98\x80"}};
  for (const Case& c : cases) {
    std::string out;
    AppendUtf8(out, c.character);
    EXPECT_EQ(out, c.bytes) << uint32_t(c.character);
  }
}

}  // namespace
