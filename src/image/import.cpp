#include "image/import.h"

#include <utility>

#include "image/fit.h"
#include "image/quantise.h"
#include "image/resample.h"

namespace {

// An 8-bit grey picture that keeps its size is its own depth map: its levels are the indices
// that its luminance at 16 bits would round back to.
bool IsOwnDepthMap(const DecodedPicture& decoded, PictureSize size) {
  return decoded.channels == 1 && !decoded.sixteenBit && size == decoded.size;
}

IndexedPicture GreyAsDepthMap(DecodedPicture decoded, bool invert) {
  IndexedPicture depth;
  depth.size = decoded.size;
  depth.palette = GreyRamp();
  depth.pixels = std::move(decoded.samples);
  if (invert) {
    for (uint8_t& index : depth.pixels) index = static_cast<uint8_t>(255 - index);
  }
  return depth;
}

}  // namespace

IndexedPicture ImportDepthMap(FileBytes bytes, const std::string& name, PictureSize limit,
                              bool invert, PictureDecoder decode) {
  DecodedPicture decoded = decode(bytes, name);
  std::string remark = std::move(decoded.remark);
  PictureSize size = decoded.size;
  if (limit.width != 0 && limit.height != 0) size = ShrinkToFit(size, limit.width, limit.height);
  IndexedPicture depth;
  if (IsOwnDepthMap(decoded, size)) {
    depth = GreyAsDepthMap(std::move(decoded), invert);
  } else {
    GreyPicture grey = LuminanceOf(decoded);
    decoded = {};
    if (size != grey.size) grey = ShrinkByArea(grey, size);
    depth = MakeDepthMap(grey, invert);
  }
  depth.remark = std::move(remark);
  return depth;
}

IndexedPicture ImportTexture(FileBytes bytes, const std::string& name, int colours, bool dither,
                             PictureDecoder decode) {
  // The decoded picture goes before the quantiser takes its memory.
  std::string remark;
  RgbaPicture rgba;
  {
    DecodedPicture decoded = decode(bytes, name);
    remark = std::move(decoded.remark);
    rgba = RgbaOf(decoded);
  }
  IndexedPicture texture = QuantiseTexture(rgba, colours, dither);
  texture.remark = std::move(remark);
  return texture;
}
