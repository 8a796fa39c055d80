#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// One frame of a many-frame picture as a viewer shows it: the whole canvas, what earlier frames
// left on it included, and how long it stays.
struct PictureFrame {
  DecodedPicture picture;  // every frame of a file the same size; its remark is empty
  uint32_t delayMs = 0;    // never 0: see ReadPictureFrames
};

struct PictureFrames {
  std::vector<PictureFrame> frames;  // in the order they are shown, at least one
  uint32_t plays = 1;                // how many times the whole runs; 0 for ever
};

// The most frames read from one file: at 50 frames a second, 20 seconds.
inline constexpr uint32_t maxPictureFrames = 1000;

// The most bytes the decoded frames of one file may take together.
inline constexpr uint64_t maxPictureFramesBytes = 256 * 1024 * 1024;

// Every frame of a picture file: an animated GIF (each frame composited onto the frames before it
// as its disposal and transparent colour say), an APNG (its dispose and blend operations), an
// animated WebP and the pages of a TIFF (reduced-resolution pages, such as thumbnails, left out).
// Any other picture, and a still one of these formats, is one frame, as DecodePicture decodes it.
//
// Frames are as DecodePicture's pictures are: RGBA for GIF and WebP, and for APNG at the file's
// depth (8 or 16 bits), except that a frame whose pixels are all grey comes as grey (with alpha
// where any pixel is not opaque) and one all opaque without its alpha, so that grey depth maps
// take a quarter of the memory; LuminanceOf and RgbaOf give the same for either. TIFF pages are
// at their own depth and channels, as DecodeTiff reads them. A GIF's looping count is of the
// repeats after the first play, as browsers take it: `plays` is one more. A TIFF of several
// pages plays for ever.
//
// A delay of 10 ms or less (most often 0, "as fast as you can") is taken as 100 ms, as browsers
// show such frames; a still picture's one frame has 100 ms too.
//
// Throws ImageError naming `name`, before the frames are decoded wherever their sizes and count
// are declared, for a file of more than maxPictureFrames frames, for frames that would take more
// than maxPictureFramesBytes decoded, for TIFF pages of different sizes, and for all that
// DecodePicture refuses.
PictureFrames ReadPictureFrames(FileBytes bytes, const std::string& name);
