#pragma once

#include <cstdint>

#include "image/picture.h"

// The depth map at `target`, each side resampled smoothly on its own: where it grows, linearly
// between the centres of the source's pixels; where it shrinks, each new pixel the mean of the
// source span it covers. Levels are rounded to the nearest; the palette is the grey ramp.
IndexedPicture ResizeDepth(const IndexedPicture& depth, PictureSize target);

// Every pixel repeated `times` times along its row: a texture for a picture drawn `times`
// columns to a pixel.
IndexedPicture RepeatColumns(const IndexedPicture& picture, uint32_t times);
