#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// The first picture of a netpbm file, plain or raw (PBM, PGM, PPM, and PAM of the tuple types
// BLACKANDWHITE, GRAYSCALE, RGB and their _ALPHA forms), maxval 1 to 65535: samples scaled to 8
// bits, rounded, when the maxval is at most 255, else to 16 bits. Throws ImageError naming `name`
// for what libnetpbm refuses, for a header that promises more samples than the file holds and for
// sizes CheckDecodedSize refuses.
DecodedPicture DecodeNetpbm(FileBytes bytes, const std::string& name);
