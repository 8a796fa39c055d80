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

// The nearest trusted pixel in each of the four directions of every pixel.
struct NearestTrusted {
  std::vector<Side> left, right, up, down;
};

// Walks the pixels of a row from `start` by `step` (`count` of them) and records, at each, the
// last trusted pixel met before it.
void SweepRow(const SeparationMap& map, size_t start, ptrdiff_t step, size_t count,
              std::vector<Side>& nearest) {
  Side last;
  for (size_t k = 0; k < count; ++k) {
    size_t at = size_t(ptrdiff_t(start) + ptrdiff_t(k) * step);
    ++last.distance;
    nearest[at] = last;
    if (map.trusted[at]) last = {map.separations[at], 0};
  }
}

// The same down or up every column, walked a row at a time, which keeps to the order of the
// pixels in memory: `last` holds each column's last trusted pixel.
void SweepColumns(const SeparationMap& map, bool down, std::vector<Side>& nearest) {
  const uint32_t width = map.size.width;
  const uint32_t height = map.size.height;
  std::vector<Side> last(width);
  for (uint32_t k = 0; k < height; ++k) {
    const uint32_t y = down ? k : height - 1 - k;
    for (uint32_t x = 0; x < width; ++x) {
      size_t at = map.At(x, y);
      ++last[x].distance;
      nearest[at] = last[x];
      if (map.trusted[at]) last[x] = {map.separations[at], 0};
    }
  }
}

NearestTrusted FindNearestTrusted(const SeparationMap& map) {
  const uint32_t width = map.size.width;
  NearestTrusted nearest;
  for (auto* side : {&nearest.left, &nearest.right, &nearest.up, &nearest.down}) {
    side->resize(map.separations.size());
  }
  for (uint32_t y = 0; y < map.size.height; ++y) {
    SweepRow(map, map.At(0, y), 1, width, nearest.left);
    SweepRow(map, map.At(width - 1, y), -1, width, nearest.right);
  }
  SweepColumns(map, true, nearest.up);
  SweepColumns(map, false, nearest.down);
  return nearest;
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
int16_t FillValue(const SeparationMap& map, size_t at, const NearestTrusted& nearest,
                  bool nearerIsLonger) {
  const std::array<Side, 2> row = {nearest.left[at], nearest.right[at]};
  const std::array<Side, 2> column = {nearest.up[at], nearest.down[at]};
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
  const NearestTrusted nearest = FindNearestTrusted(map);
  for (size_t at = 0; at < map.separations.size(); ++at) {
    if (map.trusted[at]) continue;
    int16_t value = FillValue(map, at, nearest, nearerIsLonger);
    map.separations[at] = value == none ? int16_t(fallback) : value;
  }
}
