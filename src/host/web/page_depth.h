#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// The depth maps the page makes itself, from words the browser draws: as `kaldrix-pcx depth
// --text` makes them from FreeType's ink, from the raising of the ink on.

// Where the page sets words for a mode: the depth map's size (the mode's largest drawing) and the
// margin kept free around the words. Throws ImageError for a mode that is not one.
struct TextFrame {
  PictureSize size;
  uint32_t margin = 0;
};
TextFrame TextFrameOf(const std::string& modeName, uint32_t bevel);

// The ink drawn for `modeName`'s frame, raised with `bevel` and written to `path` as the PCX
// depth map `kaldrix-pcx depth --text` writes. Gives why it cannot, or an empty string.
std::string WriteTextDepth(const std::vector<uint8_t>& ink, const std::string& modeName,
                           uint32_t bevel, const std::string& path);
