#include "image/fit.h"

#include <algorithm>

namespace {

// The other side for `side` pixels along the limiting one, rounded, within 1 .. `limit`.
uint32_t ScaledSide(uint32_t other, uint32_t side, uint32_t from, uint32_t limit) {
  uint64_t scaled = (uint64_t{other} * side + from / 2) / from;
  return static_cast<uint32_t>(std::clamp<uint64_t>(scaled, 1, limit));
}

}  // namespace

uint32_t FitBorder(const DisplayMode& mode) {
  return mode.width < 640 ? 50 : 100;
}

PictureSize ShrinkToFit(PictureSize size, uint32_t maxWidth, uint32_t maxHeight) {
  if (size.width <= maxWidth && size.height <= maxHeight) return size;
  // Width is the tighter limit when width / maxWidth >= height / maxHeight.
  if (uint64_t{size.width} * maxHeight >= uint64_t{size.height} * maxWidth) {
    return {maxWidth, ScaledSide(size.height, maxWidth, size.width, maxHeight)};
  }
  return {ScaledSide(size.width, maxHeight, size.height, maxWidth), maxHeight};
}

PictureSize ModeRoom(const DisplayMode& mode) {
  const uint32_t border = FitBorder(mode);
  return {mode.width - 3 * border, mode.height - 2 * border};
}
