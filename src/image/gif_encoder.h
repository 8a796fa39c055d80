#pragma once

#include <cstdint>
#include <vector>

#include "image/picture.h"

// Frames of 8-bit grey (1 channel, all of one size) as an animated GIF 89a with the grey ramp as
// its colour table, each frame shown `delay` hundredths of a second and the whole repeated
// without end. Throws ImageError when there is no frame, when the frames differ in size or kind,
// or when giflib fails.
std::vector<uint8_t> EncodeGreyGif(const std::vector<DecodedPicture>& frames, int delay);
