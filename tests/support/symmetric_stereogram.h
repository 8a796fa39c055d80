#pragma once

#include <cstdint>
#include <vector>

#include "image/picture.h"

// A stereogram generator of another kind than kaldrix, for the reveal's tests: symmetric linking
// with hidden-surface removal, as Thimbleby, Inglis and Witten drew random-dot stereograms in
// 1994. Each point of the depth map links the two pixels half its separation to its left and to
// its right, when both eyes see it; the pixels are coloured from right to left.
struct SymmetricScene {
  PictureSize size;
  std::vector<float> depth;  // row by row, 0 (far plane) to 1 (nearest)
  int dotsPerInch = 72;
  bool blackAndWhite = false;
  uint32_t seed = 1;

  float At(uint32_t x, uint32_t y) const { return depth[size_t{y} * size.width + x]; }
};

// The separation of depth z in pixels: the eyes 2.5 inches apart, the depth of field a third of
// the distance to the far plane.
int SymmetricSeparation(const SymmetricScene& scene, float z);

// The stereogram of the scene, opaque.
RgbaPicture DrawSymmetricStereogram(const SymmetricScene& scene);

// A scene of a sphere's cap, a raised box with a ramp on it and a flat disc over a far plane.
SymmetricScene ShapesScene(PictureSize size);
