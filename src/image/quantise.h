#pragma once

#include "image/picture.h"

// The picture reduced by libimagequant to at most `colours` (2 to 256) colours, remapped with
// Floyd-Steinberg dithering when `dither`, without it otherwise. Palette entries beyond the
// colours found are black. Throws ImageError when the quantiser fails.
IndexedPicture QuantiseTexture(const RgbaPicture& source, int colours, bool dither);
