#pragma once

#include <array>
#include <cstdint>

// The adapter's default 256-colour palette, red, green, blue of entries 0 to 255, 6 bits each:
// what the BIOS loads into the DAC at every mode switch.
const std::array<uint8_t, 768>& DefaultPalette();
// The BIOS 8x16 text font, 256 glyphs of 16 scan lines, glyph c at bytes 16c to 16c + 15.
const std::array<uint8_t, 4096>& BiosFont();
