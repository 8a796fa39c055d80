#pragma once

#include <string>

#include "image/picture.h"
#include "image/picture_frames.h"

// Whether a PNG file is animated: it has an animation control chunk before its image data.
bool IsAnimatedPng(FileBytes bytes);

// The first frame of an animated PNG, as DecodePng decodes a picture, the frames after it counted
// in its remark; where the animation's own chunks break the format, the picture of its image data
// as DecodePng reads it. Throws as DecodeApngFrames does for its first frame.
DecodedPicture DecodeFirstApngFrame(FileBytes bytes, const std::string& name);

// Every frame of an animated PNG as ReadPictureFrames reads it: each frame's data handed to
// libpng as a PNG of its own (libpng reads no animation), composited onto the canvas by the
// frame's blend operation and left as its dispose operation says. A PNG that is not animated is
// its one picture. Throws ImageError naming `name` for chunks that break the format (a frame
// outside the canvas, no data for a frame, a damaged checksum), for what DecodePng refuses in a
// frame, and for what ReadPictureFrames refuses.
PictureFrames DecodeApngFrames(FileBytes bytes, const std::string& name);
