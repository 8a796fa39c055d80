#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "reveal/separations.h"

// How to read a stereogram.
struct RevealOptions {
  int period = 0;          // the pattern's period W in pixels; 0: found in the picture
  int range = 0;           // separations tried: W - range to W + range; 0: W / 4, at least 16
  bool symmetric = false;  // each pair of pixels is linked about the point midway between them
  bool invertedZ = false;  // drawn with kaldrix's option I: a longer separation is nearer
};

// What a stereogram holds: every pixel's separation, its trust, and the period it was read with.
struct Revealed {
  SeparationMap map;  // untrusted pixels filled from their neighbours
  int period = 0;     // W, the separation of the border plane: level = W - separation
  bool periodFound = false;
  SearchRange range;
  double trustedShare = 0;  // of all pixels
};

// The picture of a stereogram file: a PCX of 256 colours (a kaldrix capture) or any picture the
// import reads. Throws ImageError naming `name`.
RgbaPicture DecodeStereogram(const std::vector<uint8_t>& bytes, const std::string& name);

// Measures every pixel's separation: the period found unless given (the pattern strip's width
// where the picture has one, as a kaldrix capture does, else the separation the rows repeat at
// most), every pixel matched within the range around it, the matches checked across rows, placed
// midway for symmetric linking, and the pixels without a trusted match filled. Throws ImageError
// naming `name` when no period can be found or the range does not fit the picture.
Revealed RevealStereogram(const RgbaPicture& picture, const RevealOptions& options,
                          const std::string& name);

// The depth level of a separation: its steps nearer than the border plane.
int DepthLevel(const Revealed& revealed, int separation, bool invertedZ);

// How the depth becomes grey. With a factor, as the depth map kaldrix would draw the picture
// from with F:factor and D:zero (level + zero / factor, times factor); without, the levels found
// stretched over 0 (farthest) to 255 (nearest), a level held by fewer than one in a thousand
// trusted pixels left out of the stretch.
struct DepthScale {
  int factor = 0;  // 0: stretched
  int zero = 128;
};

// The depth as 8-bit grey and alpha, nearer brighter; alpha 0 on the untrusted pixels, whose grey
// is their filled depth.
DecodedPicture DepthPicture(const Revealed& revealed, const DepthScale& scale, bool invertedZ);

// The separations in pixels as 16-bit grey and alpha, alpha 0 on the untrusted pixels.
DecodedPicture SeparationPicture(const Revealed& revealed);
