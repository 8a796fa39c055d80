#pragma once

#include <cstdint>

#include "display/display_modes.h"
#include "image/picture.h"

// The border to leave free beside a drawing for a mode: kaldrix's default border of 100 pixels,
// and 50 at 320x200, where no drawing leaves 100 free and the pixels are twice as large, so that
// the pattern is as wide on the glass.
uint32_t FitBorder(const DisplayMode& mode);

// The largest size within maxWidth x maxHeight with the picture's aspect ratio, rounded to the
// nearest pixel, at least 1 x 1; the size itself when it already fits (never enlarged).
PictureSize ShrinkToFit(PictureSize size, uint32_t maxWidth, uint32_t maxHeight);

// The largest drawing that leaves the mode's FitBorder free: 3 x border + width <= mode width and
// 2 x border + height <= mode height, as kaldrix lays out a drawing with its border.
PictureSize ModeRoom(const DisplayMode& mode);
