#include "reveal/reveal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "image/decode.h"
#include "image/image_error.h"
#include "image/pcx_reader.h"
#include "image/picture_format.h"
#include "reveal/filling.h"
#include "reveal/matching.h"
#include "reveal/period.h"

namespace {

constexpr uint8_t pcxManufacturer = 10;

// Enough room for kaldrix's default 16 depth levels on either side of the border plane.
constexpr int smallestRange = 16;

// The separations tried beyond the last that a sampled pixel matched clearly.
constexpr int spreadMargin = 2;

// A shorter period is kept when it explains this share of the pixels that the best explains.
constexpr double nearlyAsMany = 0.8;

RgbaPicture RgbaOfIndexed(const IndexedPicture& indexed) {
  RgbaPicture picture;
  picture.size = indexed.size;
  picture.rgba.reserve(indexed.pixels.size() * 4);
  for (uint8_t index : indexed.pixels) {
    for (int channel = 0; channel < 3; ++channel) {
      picture.rgba.push_back(indexed.palette[index * 3 + channel]);
    }
    picture.rgba.push_back(255);
  }
  return picture;
}

void CheckOptions(const RevealOptions& options) {
  if (options.symmetric && options.leftLinked) {
    throw ImageError{"a picture is linked symmetrically or at the left pixel, not both"};
  }
  if (options.range > maxRange) {
    throw ImageError{"a range of " + std::to_string(options.range) + " would try " +
                     std::to_string(2 * options.range + 1) + " separations a pixel; at most " +
                     std::to_string(2 * maxRange + 1) + " can be tried (--range " +
                     std::to_string(maxRange) + ")"};
  }
  if (options.period > longestSeparation) {
    throw ImageError{"a period of " + std::to_string(options.period) +
                     " is longer than the longest separation measured, " +
                     std::to_string(longestSeparation) + " pixels"};
  }
}

// The separations tried around the period; `cut` tells whether the range by default was cut to
// the widest.
SearchRange RangeAround(int period, int range, const std::string& name, PictureSize size,
                        bool& cut) {
  if (range == 0) {
    range = std::max(smallestRange, period / 4);
    cut = range > maxRange;
    range = std::min(range, maxRange);
  }
  SearchRange searched{std::max(1, period - range),
                       std::min({period + range, int(size.width) - 1, longestSeparation})};
  if (searched.high < searched.low || period >= int(size.width)) {
    throw ImageError{"'" + name + "' is " + std::to_string(size.width) +
                     " pixels wide: too narrow for a period of " + std::to_string(period)};
  }
  return searched;
}

double TrustedShare(const SeparationMap& map) {
  size_t trusted = std::count(map.trusted.begin(), map.trusted.end(), 1);
  return map.trusted.empty() ? 0 : double(trusted) / double(map.trusted.size());
}

// The trusted share of the pixels that have room for a match, at least `low` columns from the
// left side: only those can have one.
double Confidence(double trustedShare, int low, PictureSize size) {
  const double room = size.width > uint32_t(low) ? double(size.width - low) / size.width : 0;
  return room == 0 ? 0 : std::min(1.0, trustedShare / room);
}

// The rows a period is tried on: two bands, a third and two thirds down the picture, each tall
// enough for a few rows of whole windows; a small picture whole.
constexpr uint32_t bandRows = 12;

ColourPlanes SampledBands(const ColourPlanes& planes) {
  if (planes.size.height <= 3 * bandRows) return planes;
  ColourPlanes bands;
  bands.size = {planes.size.width, 2 * bandRows};
  const size_t bandPixels = size_t{bandRows} * planes.size.width;
  for (size_t plane = 0; plane < 3; ++plane) {
    for (uint32_t third : {1u, 2u}) {
      const uint8_t* first = planes.Row(plane, planes.size.height * third / 3 - bandRows / 2);
      bands.planes[plane].insert(bands.planes[plane].end(), first, first + bandPixels);
    }
  }
  return bands;
}

// The share of the pixels of `bands` with room for a match that match clearly within a quarter
// of `period` either side. Not the range by default, whose 16 pixels either side of a short
// period would reach down to the separations at which any smooth texture repeats itself.
double ExplainedShare(const ColourPlanes& bands, int period) {
  const SearchRange range{period - period / 4, period + period / 4};
  const SeparationMap map = MatchSeparations(bands, range);
  return Confidence(TrustedShare(map), range.low, bands.size);
}

// The sampled rows matched within nearly a third of a period either side (at least
// smallestRange, at most maxRange): another generator's depth may span more than a quarter of
// its period. Less than a third keeps the longest separation tried below twice the shortest,
// where a pixel's source repeats its own source exactly and so would match as well.
struct BandMatch {
  int period = 0;
  SearchRange range;
  SeparationMap map;  // empty where the picture is too narrow for the range
  double explained = 0;
};

BandMatch MatchAround(const ColourPlanes& bands, int period) {
  BandMatch match;
  match.period = period;
  const int reach = std::clamp((period - 1) / 3, smallestRange, maxRange);
  match.range = {std::max(1, period - reach),
                 std::min({period + reach, int(bands.size.width) - 1, longestSeparation})};
  if (match.range.high < match.range.low) return match;
  match.map = MatchSeparations(bands, match.range);
  match.explained = Confidence(TrustedShare(match.map), match.range.low, bands.size);
  return match;
}

// A pattern that repeats every P pixels repeats every 2P and 3P too, and where its separations
// alternate about P, more pixels may repeat at 2P than at any one separation: of the period
// found and its half and third, the shortest that explains nearly as many pixels of sampled rows
// as the best of them. (The double is not tried: where the range about P is too narrow for the
// picture's depth, the range about 2P holds more of the two-step repeats.)
int TestedPeriod(const ColourPlanes& bands, const BandMatch& atFound) {
  std::vector<std::pair<int, double>> tried;
  for (int candidate : {atFound.period / 3, atFound.period / 2}) {
    if (candidate >= 2 * shortestPeriodFound) {
      tried.emplace_back(candidate, ExplainedShare(bands, candidate));
    }
  }
  tried.emplace_back(atFound.period, atFound.explained);
  double best = 0;
  for (auto [candidate, share] : tried) best = std::max(best, share);
  for (auto [candidate, share] : tried) {
    if (share >= nearlyAsMany * best) return candidate;
  }
  return atFound.period;
}

// The range by default widened to the separations that the sampled rows match clearly: a
// separation counts when it holds 1 in 500 of their trusted pixels, so that a few stray matches
// widen nothing, and none does where fewer of the pixels than leastConfidence match.
SearchRange SpreadOfMatches(const BandMatch& match, SearchRange range) {
  if (match.explained < leastConfidence) return range;
  const SeparationMap& map = match.map;
  std::vector<size_t> counts(match.range.Count(), 0);
  size_t trusted = 0;
  for (size_t i = 0; i < map.separations.size(); ++i) {
    if (!map.trusted[i]) continue;
    ++counts[map.separations[i] - match.range.low];
    ++trusted;
  }
  SearchRange spread = range;
  for (int i = 0; i < match.range.Count(); ++i) {
    if (counts[i] * 500 < trusted) continue;
    const int separation = match.range.low + i;
    spread.low = std::min(spread.low, std::max(match.range.low, separation - spreadMargin));
    spread.high = std::max(spread.high, std::min(match.range.high, separation + spreadMargin));
  }
  return spread;
}

}  // namespace

