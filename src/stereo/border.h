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
// A side of a reference mark as the layout gives it: 5 where it gives none (0).
uint32_t MarkSize(uint32_t given);
// Palette entry 255 white and the two focusing squares (5 x 5 unless the layout sizes them) on
// the image's top rows.
void DrawReferenceMarks(Run& run);
