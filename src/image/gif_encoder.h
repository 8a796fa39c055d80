#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "image/picture.h"

// `count` frames of 8-bit grey (1 channel, all of one size), each made by `frame` from its
// number when it is coded, as an animated GIF 89a with the grey ramp as its colour table, each
// frame shown `delay` hundredths of a second and the whole repeated without end. Throws
// ImageError when there is no frame, when the frames differ in size or kind, or when giflib
// fails.
std::vector<uint8_t> EncodeGreyGif(size_t count, int delay,
                                   const std::function<DecodedPicture(size_t)>& frame);
