#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// A decoded PCX file.
struct PcxContents {
  IndexedPicture picture;
  bool hasPalette = false;  // false: no trailer at size - 769, and the palette is the grey ramp
};

// A PCX file of 256 colours in one 8-bit plane, decoded by the program's own PcxDecoder, with the
// palette trailer found by its position. Throws ImageError naming `name` for any other kind of
// PCX and for pixel data that ends before the last row.
PcxContents DecodePcxFile(const std::vector<uint8_t>& bytes, const std::string& name);
