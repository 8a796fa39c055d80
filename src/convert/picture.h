#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest side a PCX header can describe (Xmax is a 16-bit word).
inline constexpr uint32_t maxPictureSide = 65535;

// Width and height in pixels.
struct PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

// Luminance, 0 to 65535 whatever the source's depth, so that 8-bit and 16-bit sources go through
// the same resampling and the same rounding to the depth's 8 bits.
struct GreyPicture {
  PictureSize size;
  std::vector<uint16_t> levels;  // row by row
};

// 8-bit red, green, blue, alpha per pixel, row by row.
struct RgbaPicture {
  PictureSize size;
  std::vector<uint8_t> rgba;
};

// Colour indices row by row and the palette they index, 8-bit components.
struct IndexedPicture {
  PictureSize size;
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> palette{};
};

// Bytes of a width x height picture of `bytesPerPixel` bytes each; throws ConvertError naming
// `name` when a side is 0 or above maxPictureSide, or the product would overflow.
size_t PictureBytes(const std::string& name, PictureSize size, size_t bytesPerPixel);

// The palette whose entry i is (i, i, i).
std::array<uint8_t, 768> GreyRamp();

// Rec. 601 luma of 16-bit components, rounded: 0.299 R + 0.587 G + 0.114 B.
uint16_t Luminance(uint32_t red, uint32_t green, uint32_t blue);

// A 16-bit level rounded to 8 bits: (v * 255 + 32767) / 65535.
uint8_t EightBitLevel(uint16_t level);

// The depth map of a luminance picture: index = the 8-bit grey level, or 255 minus it when
// `invert`, with the grey ramp as palette.
IndexedPicture MakeDepthMap(const GreyPicture& grey, bool invert);
