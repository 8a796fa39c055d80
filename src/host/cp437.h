#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Code page 437 as the PC's character generator draws it: every byte is a glyph, so 00h-1Fh and
// 7Fh are the screen symbols (☺ ☻ ♥ ... ⌂), never control codes.

// The Unicode character that looks like the glyph of `code`; the 256 results are distinct.
char32_t Cp437ToUnicode(uint8_t code);

// The byte whose glyph is `character`, or nothing when the code page has no such glyph.
std::optional<uint8_t> UnicodeToCp437(char32_t character);

// Appends `character` to `out` in UTF-8; `character` must be a Unicode scalar value.
void AppendUtf8(std::string& out, char32_t character);
