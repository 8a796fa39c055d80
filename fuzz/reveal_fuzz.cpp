// The reveal on any small picture with any options: the period search, the strip search, the
// matching, the checks across rows, the midway placing and the filling, then both pictures the
// command writes. A refusal (ImageError) is a normal outcome; a crash, a sanitizer report, an
// exception of another kind, a result outside the separations tried or a range wider than the
// widest is a finding.
//
// Input: 6 bytes of set-up (below), then the pixels.
//   0      the width, 1 to 256
//   1      the height, 1 to 16
//   2      bit 0 symmetric, bit 1 inverted, bit 2 the period given, bit 3 the range given,
//          bit 4 the pixels drawn as a stereogram (else taken as they come)
//   3      the period given, 1 to 256; also the drawn stereogram's longest separation
//   4      the range given, 1 to 256 (beyond maxRange it must be refused)
//   5      the depth factor, 0 (stretched) to 255, and the zero plane's grey, the same byte
// Each pixel takes the next byte, the bytes used again from the start where they run out. A
// drawn stereogram copies, where the byte's top bit is clear, the pixel its separation (the
// period less the byte's low 3 bits) to its left; every other pixel gets a colour of the byte.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "image/image_error.h"
#include "image/picture.h"
#include "reveal/reveal.h"

namespace {

constexpr size_t setupSize = 6;

struct Setup {
  PictureSize size;
  RevealOptions options;
  bool drawn;
  int longest;
  DepthScale scale;

  explicit Setup(const uint8_t* s)
      : size{uint32_t{s[0]} + 1, uint32_t{s[1]} % 16 + 1},
        options{s[2] & 4 ? s[3] + 1 : 0, s[2] & 8 ? s[4] + 1 : 0, bool(s[2] & 1), bool(s[2] & 2)},
        drawn(s[2] & 16),
        longest(s[3] + 1),
        scale{s[5], s[5]} {}
};

// A colour of the byte's own: its bits spread over the three components.
void PutColour(uint8_t byte, uint8_t* rgba) {
  rgba[0] = uint8_t(byte * 37);
  rgba[1] = uint8_t(byte * 101 + 17);
  rgba[2] = uint8_t(byte ^ 0x5A);
  rgba[3] = 255;
}

RgbaPicture MakePicture(const Setup& setup, const uint8_t* pixels, size_t count) {
  RgbaPicture picture;
  picture.size = setup.size;
  picture.rgba.resize(size_t{setup.size.width} * setup.size.height * 4);
  size_t next = 0;
  for (uint32_t y = 0; y < setup.size.height; ++y) {
    for (uint32_t x = 0; x < setup.size.width; ++x) {
      const uint8_t byte = count == 0 ? 0 : pixels[next++ % count];
      uint8_t* rgba = &picture.rgba[(size_t{y} * setup.size.width + x) * 4];
      const int separation = setup.longest - (byte & 7);
      if (setup.drawn && !(byte & 0x80) && separation >= 1 && int(x) >= separation) {
        const uint8_t* from = rgba - size_t(separation) * 4;
        for (int channel = 0; channel < 4; ++channel) rgba[channel] = from[channel];
      } else {
        PutColour(byte, rgba);
      }
    }
  }
  return picture;
}

// Every pixel has a separation within those tried, and the pictures made of the result are of
// the picture's size with alpha for the trusted pixels.
void CheckRevealed(const Setup& setup, const Revealed& revealed) {
  const SeparationMap& map = revealed.map;
  const size_t pixels = size_t{setup.size.width} * setup.size.height;
  Require(map.size == setup.size, "a map of the picture's size");
  Require(map.separations.size() == pixels && map.trusted.size() == pixels,
          "a separation and a trust for every pixel");
  const SearchRange range = revealed.range;
  Require(range.low >= 1 && range.low <= range.high, "a range of separations");
  Require(uint32_t(range.high) < setup.size.width, "separations within the picture's width");
  Require(range.Count() <= 2 * maxRange + 1, "at most the widest range tried");
  Require(revealed.trustedShare >= 0 && revealed.trustedShare <= 1, "a share of the pixels");
  for (size_t i = 0; i < pixels; ++i) {
    Require(map.separations[i] >= range.low && map.separations[i] <= range.high,
            "every separation one of those tried");
    Require(map.trusted[i] <= 1, "trust 0 or 1");
  }
  const DecodedPicture depth = DepthPicture(revealed, setup.scale, setup.options.invertedZ);
  const DecodedPicture separations = SeparationPicture(revealed);
  Require(depth.size == setup.size && separations.size == setup.size, "pictures of the size");
  Require(depth.samples.size() == pixels * 2 && separations.samples.size() == pixels * 4,
          "a grey and an alpha for every pixel");
  for (size_t i = 0; i < pixels; ++i) {
    Require(depth.samples[i * 2 + 1] == (map.trusted[i] ? 255 : 0), "alpha of the trusted");
    Require(separations.Sample(i, 0) == uint32_t(map.separations[i]), "the separation kept");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < setupSize) return 0;
  const Setup setup(data);
  const RgbaPicture picture = MakePicture(setup, data + setupSize, size - setupSize);
  Revealed revealed;
  try {
    revealed = RevealStereogram(picture, setup.options, "stereogram");
  } catch (const ImageError&) {
    return 0;
  }
  Require(setup.options.range <= maxRange, "a range beyond the widest refused");
  CheckRevealed(setup, revealed);
  return 0;
}
