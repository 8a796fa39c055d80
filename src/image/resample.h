#pragma once

#include "image/picture.h"

// The picture shrunk to `target` (no side larger than the source's) with an area filter: each
// new pixel is the mean of the source area it covers, partly covered source pixels weighted by
// the part covered, rounded to the nearest level.
GreyPicture ShrinkByArea(const GreyPicture& source, PictureSize target);
