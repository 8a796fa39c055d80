#pragma once

#include "reveal/separations.h"

// The consistency across rows: a trusted separation stays trusted only where the trusted
// separations of the rows above and below it in its column mostly agree with it (within one
// pixel). A false match seldom repeats on the next rows; a surface does.
void CheckAcrossRows(SeparationMap& map);

// For a stereogram that links each pair of pixels about another pixel than the right one: every
// trusted separation moved from the right pixel of its pair to the one its linking names, the
// nearer surface winning where two land on one pixel. The pixels that none lands on are
// untrusted, and no pixel keeps a runner-up. Linking::Right leaves the map as it is.
void PlaceLinked(SeparationMap& map, Linking linking, bool nearerIsLonger);

// Gives every untrusted pixel a separation from the nearest trusted pixels left, right, above
// and below it: the nearest in its row that the pixel itself matches best or second best (two
// pixels to the left that copy one pixel match alike, and the neighbours tell which is the
// pixel's own), else such a one above or below, else the farther of its row's or else its
// column's, since a gap in the matches is mostly a surface hidden behind a nearer one. A pixel
// with no trusted pixel on any side takes `fallback`. Trust flags stay as they are. The rows are
// filled in bands on up to `threads` threads (0: every processor the process may run on), with
// the same result for any number.
void FillUntrusted(SeparationMap& map, bool nearerIsLonger, int fallback, unsigned threads = 0);
