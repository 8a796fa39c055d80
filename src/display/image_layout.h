#pragma once

#include <cstdint>

// Where the 3-D image lies on the screen.
struct ImageLayout {
  uint32_t imageWidth = 0;
  uint32_t imageHeight = 0;
  uint16_t originX = 0;  // screen column of image column 0
  uint16_t originY = 0;  // screen row of image row 0
  // Rows of the border's top and bottom bands where they are fewer than the border's width in
  // columns, for a picture drawn as several narrower columns a pixel; 0: as many as that width.
  uint32_t bandRows = 0;
  // Columns and rows of each reference mark where they are not the program's 5 x 5; 0: 5.
  uint32_t markColumns = 0;
  uint32_t markRows = 0;
};
