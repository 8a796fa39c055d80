// The import on any file: the picture decoders of every format (sniffed from the file's first
// bytes), then the depth map or the texture made of the picture, as kaldrix and kaldrix-pcx make
// them. A file the import refuses ends in ImageError, which is a normal outcome; anything else a
// decoder or the conversion does wrong (a crash, a sanitizer report, an exception of another
// kind, a picture the limits refuse) is a finding.
//
// Input: 5 bytes of set-up (below), then the picture file.
//   0      bit 0 a texture, else a depth map; bit 1 the depth map inverted, the texture dithered
//   1-2    the depth map's fit limit, width (0: none); for a texture, byte 1 gives the number of
//          colours, 2 + (byte mod 255)
//   3-4    the fit limit's height (0: none)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image/decode.h"
#include "image/fit.h"
#include "image/image_error.h"
#include "image/import.h"
#include "image/picture.h"

namespace {

constexpr size_t setupSize = 5;
// Named as a TGA, which has no signature, so that its decoder is reached too.
const std::string fileName = "picture.tga";

struct Setup {
  bool texture, invertOrDither;
  PictureSize limit;
  int colours;

  explicit Setup(const uint8_t* s)
      : texture(s[0] & 1),
        invertOrDither(s[0] & 2),
        limit{static_cast<uint32_t>(s[1] | s[2] << 8), static_cast<uint32_t>(s[3] | s[4] << 8)},
        colours(2 + s[1] % 255) {}
};

bool WithinLimits(PictureSize size) {
  return size.width >= 1 && size.height >= 1 && size.width <= maxPictureSide &&
         size.height <= maxPictureSide && uint64_t{size.width} * size.height <= maxPicturePixels;
}

// The decoded picture within the limits, with as many samples as its size and layout need; gives
// its size.
PictureSize CheckDecoded(const std::vector<uint8_t>& file) {
  DecodedPicture decoded = DecodePicture(file, fileName);
  Require(WithinLimits(decoded.size), "decoded size within the limits");
  Require(decoded.channels >= 1 && decoded.channels <= 4, "1 to 4 channels");
  const size_t sampleBytes = decoded.sixteenBit ? 2 : 1;
  Require(decoded.samples.size() ==
              size_t{decoded.size.width} * decoded.size.height * decoded.channels * sampleBytes,
          "samples for every pixel");
  return decoded.size;
}

void CheckPixelCount(const IndexedPicture& picture) {
  Require(picture.pixels.size() == size_t{picture.size.width} * picture.size.height,
          "a pixel for every position");
}

// The depth map is the decoded picture fitted to the limit (a side of 0: not fitted), never
// larger, with the grey ramp as its palette.
void CheckDepthMap(const std::vector<uint8_t>& file, const Setup& setup, PictureSize decoded) {
  IndexedPicture depth = ImportDepthMap(file, fileName, setup.limit, setup.invertOrDither);
  const PictureSize& limit = setup.limit;
  const bool fitted = limit.width != 0 && limit.height != 0;
  const PictureSize expected = fitted ? ShrinkToFit(decoded, limit.width, limit.height) : decoded;
  Require(depth.size == expected, "depth map of the fitted size");
  Require(WithinLimits(depth.size), "depth map within the limits");
  Require(!fitted || (depth.size.width <= limit.width && depth.size.height <= limit.height),
          "depth map within the fit limit");
  CheckPixelCount(depth);
  Require(depth.palette == GreyRamp(), "depth map palette is the grey ramp");
}

// The texture keeps the picture's size, and every pixel indexes one of the colours asked for;
// the palette beyond them is black.
void CheckTexture(const std::vector<uint8_t>& file, const Setup& setup, PictureSize decoded) {
  IndexedPicture texture = ImportTexture(file, fileName, setup.colours, setup.invertOrDither);
  Require(texture.size == decoded, "texture of the picture's size");
  CheckPixelCount(texture);
  for (uint8_t index : texture.pixels) {
    Require(index < setup.colours, "texture pixel within the colours asked for");
  }
  for (size_t i = static_cast<size_t>(setup.colours) * 3; i < texture.palette.size(); ++i) {
    Require(texture.palette[i] == 0, "palette beyond the colours is black");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < setupSize) return 0;
  const Setup setup(data);
  const std::vector<uint8_t> file(data + setupSize, data + size);
  PictureSize decoded;
  try {
    decoded = CheckDecoded(file);
  } catch (const ImageError&) {
    return 0;
  }
  // The same bytes decode the same way a second time: the import may not refuse them now.
  try {
    if (setup.texture) {
      CheckTexture(file, setup, decoded);
    } else {
      CheckDepthMap(file, setup, decoded);
    }
  } catch (const ImageError& error) {
    std::fprintf(stderr, "%s\n", error.message.c_str());
    Require(false, "a picture decoded once is imported");
  }
  return 0;
}
