#include "reveal/separations.h"

ColourPlanes PlanesOf(const RgbaPicture& picture) {
  ColourPlanes planes;
  planes.size = picture.size;
  size_t pixels = size_t{picture.size.width} * picture.size.height;
  for (size_t plane = 0; plane < 3; ++plane) {
    planes.planes[plane].resize(pixels);
    for (size_t i = 0; i < pixels; ++i) planes.planes[plane][i] = picture.rgba[i * 4 + plane];
  }
  return planes;
}
