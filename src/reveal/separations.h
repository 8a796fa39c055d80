#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/picture.h"

// A stereogram's colours in three planes (red, green, blue), row by row: the matching compares
// one plane at a time along a row, which the compiler turns into vector code.
struct ColourPlanes {
  PictureSize size;
  std::array<std::vector<uint8_t>, 3> planes;

  const uint8_t* Row(size_t plane, uint32_t y) const {
    return planes[plane].data() + size_t{y} * size.width;
  }
};

// The planes of a picture; its alpha is ignored (a stereogram is seen as it is drawn).
ColourPlanes PlanesOf(const RgbaPicture& picture);

// The separations tried, both ends included; low is at least 1.
struct SearchRange {
  int low = 1;
  int high = 1;
  int Count() const { return high - low + 1; }
};

// Per pixel: the separation found, the distance to the left of the pixel it repeats, and whether
// the match is trusted. An untrusted pixel's separation is filled from its neighbours.
struct SeparationMap {
  PictureSize size;
  std::vector<int16_t> separations;  // row by row
  std::vector<uint8_t> trusted;      // 1 trusted, 0 not

  size_t At(uint32_t x, uint32_t y) const { return size_t{y} * size.width + x; }
};
