#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

// The glyphs the page draws the text screen with: 256 characters in code page 437 order, 16 rows
// of 8 pixels each (the leftmost pixel in the top bit). The emulated PC's own character
// generator holds no real letters (the terminal and the window show text as Unicode), so the page
// takes Debian's console font default8x16 (package console-data), built into the module.
using TextFont = std::array<uint8_t, 256 * 16>;

// The font of a PSF file (version 1 or 2) of at least 256 glyphs, 8 pixels wide and 16 high; its
// first 256 glyphs are taken as code page 437. Nothing when the file cannot be read or is
// another font.
std::optional<TextFont> LoadTextFont(const std::string& path);
