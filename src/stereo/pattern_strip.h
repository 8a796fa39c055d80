#pragma once

struct Run;

// Fills the leftmost borderWidth columns of the image with texture tiles or random noise.
void FillPatternStrip(Run& run);
