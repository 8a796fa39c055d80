#pragma once

#include "reveal/separations.h"

// The half-width of the square window whose costs are summed for each pixel.
inline constexpr int matchRadius = 3;

// The matching works on strips of columns: its buffers hold a few bytes per candidate and column
// of a strip, whatever the picture's width. The strips matched at once, one on each thread, are
// together about this wide, each at least leastStripWidth.
inline constexpr uint32_t matchedStripWidth = 4096;
inline constexpr uint32_t leastStripWidth = 512;

// Matches every pixel against the pixels `range` to its left: the separation whose window of
// (2 x matchRadius + 1) squared pixels costs least. The match is trusted when that cost is low for
// the window's pixels and clearly below that of every separation not next to it; a flat or
// repeating window, which matches at several separations alike, is not. The rows are matched in
// bands on up to `threads` threads (0: every processor the process may run on), with the same
// result for any number.
SeparationMap MatchSeparations(const ColourPlanes& planes, SearchRange range, unsigned threads = 0);

// The cost of pixel x of row y against the pixel `separation` to its left; maxPixelCost when
// there is none there.
int PixelCost(const ColourPlanes& planes, uint32_t x, uint32_t y, int separation);
