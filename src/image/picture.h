#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

// The largest side a PCX header can describe (Xmax is a 16-bit word).
inline constexpr uint32_t maxPictureSide = 65535;

// The bytes of a picture file, as read whole.
using FileBytes = std::span<const uint8_t>;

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

// A picture as its file holds it, before any conversion: grey or colour, with or without alpha,
// at the depth of its samples, so that grey levels and colours are made from every format by one
// rule.
struct DecodedPicture {
  PictureSize size;
  uint32_t channels = 0;         // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
  bool sixteenBit = false;       // two bytes a sample, in the machine's byte order; else one byte
  std::vector<uint8_t> samples;  // row by row, `channels` samples a pixel
  // What of the file is left out of the picture (frames after the first), as a sentence without
  // its full stop for the user; empty when nothing is.
  std::string remark;

  // Sample `channel` of pixel `pixel` at 16 bits: an 8-bit sample v becomes v * 257, which maps
  // 0..255 exactly onto 0..65535.
  uint32_t Sample(size_t pixel, uint32_t channel) const {
    size_t at = pixel * channels + channel;
    if (!sixteenBit) return samples[at] * 257u;
    uint16_t value;
    std::memcpy(&value, &samples[at * 2], 2);
    return value;
  }
};

// Colour indices row by row and the palette they index, 8-bit components.
struct IndexedPicture {
  PictureSize size;
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> palette{};
  std::string remark;  // the remark of the picture it was made of
};

// The most pixels a decoded picture may have (4096 x 4096): with its samples at 16 bits, its grey
// levels and its file, such a picture stays well within the 256 MiB a run may take.
inline constexpr uint64_t maxPicturePixels = 4096 * 4096;

// The largest picture file read whole.
inline constexpr uint64_t maxPictureFileBytes = 64 * 1024 * 1024;

// Refuses, before any memory is taken for it, a declared size that PictureBytes refuses or of more
// than maxPicturePixels pixels; throws ImageError naming `name`.
void CheckDecodedSize(const std::string& name, PictureSize size);

// Bytes of a width x height picture of `bytesPerPixel` bytes each; throws ImageError naming
// `name` when a side is 0 or above maxPictureSide, or the product would overflow.
size_t PictureBytes(const std::string& name, PictureSize size, size_t bytesPerPixel);

// The palette whose entry i is (i, i, i).
std::array<uint8_t, 768> GreyRamp();

// Rec. 601 luma of 16-bit components, rounded: 0.299 R + 0.587 G + 0.114 B.
uint16_t Luminance(uint32_t red, uint32_t green, uint32_t blue);

// A 16-bit level rounded to 8 bits: (v * 255 + 32767) / 65535.
uint8_t EightBitLevel(uint16_t level);

// The Rec. 601 luminance of every pixel, alpha composited on black.
GreyPicture LuminanceOf(const DecodedPicture& picture);

// Every pixel at 8 bits a component (16-bit samples rounded as EightBitLevel), alpha composited
// on black, every alpha 255: a PCX holds no transparency.
RgbaPicture RgbaOf(const DecodedPicture& picture);

// The depth map of a luminance picture: index = the 8-bit grey level, or 255 minus it when
// `invert`, with the grey ramp as palette.
IndexedPicture MakeDepthMap(const GreyPicture& grey, bool invert);
