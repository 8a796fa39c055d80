/*
 * Hands a file's bytes to the decoder of the format sniffed in them and returns the decoder's
 * picture as it is, its errors passing through untouched.
 */
#include "image/decode.h"

#include "image/apng_reader.h"
#include "image/bmp_decoder.h"
#include "image/gif_decoder.h"
#include "image/image_error.h"
#include "image/jpeg_decoder.h"
#include "image/netpbm_decoder.h"
#include "image/picture_format.h"
#include "image/png_io.h"
#include "image/tga_decoder.h"
#include "image/tiff_decoder.h"
#include "image/webp_decoder.h"

DecodedPicture DecodePicture(FileBytes bytes, const std::string& name) {
  switch (SniffPictureFormat(bytes.data(), bytes.size(), name)) {
    case PictureFormat::Png:
      // Still and animated PNGs are both sniffed as Png, so they are told apart here.
      return IsAnimatedPng(bytes) ? DecodeFirstApngFrame(bytes, name) : DecodePng(bytes, name);
    case PictureFormat::Jpeg:
      return DecodeJpeg(bytes, name);
    case PictureFormat::WebP:
      return DecodeWebP(bytes, name);
    case PictureFormat::Tiff:
      return DecodeTiff(bytes, name);
    case PictureFormat::Bmp:
      return DecodeBmp(bytes, name);
    case PictureFormat::Netpbm:
      return DecodeNetpbm(bytes, name);
    case PictureFormat::Gif:
      return DecodeGif(bytes, name);
    case PictureFormat::Tga:
      return DecodeTga(bytes, name);
    // Leaves the switch for the throw below, which lists the formats that can be read.
    case PictureFormat::Unknown:
      break;
  }
  throw ImageError{"'" + name +
                   "' is not a picture of a format read here: " + std::string(ImportFormatNames())};
}
