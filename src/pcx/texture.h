#pragma once

#include <cstdint>
#include <string>

struct Run;

// Draws one copy of the texture with its top-left pixel at image position (left, top), no
// further right than left + maxDx and no further down than top + maxDy, after loading the
// texture's palette into the display.
void DrawPcxTile(Run& run, uint16_t left, uint16_t top, uint16_t maxDx, uint16_t maxDy,
                 const std::string& name);
