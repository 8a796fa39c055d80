#include "image/import.h"

#include "image/decode.h"
#include "image/fit.h"
#include "image/quantise.h"
#include "image/resample.h"

IndexedPicture ImportDepthMap(FileBytes bytes, const std::string& name, PictureSize limit,
                              bool invert) {
  GreyPicture grey = LuminanceOf(DecodePicture(bytes, name));
  if (limit.width != 0 && limit.height != 0) {
    PictureSize size = ShrinkToFit(grey.size, limit.width, limit.height);
    if (size != grey.size) grey = ShrinkByArea(grey, size);
  }
  return MakeDepthMap(grey, invert);
}

IndexedPicture ImportTexture(FileBytes bytes, const std::string& name, int colours, bool dither) {
  // The decoded picture goes before the quantiser takes its memory.
  RgbaPicture rgba = RgbaOf(DecodePicture(bytes, name));
  return QuantiseTexture(rgba, colours, dither);
}
