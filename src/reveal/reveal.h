#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"
#include "reveal/separations.h"

// The widest range searched around the period, each side: the matching's time grows with the
// separations it tries a pixel, at most 2 x maxRange + 1.
inline constexpr int maxRange = 128;

// The longest separation measured (a pattern shown twice in the widest picture): separations are
// kept in 16 bits.
inline constexpr int longestSeparation = 32767;

// How to read a stereogram.
struct RevealOptions {
  int period = 0;  // the pattern's period W in pixels; 0: found in the picture
  // Separations tried: W - range to W + range, range at most maxRange; 0: W / 4, at least 16 and
  // at most maxRange.
  int range = 0;
  bool symmetric = false;  // each pair of pixels is linked about the point midway between them
  bool invertedZ = false;  // drawn with kaldrix's option I: a longer separation is nearer
  // Read a picture that no period explains clearly, or too few of whose pixels match, at the
  // period that explains it best, rather than refuse it.
  bool force = false;
  // Each pair's depth belongs to its left pixel, as in a picture drawn from its right side.
  bool leftLinked = false;
  // The threads the matching and the filling run on: 0, every processor the process may run on. The
  // result is the same for any number.
  unsigned threads = 0;
};

// Below this share of its pixels matched clearly (of those that have room for a match to their
// left), a picture is too ambiguous to trust: the tests' stereograms have three in five or
// more, pictures of flat colour or of no pattern read at a period given one in fifty.
inline constexpr double leastConfidence = 0.25;

// What a stereogram holds: every pixel's separation, its trust, and the period it was read with.
struct Revealed {
  SeparationMap map;  // untrusted pixels filled from their neighbours
  int period = 0;     // W, the separation of the border plane: level = W - separation
  bool periodFound = false;
  SearchRange range;
  bool rangeCut = false;    // the range by default, W / 4, was wider than maxRange
  double trustedShare = 0;  // of all pixels
  // The share of trusted pixels of those with room for a match, at least range.low columns from
  // the left side.
  double confidence = 0;
  bool periodClear = true;           // false: found, but standing out too little (read with force)
  Linking linking = Linking::Right;  // as given; kaldrix's by default

  // Whether the picture was read as a stereogram can be trusted, not only because it was forced.
  bool Trustworthy() const { return periodClear && confidence >= leastConfidence; }
};

// The linking as the report and the JSON name it: "asymmetric" (kaldrix's), "asymmetric-left",
// "symmetric".
std::string LinkingName(Linking linking);

// A share as the messages say it: a percentage with one decimal, "84.2%".
std::string PercentOf(double share);

// The picture of a stereogram file: a PCX of 256 colours (a kaldrix capture) or any picture the
// import reads. The file's bytes are let go once decoded. Throws ImageError naming `name`.
RgbaPicture DecodeStereogram(std::vector<uint8_t> bytes, const std::string& name);

// Measures every pixel's separation: the period found unless given (the pattern strip's width
// where the picture has one, as a kaldrix capture does, else the separation the rows repeat at
// most, or its half or third where sampled rows match as well there), every pixel matched within
// the range around it (by default widened to the separations that sampled rows match), the matches
// checked across rows, placed at the pixel the linking names, and the pixels without a trusted
// match filled. Throws ImageError naming `name` when no period can be found, none explains the
// picture clearly or too few of its pixels match (below leastConfidence), unless forced, or when
// the range does not fit the picture, and ImageError when the period or the range given is beyond
// the longest or the widest measured. Beside the planes and the map (8 bytes a pixel), the memory
// taken stays within about 30 MiB.
Revealed RevealStereogram(const RgbaPicture& picture, const RevealOptions& options,
                          const std::string& name);

// The same of the planes of a picture, which are let go once they have been matched.
Revealed RevealStereogram(ColourPlanes planes, const RevealOptions& options,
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
