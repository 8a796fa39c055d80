#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// A TGA (colour-mapped, true-colour or grey, uncompressed or run-length encoded, 8 to 32 bits a
// pixel, either origin) as 8-bit grey, grey and alpha, RGB or RGBA, as stb_image reads it. Throws
// ImageError naming `name` for what stb_image refuses, for data that ends before the last pixel
// (which stb_image would read as black), and for sizes CheckDecodedSize refuses.
DecodedPicture DecodeTga(FileBytes bytes, const std::string& name);
