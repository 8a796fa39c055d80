#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// A baseline or progressive JPEG as 8-bit samples: grey as one channel, YCbCr and RGB as three,
// CMYK and YCCK converted to three (RGB). Throws ImageError naming `name` for anything libjpeg
// refuses, for a file that ends before its last pixel, for sizes CheckDecodedSize refuses and for
// a progressive file of more scans than any encoder writes.
DecodedPicture DecodeJpeg(FileBytes bytes, const std::string& name);
