#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/picture.h"

// A stereogram's colours in three planes, luma and the two colour differences of JPEG (Rec. 601,
// full range), row by row: the matching compares one plane at a time along a row, which the
// compiler turns into vector code, and weighs luma above colour, which JPEG keeps at half the
// resolution.
struct ColourPlanes {
  PictureSize size;
  std::array<std::vector<uint8_t>, 3> planes;  // Y, Cb, Cr

  const uint8_t* Row(size_t plane, uint32_t y) const {
    return planes[plane].data() + size_t{y} * size.width;
  }
};

// The planes of a picture; its alpha is ignored (a stereogram is seen as it is drawn).
ColourPlanes PlanesOf(const RgbaPicture& picture);

// The cost of a pixel against another is twice their luma difference and half their colour
// differences, cut at this value: a pixel that JPEG or an occlusion has spoilt counts no more
// than any clear mismatch.
inline constexpr int maxPixelCost = 120;

// The three planes of one row.
struct PlaneRows {
  const uint8_t* luma;
  const uint8_t* blue;
  const uint8_t* red;
};

inline PlaneRows RowsOf(const ColourPlanes& planes, uint32_t y) {
  return {planes.Row(0, y), planes.Row(1, y), planes.Row(2, y)};
}

// The cost of pixel x of a row against pixel `from` of the same row.
inline int PairCost(const PlaneRows& rows, size_t x, size_t from) {
  int cost =
      2 * std::abs(rows.luma[x] - rows.luma[from]) +
      (std::abs(rows.blue[x] - rows.blue[from]) + std::abs(rows.red[x] - rows.red[from])) / 2;
  return std::min(cost, maxPixelCost);
}

// Which pixel of a linked pair its depth belongs to: the right one (the left pixel copied to the
// right, as kaldrix draws), the left one (a picture drawn from its right side), or the point
// midway between them.
enum class Linking { Right, Left, Symmetric };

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
  // The best separation not next to the one found: where two match alike (a flat patch, or two
  // pixels to the left that copy one pixel), the neighbours tell which one is right.
  std::vector<int16_t> runnersUp;

  size_t At(uint32_t x, uint32_t y) const { return size_t{y} * size.width + x; }
};
