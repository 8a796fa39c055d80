#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "image/picture_frames.h"

// A still WebP picture, lossy or lossless, as 8-bit RGB, or RGBA when it has alpha; of an
// animation, its first frame as 8-bit RGBA, the frames after it counted in the remark. Throws
// ImageError naming `name` for anything libwebp refuses and for sizes CheckDecodedSize refuses.
DecodedPicture DecodeWebP(FileBytes bytes, const std::string& name);

// Every frame of an animated WebP as ReadPictureFrames reads it, each as libwebp composites it,
// with its duration and the file's loop count; a still picture is its one frame. Throws ImageError
// as DecodeWebP does, for a damaged frame, and for what ReadPictureFrames refuses.
PictureFrames DecodeWebPFrames(FileBytes bytes, const std::string& name);
