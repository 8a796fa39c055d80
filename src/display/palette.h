#pragma once

#include <array>
#include <cstdint>

struct Pc;

// 256 entries of red, green, blue as the DAC holds them, 6 bits each.
using PaletteData = std::array<uint8_t, 768>;
// 256 glyphs of 16 scan lines, glyph c at bytes 16c to 16c + 15.
using TextFont = std::array<uint8_t, 4096>;

// Loads all 256 entries through the DAC ports (only the low 6 bits of each byte are kept).
void WritePalette(Pc& pc, const PaletteData& entries);
// Reads all 256 entries back through the DAC ports.
void ReadPalette(Pc& pc, PaletteData& entries);
// Changes one entry; components 0 to 63.
void SetPaletteEntry(Pc& pc, uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
// Copies the text font out of the character generator; the 80x25 colour text mode must be on.
void SaveTextFont(Pc& pc, TextFont& savedFont);
// Loads the saved font back through the BIOS; after text mode has been set again.
void RestoreTextFont(Pc& pc, const TextFont& savedFont);