std::string LinkingName(Linking linking) {
  switch (linking) {
    case Linking::Right:
      return "asymmetric";
    case Linking::Left:
      return "asymmetric-left";
    case Linking::Symmetric:
      break;
  }
  return "symmetric";
}

RgbaPicture DecodeStereogram(std::vector<uint8_t> bytes, const std::string& name) {
  if (SniffPictureFormat(bytes.data(), bytes.size(), name) == PictureFormat::Unknown &&
      !bytes.empty() && bytes[0] == pcxManufacturer) {
    IndexedPicture indexed = DecodePcxFile(bytes, name).picture;
    std::vector<uint8_t>().swap(bytes);
    return RgbaOfIndexed(indexed);
  }
  DecodedPicture decoded = DecodePicture(bytes, name);
  std::vector<uint8_t>().swap(bytes);
  return RgbaOf(decoded);
}

Revealed RevealStereogram(const RgbaPicture& picture, const RevealOptions& options,
                          const std::string& name) {
  return RevealStereogram(PlanesOf(picture), options, name);
}

Revealed RevealStereogram(ColourPlanes planes, const RevealOptions& options,
                          const std::string& name) {
  CheckOptions(options);
  Revealed revealed;
  FoundPeriod found{options.period, true};
  if (options.period == 0) found = FindPeriod(planes);
  if (found.period == 0 || (!found.clear && !options.force)) {
    const bool wide = planes.size.width > 2 * longestPeriodFound;
    throw ImageError{"'" + name + "' repeats at no separation" +
                     (wide ? " of 8 to " + std::to_string(longestPeriodFound) + " in its first " +
                                 std::to_string(2 * longestPeriodFound) + " columns"
                           : "") +
                     ": no stereogram's pattern is found in it (--period gives it" +
                     (found.period == 0 ? ")" : ", --force reads it anyway)")};
  }
  revealed.periodClear = found.clear;
  int centre = found.period;
  {
    // The sampled rows and their match are let go before the whole picture is matched.
    BandMatch match;
    if (options.period == 0 || options.range == 0) {
      const ColourPlanes bands = SampledBands(planes);
      match = MatchAround(bands, centre);
      if (options.period == 0) centre = TestedPeriod(bands, match);
      if (centre != match.period && options.range == 0) match = MatchAround(bands, centre);
    }
    revealed.range = RangeAround(centre, options.range, name, planes.size, revealed.rangeCut);
    if (options.range == 0) revealed.range = SpreadOfMatches(match, revealed.range);
  }
  revealed.periodFound = options.period == 0;
  revealed.period = centre;
  if (revealed.periodFound) {
    int strip = FindStripWidth(planes, revealed.range);
    if (strip != 0) revealed.period = strip;
  }
  SeparationMap map = MatchSeparations(planes, revealed.range, options.threads);
  planes = {};
  CheckAcrossRows(map);
  revealed.linking = options.symmetric    ? Linking::Symmetric
                     : options.leftLinked ? Linking::Left
                                          : Linking::Right;
  PlaceLinked(map, revealed.linking, options.invertedZ);
  revealed.trustedShare = TrustedShare(map);
  revealed.confidence = Confidence(revealed.trustedShare, revealed.range.low, map.size);
  if (revealed.confidence < leastConfidence && !options.force) {
    throw ImageError{"'" + name + "': only " + PercentOf(revealed.confidence) +
                     " of its pixels match clearly at a period of " +
                     std::to_string(revealed.period) +
                     ": too ambiguous to trust (--force reads it anyway)"};
  }
  FillUntrusted(map, options.invertedZ, revealed.period, options.threads);
  // The runners-up only guide the filling.
  std::vector<int16_t>().swap(map.runnersUp);
  revealed.map = std::move(map);
  return revealed;
}

