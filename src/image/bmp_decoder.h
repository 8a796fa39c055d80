#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// A BMP (1 to 32 bits a pixel, uncompressed or bit fields, bottom-up or top-down) as 8-bit RGB, or
// RGBA when it has an alpha mask. Throws ImageError naming `name` for what stb_image refuses, for
// a file that ends before its last pixel and for sizes CheckDecodedSize refuses.
DecodedPicture DecodeBmp(const std::vector<uint8_t>& bytes, const std::string& name);
