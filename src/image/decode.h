#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// The picture a file's bytes hold, decoded by the library made for its format (see
// SniffPictureFormat, which is given `name` for the formats without a signature). Throws ImageError
// naming `name` when the bytes are no picture of a format read here, when the library refuses them,
// and for sizes that CheckDecodedSize refuses.
DecodedPicture DecodePicture(FileBytes bytes, const std::string& name);
