#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// A BMP (1 to 32 bits a pixel, uncompressed, bit fields or run-length encoded, bottom-up or
// top-down, every header version) as 8-bit RGB, or RGBA when it has an alpha mask. Throws
// ImageError naming `name` for what SDL2's reader refuses (a file that ends early among it), for
// sizes CheckDecodedSize refuses, and when SDL2 cannot be loaded.
DecodedPicture DecodeBmp(FileBytes bytes, const std::string& name);
