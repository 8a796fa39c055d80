#pragma once

#include <cstdint>

struct Run;

// The border width w narrowed, as the layout narrows it, until a dw x dh drawing fits beside it
// on an sw x sh screen; w itself when it fits or when the drawing alone is wider or taller.
uint32_t NarrowedBorderWidth(uint32_t w, bool withBorder, uint32_t dw, uint32_t dh, uint32_t sw,
                             uint32_t sh);
// The largest drawing that the layout takes on an sw x sh screen without narrowing the border
// width w: 3w + width <= sw and 2w + height <= sh with the border, w + width <= sw and height
// <= sh without it. False when no drawing fits beside a border that wide.
bool LargestDrawing(uint32_t w, bool withBorder, uint32_t sw, uint32_t sh, uint32_t& width,
                    uint32_t& height);
// Narrows borderWidth until the image fits the screen, then sizes and centres the image.
void ComputeLayout(Run& run);
// Returns when the image fits; otherwise shows the "too big" message and ends the run with 1.
void CheckImageFits(Run& run);
// With reference marks: moves the image up by twice the marks' rows (10) when there is room
// above it.
void ReserveMarkRows(Run& run);
