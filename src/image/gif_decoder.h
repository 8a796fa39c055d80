#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "image/picture_frames.h"

// The first frame of a GIF (87a or 89a, interlaced or not, a local or the global colour table,
// its transparent colour) as 8-bit RGBA on the file's logical screen: what the frame does not
// cover, and its transparent colour, are transparent. The frames after it are counted, not
// decoded, and said in the picture's remark. Throws ImageError naming `name` for what giflib
// refuses (a file that ends early among it), for a frame without colours and for sizes
// CheckDecodedSize refuses.
DecodedPicture DecodeGif(FileBytes bytes, const std::string& name);

// Every frame of a GIF as ReadPictureFrames reads it: each drawn over what the frames before it
// left, as their disposal says (what is cleared is transparent, as browsers show it), its delay
// and the looping extension's count. Throws ImageError as DecodeGif does, for any frame, and for
// what ReadPictureFrames refuses.
PictureFrames DecodeGifFrames(FileBytes bytes, const std::string& name);
