#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// The first frame of a GIF (87a or 89a, interlaced or not, a local or the global colour table,
// its transparent colour) as 8-bit RGBA on the file's logical screen: what the frame does not
// cover, and its transparent colour, are transparent. The frames after it are counted, not
// decoded, and said in the picture's remark. Throws ImageError naming `name` for what giflib
// refuses (a file that ends early among it), for a frame without colours and for sizes
// CheckDecodedSize refuses.
DecodedPicture DecodeGif(FileBytes bytes, const std::string& name);
