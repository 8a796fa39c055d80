#include "reveal/matching.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int windowSide = 2 * matchRadius + 1;

// A trusted window costs at most this much a pixel: JPEG at quality 75 leaves less on a true
// match of random dots, and a random match costs about the cut.
constexpr int maxTrustedMeanCost = 80;

// The costs of row y against every separation tried, one row of costs per separation.
void RowCosts(const ColourPlanes& planes, uint32_t y, SearchRange range, uint8_t* costs) {
  const uint32_t width = planes.size.width;
  const PlaneRows rows = RowsOf(planes, y);
  for (int i = 0; i < range.Count(); ++i) {
    const uint32_t separation = static_cast<uint32_t>(range.low + i);
    uint8_t* row = costs + size_t(i) * width;
    const uint32_t first = std::min(separation, width);
    std::fill(row, row + first, uint8_t{maxPixelCost});
    for (uint32_t x = first; x < width; ++x) {
      row[x] = static_cast<uint8_t>(PairCost(rows, x, x - separation));
    }
  }
}

// Sums of the window's rows per separation and column, kept as the window moves down: the row
// that enters is added, the one that leaves taken away.
class ColumnSums {
 public:
  ColumnSums(const ColourPlanes& planes, SearchRange range)
      : planes_(planes),
        range_(range),
        rowCells_(size_t(range.Count()) * planes.size.width),
        ring_(windowSide * rowCells_),
        sums_(rowCells_, 0) {}

  void Add(uint32_t y) {
    uint8_t* costs = Slot(y);
    RowCosts(planes_, y, range_, costs);
    for (size_t i = 0; i < rowCells_; ++i) sums_[i] += costs[i];
  }
  void Remove(uint32_t y) {
    const uint8_t* costs = Slot(y);
    for (size_t i = 0; i < rowCells_; ++i) sums_[i] -= costs[i];
  }
  const uint16_t* Sums(int candidate) const {
    return sums_.data() + size_t(candidate) * planes_.size.width;
  }

 private:
  uint8_t* Slot(uint32_t y) { return ring_.data() + (y % windowSide) * rowCells_; }

  const ColourPlanes& planes_;
  SearchRange range_;
  size_t rowCells_;
  std::vector<uint8_t> ring_;
  std::vector<uint16_t> sums_;
};

// The window sums of one row: each column sum with its matchRadius neighbours on either side,
// those beyond the picture's edges left out.
void BoxRow(const uint16_t* columns, uint32_t width, uint16_t* window) {
  uint32_t sum = 0;
  for (uint32_t x = 0; x < std::min<uint32_t>(matchRadius, width); ++x) sum += columns[x];
  for (uint32_t x = 0; x < width; ++x) {
    if (x + matchRadius < width) sum += columns[x + matchRadius];
    if (x >= matchRadius + 1) sum -= columns[x - matchRadius - 1];
    window[x] = static_cast<uint16_t>(sum);
  }
}

// The best candidate of each pixel of a row, and whether it stands clear of the others.
class RowChoice {
 public:
  RowChoice(uint32_t width, int candidates)
      : width_(width),
        candidates_(candidates),
        windows_(size_t(candidates) * width),
        best_(width),
        bestIndex_(width),
        second_(width),
        secondIndex_(width) {}

  void Choose(const ColumnSums& sums, SeparationMap& map, uint32_t y, SearchRange range) {
    for (int i = 0; i < candidates_; ++i) BoxRow(sums.Sums(i), width_, Window(i));
    std::fill(best_.begin(), best_.end(), uint16_t{0xFFFF});
    std::fill(second_.begin(), second_.end(), uint16_t{0xFFFF});
    std::fill(secondIndex_.begin(), secondIndex_.end(), int16_t{0});
    for (int i = 0; i < candidates_; ++i) {
      const uint16_t* window = Window(i);
      for (uint32_t x = 0; x < width_; ++x) {
        if (window[x] < best_[x]) {
          best_[x] = window[x];
          bestIndex_[x] = static_cast<int16_t>(i);
        }
      }
    }
    // The runner-up is looked for away from the best's neighbours, which share half its pixels
    // at a depth step.
    for (int i = 0; i < candidates_; ++i) {
      const uint16_t* window = Window(i);
      for (uint32_t x = 0; x < width_; ++x) {
        if (std::abs(i - bestIndex_[x]) >= 2 && window[x] < second_[x]) {
          second_[x] = window[x];
          secondIndex_[x] = static_cast<int16_t>(i);
        }
      }
    }
    for (uint32_t x = 0; x < width_; ++x) {
      size_t at = map.At(x, y);
      map.separations[at] = static_cast<int16_t>(range.low + bestIndex_[x]);
      map.runnersUp[at] = static_cast<int16_t>(range.low + secondIndex_[x]);
      map.trusted[at] = IsClear(best_[x], second_[x]);
    }
  }

 private:
  uint16_t* Window(int i) { return windows_.data() + size_t(i) * width_; }

  static uint8_t IsClear(uint32_t best, uint32_t second) {
    return best <= maxTrustedMeanCost * windowSide * windowSide && best * 4 < second * 3;
  }

  uint32_t width_;
  int candidates_;
  std::vector<uint16_t> windows_;
  std::vector<uint16_t> best_;
  std::vector<int16_t> bestIndex_;
  std::vector<uint16_t> second_;
  std::vector<int16_t> secondIndex_;
};

}  // namespace

int PixelCost(const ColourPlanes& planes, uint32_t x, uint32_t y, int separation) {
  if (separation < 0 || uint32_t(separation) > x) return maxPixelCost;
  return PairCost(RowsOf(planes, y), x, x - separation);
}

SeparationMap MatchSeparations(const ColourPlanes& planes, SearchRange range) {
  const uint32_t width = planes.size.width;
  const uint32_t height = planes.size.height;
  SeparationMap map;
  map.size = planes.size;
  map.separations.resize(size_t{width} * height);
  map.trusted.resize(map.separations.size());
  map.runnersUp.resize(map.separations.size());
  ColumnSums sums(planes, range);
  RowChoice choice(width, range.Count());
  for (uint32_t entering = 0; entering < height + matchRadius; ++entering) {
    if (entering >= windowSide) sums.Remove(entering - windowSide);
    if (entering < height) sums.Add(entering);
    if (entering >= matchRadius) choice.Choose(sums, map, entering - matchRadius, range);
  }
  return map;
}
