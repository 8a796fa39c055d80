/*
 * Holds the size limits and the pixel arithmetic the decoders and imports share. A decoded picture
 * becomes a depth map by way of LuminanceOf and then MakeDepthMap, or a colour picture through
 * RgbaOf. Both paths work on 16-bit samples and round down to 8 bits only at the end, through
 * EightBitLevel.
 */
#include "image/picture.h"

#include <limits>

#include "image/image_error.h"

size_t PictureBytes(const std::string& name, PictureSize size, size_t bytesPerPixel) {
  if (size.width == 0 || size.height == 0) {
    throw ImageError{"'" + name + "' has no pixels"};
  }
  if (size.width > maxPictureSide || size.height > maxPictureSide) {
    throw ImageError{"'" + name + "' is " + std::to_string(size.width) + "x" +
                     std::to_string(size.height) + " pixels; at most 65535 a side can be kept"};
  }
  size_t pixels = size_t{size.width} * size.height;
  // Dividing the limit instead of multiplying keeps the test itself from overflowing; the zero
  // check guards the division.
  if (bytesPerPixel != 0 && pixels > std::numeric_limits<size_t>::max() / bytesPerPixel) {
    throw ImageError{"'" + name + "' is too large for this machine's memory"};
  }
  return pixels * bytesPerPixel;
}

void CheckDecodedSize(const std::string& name, PictureSize size) {
  // Eight bytes is the largest pixel a DecodedPicture holds: four channels of 16 bits.
  PictureBytes(name, size, 8);
  if (uint64_t{size.width} * size.height > maxPicturePixels) {
    throw ImageError{"'" + name + "' is " + std::to_string(size.width) + "x" +
                     std::to_string(size.height) + " pixels; at most " +
                     std::to_string(maxPicturePixels) + " pixels (4096x4096) can be read"};
  }
}

std::array<uint8_t, 768> GreyRamp() {
  std::array<uint8_t, 768> palette;
  // Three bytes share each level: bytes 0 to 2 are 0, bytes 765 to 767 are 255.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i / 3);
  return palette;
}

uint16_t Luminance(uint32_t red, uint32_t green, uint32_t blue) {
  // The weights add up to 1000, so white stays 65535, and the largest sum, 65535500, fits 32 bits.
  return static_cast<uint16_t>((299 * red + 587 * green + 114 * blue + 500) / 1000);
}

uint8_t EightBitLevel(uint16_t level) {
  // An 8-bit sample widened by 257 comes back unchanged: 128 becomes 32896, then 128 again.
  return static_cast<uint8_t>((uint32_t{level} * 255 + 32767) / 65535);
}

namespace {

// A 16-bit value scaled by a 16-bit alpha, rounded: composited on black.
uint32_t OnBlack(uint32_t value, uint32_t alpha) {
  // Both factors must be at most 65535: their product plus 32767 then still fits 32 bits.
  return (value * alpha + 32767) / 65535;
}

}  // namespace

GreyPicture LuminanceOf(const DecodedPicture& picture) {
  GreyPicture grey;
  grey.size = picture.size;
  grey.levels.resize(size_t{picture.size.width} * picture.size.height);
  const bool colour = picture.channels >= 3;
  // Channel counts 2 and 4 are the ones with alpha, and it is the last channel.
  const bool alpha = picture.channels % 2 == 0;
  for (size_t i = 0; i < grey.levels.size(); ++i) {
    uint32_t level =
        colour ? Luminance(picture.Sample(i, 0), picture.Sample(i, 1), picture.Sample(i, 2))
               : picture.Sample(i, 0);
    if (alpha) level = OnBlack(level, picture.Sample(i, picture.channels - 1));
    grey.levels[i] = static_cast<uint16_t>(level);
  }
  return grey;
}

RgbaPicture RgbaOf(const DecodedPicture& picture) {
  RgbaPicture rgba;
  rgba.size = picture.size;
  rgba.rgba.resize(size_t{picture.size.width} * picture.size.height * 4);
  const bool colour = picture.channels >= 3;
  const bool alpha = picture.channels % 2 == 0;
  for (size_t i = 0; i < rgba.rgba.size() / 4; ++i) {
    // Full opacity for a picture without alpha makes OnBlack return the value unchanged.
    uint32_t opacity = alpha ? picture.Sample(i, picture.channels - 1) : 65535;
    for (uint32_t c = 0; c < 3; ++c) {
      uint32_t value = OnBlack(picture.Sample(i, colour ? c : 0), opacity);
      rgba.rgba[i * 4 + c] = EightBitLevel(static_cast<uint16_t>(value));
    }
    rgba.rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

IndexedPicture MakeDepthMap(const GreyPicture& grey, bool invert) {
  IndexedPicture depth;
  depth.size = grey.size;
  depth.palette = GreyRamp();
  depth.pixels.reserve(grey.levels.size());
  for (uint16_t level : grey.levels) {
    uint8_t index = EightBitLevel(level);
    // Inverting after the rounding makes the two maps exact mirrors: index 200 becomes 55.
    depth.pixels.push_back(invert ? static_cast<uint8_t>(255 - index) : index);
  }
  return depth;
}