std::string PercentOf(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", 100 * share);
  return text;
}

int DepthLevel(const Revealed& revealed, int separation, bool invertedZ) {
  return invertedZ ? separation - revealed.period : revealed.period - separation;
}

namespace {

// The levels of the trusted pixels from the farthest to the nearest, leaving out the levels so
// rare (below one in a thousand of those pixels) that they are a few stray matches.
std::pair<int, int> LevelRange(const Revealed& revealed, bool invertedZ) {
  const SeparationMap& map = revealed.map;
  std::map<int, size_t> counts;
  size_t trusted = 0;
  for (size_t i = 0; i < map.separations.size(); ++i) {
    if (!map.trusted[i]) continue;
    ++counts[DepthLevel(revealed, map.separations[i], invertedZ)];
    ++trusted;
  }
  std::vector<int> common;
  for (auto [level, count] : counts) {
    if (count * 1000 >= trusted) common.push_back(level);
  }
  if (common.empty()) return {0, 0};
  return {common.front(), common.back()};
}

}  // namespace

DecodedPicture DepthPicture(const Revealed& revealed, const DepthScale& scale, bool invertedZ) {
  const SeparationMap& map = revealed.map;
  // Plain locals, not a structured binding, which Clang 14's lambdas cannot capture.
  const std::pair<int, int> levels = LevelRange(revealed, invertedZ);
  const int farthest = levels.first;
  const int nearest = levels.second;
  auto grey = [&](int level) {
    if (scale.factor != 0)
      return std::clamp((level + scale.zero / scale.factor) * scale.factor, 0, 255);
    if (nearest == farthest) return 128;
    return std::clamp(255 * (level - farthest) / (nearest - farthest), 0, 255);
  };
  DecodedPicture picture;
  picture.size = map.size;
  picture.channels = 2;
  picture.samples.resize(map.separations.size() * 2);
  for (size_t i = 0; i < map.separations.size(); ++i) {
    picture.samples[i * 2] = uint8_t(grey(DepthLevel(revealed, map.separations[i], invertedZ)));
    picture.samples[i * 2 + 1] = map.trusted[i] ? 255 : 0;
  }
  return picture;
}

DecodedPicture SeparationPicture(const Revealed& revealed) {
  const SeparationMap& map = revealed.map;
  DecodedPicture picture;
  picture.size = map.size;
  picture.channels = 2;
  picture.sixteenBit = true;
  picture.samples.resize(map.separations.size() * 4);
  for (size_t i = 0; i < map.separations.size(); ++i) {
    uint16_t sample[2] = {uint16_t(std::max<int>(0, map.separations[i])),
                          uint16_t(map.trusted[i] ? 65535 : 0)};
    std::memcpy(&picture.samples[i * 4], sample, sizeof sample);
  }
  return picture;
}
