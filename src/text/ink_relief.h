#pragma once

#include <cstdint>
#include <vector>

#include "image/picture.h"

// Letters made solid: ink raised into a depth map, with no font library, so that the page can raise
// the ink its browser draws as the converter raises FreeType's.

// The level of the letters: grey 255, the nearest under every factor F, so
// that with the program's defaults (F 16, the border plane at level 8) they stand 7 levels in
// front of the border's plane and the background, grey 0, 8 behind it: a step of 15 levels, 15
// pixels of separation.
inline constexpr uint8_t defaultLetterLevel = 255;
inline constexpr uint8_t backgroundLevel = 0;

// The slope around each letter when --bevel is not given, and the widest one taken.
inline constexpr uint32_t defaultBevel = 6;
inline constexpr uint32_t maxBevel = 100;

// The room left free around the words: the bevel's slope and a twentieth of the shorter side,
// so that no letter runs into the picture's edge.
uint32_t TextMargin(PictureSize size, uint32_t bevel);

// The depth of the ink as 8-bit grey: a pixel at least half inked stands at `letterLevel`, and
// the level falls evenly to backgroundLevel over the `bevel` pixels around it (by Euclidean
// distance), so that a letter keeps its exact shape at the top and rises from the background as a
// solid.
DecodedPicture RaiseInk(const std::vector<uint8_t>& ink, PictureSize size, uint32_t bevel,
                        uint8_t letterLevel);
