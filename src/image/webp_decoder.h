#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// A still WebP picture, lossy or lossless, as 8-bit RGB, or RGBA when it has alpha. Throws
// ImageError naming `name` for an animation, for anything libwebp refuses and for sizes
// CheckDecodedSize refuses.
DecodedPicture DecodeWebP(FileBytes bytes, const std::string& name);
