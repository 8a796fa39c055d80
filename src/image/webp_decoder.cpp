#include "image/webp_decoder.h"

#include <webp/decode.h>

#include "image/image_error.h"

namespace {

// libwebp gives a status, not a message.
const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameters";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "its data is corrupt";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "it uses a feature libwebp does not decode";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the file ends early";
    default:
      return "decoding stopped";
  }
}

[[noreturn]] void FailWebP(const std::string& name, VP8StatusCode status) {
  throw ImageError{"'" + name + "' is not a readable WebP file: " + StatusText(status)};
}

}  // namespace

DecodedPicture DecodeWebP(FileBytes bytes, const std::string& name) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) FailWebP(name, VP8_STATUS_INVALID_PARAM);
  VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (status != VP8_STATUS_OK) FailWebP(name, status);
  if (config.input.has_animation) {
    throw ImageError{"'" + name + "' is an animated WebP file; only still pictures are read"};
  }
  DecodedPicture picture;
  picture.size = {static_cast<uint32_t>(config.input.width),
                  static_cast<uint32_t>(config.input.height)};
  CheckDecodedSize(name, picture.size);
  picture.channels = config.input.has_alpha ? 4 : 3;
  picture.samples.resize(PictureBytes(name, picture.size, picture.channels));
  // Decoded straight into the picture: libwebp takes no memory for the output itself.
  config.output.colorspace = config.input.has_alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = picture.samples.data();
  config.output.u.RGBA.stride = static_cast<int>(picture.size.width * picture.channels);
  config.output.u.RGBA.size = picture.samples.size();
  status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) FailWebP(name, status);
  return picture;
}
