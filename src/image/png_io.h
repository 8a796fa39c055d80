#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// Any PNG (grey, grey and alpha, palette, RGB, RGBA; 1 to 16 bits; interlaced or not) as its
// samples: a palette becomes RGB, grey below 8 bits becomes 8-bit grey, a tRNS chunk becomes an
// alpha channel, 16-bit samples stay 16-bit. Throws ImageError naming `name` for anything libpng
// refuses and for sizes CheckDecodedSize refuses.
DecodedPicture DecodePng(FileBytes bytes, const std::string& name);

// The picture as an 8-bit palette PNG with all 256 palette entries.
std::vector<uint8_t> EncodePalettePng(const IndexedPicture& picture);

// A grey or grey and alpha picture (1 or 2 channels, 8 or 16 bits) as a PNG of its own kind.
std::vector<uint8_t> EncodeGreyPng(const DecodedPicture& picture);

// An RGB picture (3 channels, 8 or 16 bits) as a truecolour PNG.
std::vector<uint8_t> EncodeRgbPng(const DecodedPicture& picture);
