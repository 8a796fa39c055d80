#include "image/import.h"

#include "image/decode.h"
#include "image/fit.h"
#include "image/quantise.h"
#include "image/resample.h"

IndexedPicture ImportDepthMap(FileBytes bytes, const std::string& name, PictureSize limit,
                              bool invert) {
  DecodedPicture decoded = DecodePicture(bytes, name);
  std::string remark = std::move(decoded.remark);
  GreyPicture grey = LuminanceOf(decoded);
  decoded = {};
  if (limit.width != 0 && limit.height != 0) {
    PictureSize size = ShrinkToFit(grey.size, limit.width, limit.height);
    if (size != grey.size) grey = ShrinkByArea(grey, size);
  }
  IndexedPicture depth = MakeDepthMap(grey, invert);
  depth.remark = std::move(remark);
  return depth;
}

IndexedPicture ImportTexture(FileBytes bytes, const std::string& name, int colours, bool dither) {
  // The decoded picture goes before the quantiser takes its memory.
  std::string remark;
  RgbaPicture rgba;
  {
    DecodedPicture decoded = DecodePicture(bytes, name);
    remark = std::move(decoded.remark);
    rgba = RgbaOf(decoded);
  }
  IndexedPicture texture = QuantiseTexture(rgba, colours, dither);
  texture.remark = std::move(remark);
  return texture;
}
