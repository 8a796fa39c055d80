#pragma once

#include "reveal/separations.h"

// The separation at which the rows repeat most, of the separations 8 to half the width: a
// pattern that repeats every P pixels also repeats every 2P, but fewer of its pixels do wherever
// the depth changes (in a picture that does not repeat exactly, a JPEG, whose blocks favour 2P,
// half the highest is taken when its share comes near). 0 when no separation stands out from the
// usual share of chance repeats.
int FindPeriod(const ColourPlanes& planes);

// The width of the pattern strip at the left edge, the columns that repeat nothing: the first
// column in `range` from which most rows repeat a pixel one separation to their left while the
// columns before it mostly do not. 0 when no such edge is clear, as in a stereogram whose pattern
// is not a strip at its left.
int FindStripWidth(const ColourPlanes& planes, SearchRange range);
