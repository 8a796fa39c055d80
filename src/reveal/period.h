#pragma once

#include "reveal/separations.h"

// The longest period looked for, in the first twice as many columns of a row: the search takes the
// same time on any wider picture.
inline constexpr uint32_t longestPeriodFound = 2048;
inline constexpr int shortestPeriodFound = 8;

// The period a picture's rows repeat at, and whether it explains the picture.
struct FoundPeriod {
  int period = 0;  // 0: the picture is too narrow to look for one
  // It stands out from the usual share of chance repeats, and above the repeats of the shorter
  // separations: a smooth picture (a depth map, a photograph) repeats most at the shortest
  // separation, its neighbours being alike, and no stereogram's pattern does.
  bool clear = false;
};

// The separation at which the rows repeat most, of the separations 8 to half the width (at most
// longestPeriodFound), in the first 2 x longestPeriodFound columns of the rows sampled: a
// pattern that repeats every P pixels also repeats every 2P, but fewer of its pixels do wherever
// the depth changes (in a picture that does not repeat exactly, a JPEG, whose blocks favour 2P,
// half the highest is taken when its share comes near).
FoundPeriod FindPeriod(const ColourPlanes& planes);

// The width of the pattern strip at the left edge, the columns that repeat nothing: the first
// column in `range` from which most rows repeat a pixel one separation to their left while the
// columns before it mostly do not. 0 when no such edge is clear, as in a stereogram whose pattern
// is not a strip at its left.
int FindStripWidth(const ColourPlanes& planes, SearchRange range);
