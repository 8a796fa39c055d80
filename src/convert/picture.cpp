/*
 * Holds the size check and the integer arithmetic that the picture readers and the depth map
 * share. Grey levels stay at 16 bits until MakeDepthMap rounds them to palette indices.
 */
#include "convert/picture.h"

#include <limits>

#include "convert/convert_error.h"

size_t PictureBytes(const std::string& name, PictureSize size, size_t bytesPerPixel) {
  if (size.width == 0 || size.height == 0) {
    throw ConvertError{"'" + name + "' has no pixels"};
  }
  if (size.width > maxPictureSide || size.height > maxPictureSide) {
    throw ConvertError{"'" + name + "' is " + std::to_string(size.width) + "x" +
                       std::to_string(size.height) + " pixels; at most 65535 a side can be kept"};
  }
  // Two sides of at most 65535 multiply to 4294836225, which fits even 32 bits, so only the bytes
  // per pixel can overflow.
  size_t pixels = size_t{size.width} * size.height;
  if (bytesPerPixel != 0 && pixels > std::numeric_limits<size_t>::max() / bytesPerPixel) {
    throw ConvertError{"'" + name + "' is too large for this machine's memory"};
  }
  return pixels * bytesPerPixel;
}

std::array<uint8_t, 768> GreyRamp() {
  std::array<uint8_t, 768> palette;
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i / 3);
  return palette;
}

uint16_t Luminance(uint32_t red, uint32_t green, uint32_t blue) {
  // The weights add up to 1000, so white stays 65535, and the largest sum, 65535500, fits 32 bits.
  return static_cast<uint16_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

uint8_t EightBitLevel(uint16_t level) {
  // 32896 gives 8421247 / 65535, which is 128.
  return static_cast<uint8_t>((uint32_t{level} * 255 + 32767) / 65535);
}

IndexedPicture MakeDepthMap(const GreyPicture& grey, bool invert) {
  IndexedPicture depth;
  depth.size = grey.size;
  depth.palette = GreyRamp();
  depth.pixels.reserve(grey.levels.size());
  for (uint16_t level : grey.levels) {
    uint8_t index = EightBitLevel(level);
    depth.pixels.push_back(invert ? static_cast<uint8_t>(255 - index) : index);
  }
  return depth;
}
