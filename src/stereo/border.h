#pragma once

#include <cstdint>

struct ImageLayout;
struct Run;

// Copies each pixel of row y from fromX to toX from borderWidth columns to its left, then polls.
void CopyFromLeft(Run& run, uint16_t y, uint32_t fromX, uint32_t toX);
// Rows of the top and bottom bands beside a border of that width: the layout's band rows, or the
// width.
uint32_t BorderBandRows(const ImageLayout& layout, uint32_t borderWidth);
// The top, left and bottom bands of the border.
void DrawBorder(Run& run);
// The right band of the border.
void DrawRightBorder(Run& run);
// Palette entry 255 white and the two 5 x 5 focusing squares on image rows 0 to 4.
void DrawReferenceMarks(Run& run);
