#pragma once

#include <cstdint>

#include "image/picture.h"

// The depth map at `target`, each side resampled smoothly on its own: where it grows, linearly
// between the centres of the source's pixels; where it shrinks, each new pixel the mean of the
// source span it covers. Levels are rounded to the nearest; the palette is the grey ramp. Done in
// bands of rows on up to `threads` threads (0: as many as the process may run on), with the
// same levels for any number.
IndexedPicture ResizeDepth(const IndexedPicture& depth, PictureSize target, unsigned threads = 0);

// Every pixel repeated `times` times along its row: a texture for a picture drawn `times`
// columns to a pixel.
IndexedPicture RepeatColumns(const IndexedPicture& picture, uint32_t times);

// Each run of `n` columns, in the palette's colours on the full 8-bit scale, averaged into one
// pixel of 8-bit RGB, rounded to the nearest. In bands of rows on up to `threads` threads (0: as
// many as the process may run on), with the same samples for any number.
DecodedPicture AverageColumns(const IndexedPicture& drawn, uint32_t n, unsigned threads = 0);
