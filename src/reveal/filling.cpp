#include "reveal/filling.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The rows above and below looked at by CheckAcrossRows.
constexpr uint32_t rowsAround = 2;

bool Nearer(int separation, int other, bool nearerIsLonger) {
  return nearerIsLonger ? separation > other : separation < other;
}

// Fills the untrusted pixels of one row; false when it has no trusted pixel.
bool FillRow(SeparationMap& map, uint32_t y, bool nearerIsLonger) {
  const uint32_t width = map.size.width;
  int16_t* separations = &map.separations[map.At(0, y)];
  const uint8_t* trusted = &map.trusted[map.At(0, y)];
  std::optional<int16_t> left;
  bool any = false;
  for (uint32_t x = 0; x < width;) {
    if (trusted[x]) {
      left = separations[x++];
      any = true;
      continue;
    }
    uint32_t end = x;
    while (end < width && !trusted[end]) ++end;
    std::optional<int16_t> right;
    if (end < width) right = separations[end];
    if (left || right) {
      int16_t value = !left                                   ? *right
                      : !right                                ? *left
                      : Nearer(*left, *right, nearerIsLonger) ? *right
                                                              : *left;
      std::fill(separations + x, separations + end, value);
    }
    x = end;
  }
  return any;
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
  const uint32_t width = map.size.width;
  std::vector<bool> filled(map.size.height);
  std::optional<uint32_t> lastFilled;
  for (uint32_t y = 0; y < map.size.height; ++y) {
    filled[y] = FillRow(map, y, nearerIsLonger);
    if (filled[y]) lastFilled = y;
  }
  if (!lastFilled) {
    std::fill(map.separations.begin(), map.separations.end(), int16_t(fallback));
    return;
  }
  // Rows without a match take the row above that has one, or for the top rows the first below.
  std::optional<uint32_t> source;
  for (uint32_t y = 0; y < map.size.height; ++y) {
    if (filled[y]) {
      source = y;
      continue;
    }
    uint32_t from = source ? *source : y;
    while (!filled[from]) ++from;
    std::copy_n(&map.separations[map.At(0, from)], width, &map.separations[map.At(0, y)]);
  }
}
