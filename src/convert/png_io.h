#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "convert/picture.h"

// True when the bytes start with the PNG signature.
bool LooksLikePng(const std::vector<uint8_t>& bytes);

// Any PNG (grey, grey and alpha, palette, RGB, RGBA; 1 to 16 bits) as its Rec. 601 luminance at
// 16 bits; alpha is ignored. Throws ConvertError naming `name` for anything libpng refuses and for
// pictures above 65535 pixels a side.
GreyPicture DecodePngLuminance(const std::vector<uint8_t>& bytes, const std::string& name);

// Any PNG as 8-bit RGBA with every alpha 255 (transparency is ignored, as the PCX cannot hold
// it). Throws ConvertError as DecodePngLuminance.
RgbaPicture DecodePngRgba(const std::vector<uint8_t>& bytes, const std::string& name);

// The picture as an 8-bit palette PNG with all 256 palette entries.
std::vector<uint8_t> EncodePalettePng(const IndexedPicture& picture);
