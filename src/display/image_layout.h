#pragma once

#include <cstdint>

// Where the 3-D image lies on the screen.
struct ImageLayout {
  uint32_t imageWidth = 0;
  uint32_t imageHeight = 0;
  uint16_t originX = 0;  // screen column of image column 0
  uint16_t originY = 0;  // screen row of image row 0
};
