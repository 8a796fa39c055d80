#include "image/fit.h"

#include <strings.h>
#include <algorithm>

#include <string>

namespace {

constexpr DisplayMode displayModes[] = {
    {"320x200", 320, 200, 50},  {"640x400", 640, 400, 100},   {"640x480", 640, 480, 100},
    {"800x600", 800, 600, 100}, {"1024x768", 1024, 768, 100}, {"1280x1024", 1280, 1024, 100}};

// The other side for `side` pixels along the limiting one, rounded, within 1 .. `limit`.
uint32_t ScaledSide(uint32_t other, uint32_t side, uint32_t from, uint32_t limit) {
  uint64_t scaled = (uint64_t{other} * side + from / 2) / from;
  return static_cast<uint32_t>(std::clamp<uint64_t>(scaled, 1, limit));
}

}  // namespace

const DisplayMode* FindDisplayMode(std::string_view name) {
  for (const DisplayMode& mode : displayModes) {
    if (mode.name.size() == name.size() &&
        strncasecmp(mode.name.data(), name.data(), name.size()) == 0) {
      return &mode;
    }
  }
  return nullptr;
}

std::string DisplayModeNames() {
  std::string names;
  for (const DisplayMode& mode : displayModes) {
    if (!names.empty()) names += ", ";
    names += mode.name;
  }
  return names;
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
  return {mode.width - 3 * mode.border, mode.height - 2 * mode.border};
}
