#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "image/picture_frames.h"

// The first picture of a TIFF. Grey and RGB of 8 or 16 bits a sample, with or without alpha, in
// strips or tiles, contiguous or in separate planes, are read as they are at their depth; any
// other kind libtiff reads (palette, 1 to 4 bits, YCbCr and JPEG, CMYK, LogLuv ...) by its RGBA
// reader as 8-bit RGB, any alpha composited on black. Alpha comes out unassociated; rows and
// columns in the order the Orientation tag gives.
// Throws ImageError naming `name` for what libtiff refuses and for sizes CheckDecodedSize refuses.
DecodedPicture DecodeTiff(FileBytes bytes, const std::string& name);

// Every page of a TIFF as ReadPictureFrames reads it: each decoded as DecodeTiff decodes the
// first, smaller copies of a page (thumbnails) and masks left out, each shown for 100 ms, for
// ever (a TIFF of one page once). Throws ImageError as DecodeTiff does, for a directory libtiff
// cannot read, for pages of different sizes, and for what ReadPictureFrames refuses.
PictureFrames DecodeTiffPages(FileBytes bytes, const std::string& name);
