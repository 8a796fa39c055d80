#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/decode.h"
#include "image/picture.h"

// What decodes a picture file's bytes: DecodePicture, or one format's own decoder where only that
// format's library is at hand.
using PictureDecoder = DecodedPicture (*)(FileBytes bytes, const std::string& name);

// The depth map of a picture file: its luminance (alpha composited on black), shrunk by area to
// the largest size within `limit` with its aspect ratio if it is larger (never enlarged; a limit
// side of 0 leaves the picture as it is), as 8-bit grey levels, 255 minus them when `invert`, with
// the grey ramp as palette. Throws ImageError naming `name`.
IndexedPicture ImportDepthMap(FileBytes bytes, const std::string& name, PictureSize limit,
                              bool invert = false, PictureDecoder decode = DecodePicture);

// The texture of a picture file: its colours (alpha composited on black) reduced by
// libimagequant to at most `colours` colours (2 to 256), dithered when `dither`. Throws ImageError
// naming `name`.
IndexedPicture ImportTexture(FileBytes bytes, const std::string& name, int colours = 256,
                             bool dither = false, PictureDecoder decode = DecodePicture);
