#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/picture.h"

// Appends the run-length codes of one row, coded by itself as the screen capture codes it:
// runs of up to 63 that never cross the row's end, a value of 0xC0 or above always behind a
// count byte.
void EncodePcxRow(const uint8_t* row, size_t count, std::vector<uint8_t>& coded);

// The picture as a PCX file in the screen capture's layout: Version 5, Encoding 1, one 8-bit
// plane, BytesPerLine the even width (an odd row's pad pixel repeats its last pixel), `screen` in
// the resolution and screen-size fields, and the 769-byte palette trailer of 8-bit components.
std::vector<uint8_t> EncodeCapturePcx(const IndexedPicture& picture, PictureSize screen);
