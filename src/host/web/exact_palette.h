#pragma once

#include <optional>

#include "image/picture.h"

// A texture of at most `colours` distinct colours (every pixel opaque, as the import gives them)
// kept exactly, its palette in the order libimagequant 2 gives such a picture on Linux, so that
// the page's PCX files of it have the native bytes: the colours by their weight in the
// quantiser's histogram, most weight first. A colour's weight is its pixels, each weighed by how
// flat the picture is around it (noisy areas weigh less), the colours in the order of the
// histogram's hash table where the weights tie. Nothing for a picture of more colours.
std::optional<IndexedPicture> ExactTexture(const RgbaPicture& source, int colours);
