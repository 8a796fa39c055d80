#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/picture.h"

// True when the bytes start like a netpbm greymap, plain (P2) or raw (P5).
bool LooksLikePgm(const std::vector<uint8_t>& bytes);

// The first picture of a PGM file (P2 or P5, maxval 1 to 65535) as luminance, each sample scaled
// to 16 bits with rounding. Throws ConvertError naming `name` for a malformed or short file.
GreyPicture DecodePgm(const std::vector<uint8_t>& bytes, const std::string& name);
