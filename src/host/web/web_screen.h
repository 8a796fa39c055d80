#pragma once

#include <cstdint>
#include <vector>

#include "host/web/text_font.h"

class Video;

// What the page's canvas shows of the adapter, as 8-bit RGBA pixels row by row, at the size the
// adapter shows it: the graphics mode's pixels through the DAC, or the 80 x 25 text screen
// drawn with the page's code page 437 font.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

// A text cell is 9 x 16 pixels, as the VGA shows mode 03h: the ninth column is the background,
// except for the line-drawing characters C0h-DFh, whose eighth column goes on into it so that
// their lines join.
inline constexpr int textCellWidth = 9;
inline constexpr int textCellHeight = 16;

// Draws the adapter's current picture into `image`, reusing its memory.
void DrawScreen(const Video& video, const TextFont& font, ScreenImage& image);
