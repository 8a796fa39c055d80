#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/picture.h"

// The picture as a PCX file in the screen capture's layout: Version 5, Encoding 1, one 8-bit
// plane, BytesPerLine the even width (an odd row's pad pixel repeats its last pixel), `screen` in
// the resolution and screen-size fields, and the 769-byte palette trailer of 8-bit components.
std::vector<uint8_t> EncodeCapturePcx(const IndexedPicture& picture, PictureSize screen);
