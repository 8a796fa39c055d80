/*
 * Splits interleaved RGBA bytes into three byte planes by integer arithmetic, one pixel at a time.
 */
#include "reveal/separations.h"

namespace {

uint8_t Level(int value) {
  return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

ColourPlanes PlanesOf(const RgbaPicture& picture) {
  ColourPlanes planes;
  planes.size = picture.size;
  size_t pixels = size_t{picture.size.width} * picture.size.height;
  for (std::vector<uint8_t>& plane : planes.planes) plane.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    const int red = picture.rgba[i * 4];
    const int green = picture.rgba[i * 4 + 1];
    const int blue = picture.rgba[i * 4 + 2];
    // Rec. 601 in thousandths, rounded, as JPEG's colour transform.
    planes.planes[0][i] = Level((299 * red + 587 * green + 114 * blue + 500) / 1000);
    // The 128500 is the 128 offset in thousandths plus 500 for rounding. Pure blue gives (127500 +
    // 128500) / 1000 = 256, which Level holds to 255; a bare cast would wrap to 0.
    planes.planes[1][i] = Level((-169 * red - 331 * green + 500 * blue + 128500) / 1000);
    planes.planes[2][i] = Level((500 * red - 419 * green - 81 * blue + 128500) / 1000);
  }
  return planes;
}
