#include "image/import.h"

#include "image/decode.h"
#include "image/fit.h"
#include "image/quantise.h"
#include "image/resample.h"

IndexedPicture ImportDepthMap(const std::vector<uint8_t>& bytes, const std::string& name,
                              PictureSize limit, bool invert) {
  GreyPicture grey = LuminanceOf(DecodePicture(bytes, name));
  if (limit.width != 0 && limit.height != 0) {
    PictureSize size = ShrinkToFit(grey.size, limit.width, limit.height);
    if (size != grey.size) grey = ShrinkByArea(grey, size);
  }
  return MakeDepthMap(grey, invert);
}

IndexedPicture ImportTexture(const std::vector<uint8_t>& bytes, const std::string& name,
                             int colours, bool dither) {
  return QuantiseTexture(RgbaOf(DecodePicture(bytes, name)), colours, dither);
}
