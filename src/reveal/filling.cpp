#include "reveal/filling.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

namespace {

// The rows above and below looked at by CheckAcrossRows.
constexpr uint32_t rowsAround = 2;

bool Nearer(int separation, int other, bool nearerIsLonger) {
  return nearerIsLonger ? separation > other : separation < other;
}

constexpr int16_t none = -1;

// The nearest trusted pixel on one side of a pixel: its separation (`none` where there is none)
// and how far it is.
struct Side {
  int16_t separation = none;
  uint32_t distance = 0;
};

// Walks row y from the left (or the right) and records, at each of its pixels, the last trusted
// pixel met before it.
void SweepRow(const SeparationMap& map, uint32_t y, bool fromRight, std::vector<Side>& nearest) {
  const uint32_t width = map.size.width;
  Side last;
  for (uint32_t k = 0; k < width; ++k) {
    const uint32_t x = fromRight ? width - 1 - k : k;
    const size_t at = map.At(x, y);
    ++last.distance;
    nearest[x] = last;
    if (map.trusted[at]) last = {map.separations[at], 0};
  }
}

// The same down (or up) every column, a row at a time, which keeps to the order of the pixels in
// memory: `last` holds each column's last trusted pixel before row y, and moves on to row y.
void SweepColumns(const SeparationMap& map, uint32_t y, std::vector<Side>& last, Side* nearest) {
  for (uint32_t x = 0; x < map.size.width; ++x) {
    const size_t at = map.At(x, y);
    ++last[x].distance;
    nearest[x] = last[x];
    if (map.trusted[at]) last[x] = {map.separations[at], 0};
  }
}

// The nearest trusted pixel below every pixel.
std::vector<Side> NearestBelow(const SeparationMap& map) {
  std::vector<Side> below(map.separations.size());
  std::vector<Side> last(map.size.width);
  for (uint32_t y = map.size.height; y-- > 0;) {
    SweepColumns(map, y, last, below.data() + map.At(0, y));
  }
  return below;
}

// Of the sides that `usable` lets through, the nearest one's separation; between two as near,
// the pixel's own best match if it is one of them, else the farther. `none` when none is usable.
template <typename Usable>
int16_t Nearest(const SeparationMap& map, size_t at, std::span<const Side> sides,
                bool nearerIsLonger, Usable usable) {
  const Side* chosen = nullptr;
  for (const Side& side : sides) {
    if (side.separation == none || !usable(side.separation)) continue;
    if (chosen == nullptr || side.distance < chosen->distance) {
      chosen = &side;
    } else if (side.distance == chosen->distance && side.separation != chosen->separation &&
               chosen->separation != map.separations[at] &&
               (side.separation == map.separations[at] ||
                Nearer(chosen->separation, side.separation, nearerIsLonger))) {
      chosen = &side;
    }
  }
  return chosen == nullptr ? none : chosen->separation;
}

// The separation an untrusted pixel takes: the nearest trusted one in its row that the pixel
// itself matches best or second best (two pixels to the left that copy one pixel match alike,
// and the neighbours tell which is the pixel's own), else such a one above or below it, else
// the farther of its row's, else of its column's, since a gap in the matches is mostly a surface
// hidden behind a nearer one.
int16_t FillValue(const SeparationMap& map, size_t at, const std::array<Side, 2>& row,
                  const std::array<Side, 2>& column, bool nearerIsLonger) {
  auto matched = [&](int16_t value) {
    return value == map.separations[at] || value == map.runnersUp[at];
  };
  for (auto sides : {std::span<const Side>(row), std::span<const Side>(column)}) {
    int16_t value = Nearest(map, at, sides, nearerIsLonger, matched);
    if (value != none) return value;
  }
  for (auto sides : {std::span<const Side>(row), std::span<const Side>(column)}) {
    int16_t farther = none;
    for (const Side& side : sides) {
      if (side.separation != none &&
          (farther == none || Nearer(farther, side.separation, nearerIsLonger))) {
        farther = side.separation;
      }
    }
    if (farther != none) return farther;
  }
  return none;
}

}  // namespace

void CheckAcrossRows(SeparationMap& map) {
  const std::vector<uint8_t> before = map.trusted;
  for (uint32_t y = 0; y < map.size.height; ++y) {
    uint32_t top = y >= rowsAround ? y - rowsAround : 0;
    uint32_t bottom = std::min(y + rowsAround, map.size.height - 1);
    for (uint32_t x = 0; x < map.size.width; ++x) {
      size_t at = map.At(x, y);
      if (!before[at]) continue;
      int agreeing = 0;
      int others = 0;
      for (uint32_t row = top; row <= bottom; ++row) {
        size_t other = map.At(x, row);
        if (row == y || !before[other]) continue;
        ++others;
        agreeing += std::abs(map.separations[other] - map.separations[at]) <= 1;
      }
      map.trusted[at] = agreeing >= 1 && 2 * agreeing >= others;
    }
  }
}

SeparationMap PlaceMidway(const SeparationMap& map, bool nearerIsLonger) {
  SeparationMap placed;
  placed.size = map.size;
  placed.separations.assign(map.separations.size(), 0);
  placed.trusted.assign(map.trusted.size(), 0);
  placed.runnersUp.assign(map.runnersUp.size(), -1);
  for (uint32_t y = 0; y < map.size.height; ++y) {
    for (uint32_t x = 0; x < map.size.width; ++x) {
      size_t at = map.At(x, y);
      int separation = map.separations[at];
      if (!map.trusted[at] || separation / 2 > int(x)) continue;
      size_t midway = map.At(x - separation / 2, y);
      if (placed.trusted[midway] &&
          !Nearer(separation, placed.separations[midway], nearerIsLonger)) {
        continue;
      }
      placed.separations[midway] = int16_t(separation);
      placed.trusted[midway] = 1;
    }
  }
  return placed;
}

void FillUntrusted(SeparationMap& map, bool nearerIsLonger, int fallback) {
  // The pixels above and beside come a row at a time, as the rows are filled; the fills change
  // no trust, so the nearest trusted pixels stay as they were before.
  const uint32_t width = map.size.width;
  const std::vector<Side> below = NearestBelow(map);
  std::vector<Side> lastAbove(width), above(width), left(width), right(width);
  for (uint32_t y = 0; y < map.size.height; ++y) {
    SweepColumns(map, y, lastAbove, above.data());
    SweepRow(map, y, false, left);
    SweepRow(map, y, true, right);
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = map.At(x, y);
      if (map.trusted[at]) continue;
      int16_t value =
          FillValue(map, at, {left[x], right[x]}, {above[x], below[at]}, nearerIsLonger);
      map.separations[at] = value == none ? int16_t(fallback) : value;
    }
  }
}
