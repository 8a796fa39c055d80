#pragma once

#include <cstdint>

struct Run;

// Where the 3-D image lies on the screen.
struct ImageLayout {
  uint32_t imageWidth = 0;
  uint32_t imageHeight = 0;
  uint16_t originX = 0;  // screen column of image column 0
  uint16_t originY = 0;  // screen row of image row 0
};

// Narrows borderWidth until the image fits the screen, then sizes and centres the image.
void ComputeLayout(Run& run);
// Returns when the image fits; otherwise shows the "too big" message and ends the run with 1.
void CheckImageFits(Run& run);
// With reference marks: moves the image up 10 rows when there is room above it.
void ReserveMarkRows(Run& run);
