#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/image_error.h"
#include "image/picture.h"

// The bytes of a text, for files written by hand.
std::vector<uint8_t> Text(const std::string& text);

// The message of the ImageError that `action` throws; "" when it throws none.
template <typename Action>
std::string ErrorOf(Action action) {
  try {
    action();
  } catch (const ImageError& error) {
    return error.message;
  }
  return "";
}

// True when `program` is on the path.
bool HasProgram(const std::string& program);

// The Python that has PIL, or "" when none has.
std::string PilPython();

// Runs a shell command in the current directory, its output out of the way; true when it ends
// with status 0.
bool RunCommand(const std::string& command);

// Known samples to be written as a file by other programs and compared with what a decoder makes
// of it: `channels` (1 grey, 2 grey and alpha, 3 RGB, 4 RGBA) a pixel, 0 to `maxValue`.
struct Samples {
  PictureSize size;
  uint32_t channels = 0;
  uint32_t maxValue = 255;
  std::vector<uint32_t> values;  // row by row

  uint32_t At(size_t pixel, uint32_t channel) const { return values[pixel * channels + channel]; }
  size_t Pixels() const { return size_t{size.width} * size.height; }
};

// Samples with every value at each place made by `value(x, y, channel)`.
template <typename Value>
Samples MakeSamples(PictureSize size, uint32_t channels, uint32_t maxValue, Value value) {
  Samples samples{size, channels, maxValue, {}};
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      for (uint32_t c = 0; c < channels; ++c) samples.values.push_back(value(x, y, c));
    }
  }
  return samples;
}

// The samples as a PAM file (tuple type GRAYSCALE, GRAYSCALE_ALPHA, RGB or RGB_ALPHA), which
// ImageMagick and the netpbm tools read.
std::vector<uint8_t> PamOf(const Samples& samples);

// The samples as bare bytes, one a sample, or two little-endian ones above maxval 255: what PIL's
// Image.frombytes takes.
std::vector<uint8_t> RawOf(const Samples& samples);

// Where `got` differs from `want` by more than `tolerance` (at 16 bits) in a colour or alpha; ""
// when nowhere. Grey and RGB compare as colours, and a missing alpha is opaque.
std::string CompareSamples(const DecodedPicture& got, const Samples& want, uint32_t tolerance);
