#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// A picture to be written as a test file: width x height colour indices, row by row, and a
// palette of 8-bit components.
struct PcxPicture {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> palette{};

  uint8_t At(uint32_t x, uint32_t y) const { return pixels[y * width + x]; }
};

// How the test file deviates from a plain 256-colour PCX.
struct PcxFileOptions {
  uint8_t manufacturer = 10;
  uint8_t bitsPerPixel = 8;
  uint8_t nPlanes = 1;
  uint8_t encoding = 1;   // 0: plain pixel bytes
  int bytesPerLine = -1;  // -1: the even width; the extra bytes of a row are `padValue`
  uint8_t padValue = 0;
  bool withPalette = true;
  uint8_t paletteMarker = 12;
};

// An independent writer of test files (not the program's encoder): runs of up to 63, never
// across a row's end.
std::vector<uint8_t> EncodePcx(const PcxPicture& picture, const PcxFileOptions& options = {});

// A picture whose pixel (x, y) is f(x, y), with a palette whose entry i is (i, 255 - i, i / 2).
template <typename F>
PcxPicture MakePicture(uint16_t width, uint16_t height, F f) {
  PcxPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) picture.pixels[y * width + x] = f(x, y);
  }
  for (int i = 0; i < 256; ++i) {
    picture.palette[i * 3] = static_cast<uint8_t>(i);
    picture.palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
    picture.palette[i * 3 + 2] = static_cast<uint8_t>(i / 2);
  }
  return picture;
}
