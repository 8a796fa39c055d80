#pragma once

#include "reveal/separations.h"

// The consistency across rows: a trusted separation stays trusted only where the trusted
// separations of the rows above and below it in its column mostly agree with it (within one
// pixel). A false match seldom repeats on the next rows; a surface does.
void CheckAcrossRows(SeparationMap& map);

// For a stereogram that links each pair of pixels about the point between them: every trusted
// separation moved from the right pixel of its pair to the pixel midway, the nearer surface
// winning where two land on one pixel. The pixels that none lands on are untrusted.
SeparationMap PlaceMidway(const SeparationMap& map, bool nearerIsLonger);

// Gives every untrusted pixel a separation from its neighbours in its row: of the trusted pixels
// on either side, the farther one's, since a gap in the matches is mostly a surface hidden behind
// a nearer one. A row without a trusted pixel takes the nearest row that has one; a picture
// without any takes `fallback` throughout. Trust flags stay as they are.
void FillUntrusted(SeparationMap& map, bool nearerIsLonger, int fallback);
