#include "reveal/period.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "reveal/matching.h"

namespace {

// The rows looked at: the period shows on a few dozen rows as clearly as on all of them.
constexpr uint32_t sampledRows = 48;

// Two pixels this close in colour count as one repeated; JPEG at quality 75 keeps most true
// repeats within it.
constexpr int repeatCost = 40;

// The share of the pixels by which the period's repeats stand out from those of chance.
constexpr double standingOut = 0.05;

uint32_t RowStep(uint32_t height) {
  return std::max<uint32_t>(1, height / sampledRows);
}

// The shares of the sampled pixels that repeat the pixel `separation` to their left nearly and
// exactly.
struct RepeatShares {
  double near = 0;
  double exact = 0;
};

// How many pixels of a row repeat the pixel `separation` to their left nearly and exactly. The
// rows come by value and the counts in locals, so that the compiler turns the loop into vector
// code.
std::pair<uint32_t, uint32_t> RowRepeats(PlaneRows rows, size_t width, size_t separation) {
  uint32_t near = 0;
  uint32_t exact = 0;
  for (size_t x = separation; x < width; ++x) {
    const int cost = PairCost(rows, x, x - separation);
    near += cost <= repeatCost;
    exact += cost == 0;
  }
  return {near, exact};
}

// The columns of the sampled rows that the period is looked for in.
uint32_t SearchedColumns(PictureSize size) {
  return std::min(size.width, 2 * longestPeriodFound);
}

RepeatShares RepeatSharesAt(const ColourPlanes& planes, int separation) {
  const uint32_t width = SearchedColumns(planes.size);
  uint64_t repeats = 0;
  uint64_t exact = 0;
  uint64_t pixels = 0;
  for (uint32_t y = 0; y < planes.size.height; y += RowStep(planes.size.height)) {
    auto [rowRepeats, rowExact] = RowRepeats(RowsOf(planes, y), width, separation);
    repeats += rowRepeats;
    exact += rowExact;
    pixels += width - separation;
  }
  if (pixels == 0) return {};
  return {double(repeats) / double(pixels), double(exact) / double(pixels)};
}

// Whether the one-sided window right of and beside pixel (x, y), three by three, repeats the one
// `separation` to its left exactly: the strip's last column then still repeats nothing, although
// the picture begins right of it. Only an exact repeat tells the strip's end from a pattern that
// nearly repeats itself; in a JPEG copy no strip is found, and the period is the separation the
// rows repeat at most.
bool WindowRepeats(const ColourPlanes& planes, uint32_t x, uint32_t y, int separation) {
  for (uint32_t row = y == 0 ? 0 : y - 1; row <= std::min(y + 1, planes.size.height - 1); ++row) {
    for (uint32_t column = x; column <= std::min(x + 2, planes.size.width - 1); ++column) {
      if (PixelCost(planes, column, row, separation) != 0) return false;
    }
  }
  return true;
}

// The share of the sampled rows whose pixel in column x repeats one within `range` to its left.
double ColumnRepeatShare(const ColourPlanes& planes, uint32_t x, SearchRange range) {
  uint32_t rows = 0;
  uint32_t repeating = 0;
  for (uint32_t y = 0; y < planes.size.height; y += RowStep(planes.size.height)) {
    ++rows;
    for (int separation = range.low; separation <= std::min<int>(range.high, x); ++separation) {
      if (WindowRepeats(planes, x, y, separation)) {
        ++repeating;
        break;
      }
    }
  }
  return double(repeating) / rows;
}

}  // namespace

FoundPeriod FindPeriod(const ColourPlanes& planes) {
  const int longest = int(SearchedColumns(planes.size) / 2);
  if (longest < shortestPeriodFound) return {};
  std::vector<RepeatShares> shares;
  for (int separation = shortestPeriodFound; separation <= longest; ++separation) {
    shares.push_back(RepeatSharesAt(planes, separation));
  }
  auto share = [&](int separation) { return shares[separation - shortestPeriodFound]; };
  std::vector<double> sorted;
  for (const RepeatShares& s : shares) sorted.push_back(s.near);
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double usual = sorted[sorted.size() / 2];
  int best = shortestPeriodFound;
  for (int separation = shortestPeriodFound; separation <= longest; ++separation) {
    if (share(separation).near > share(best).near) best = separation;
  }
  // A pattern's repeats fall off right of the shortest separations before they rise again at its
  // period; a smooth picture's only fall.
  double dip = share(best).near;
  for (int separation = shortestPeriodFound; separation < best; ++separation) {
    dip = std::min(dip, share(separation).near);
  }
  const bool clear =
      share(best).near - usual >= standingOut && share(best).near - dip >= standingOut;
  // JPEG's 8 x 8 blocks favour separations that are multiples of 8: twice a period of 100 may
  // come out above it, while a true period's half never comes near it. A picture whose period
  // repeats exactly is no JPEG, and its own pattern may nearly repeat at half the period.
  for (bool halved = share(best).exact < 0.2; halved;) {
    halved = false;
    for (int half = best / 2; half <= (best + 1) / 2 && half >= shortestPeriodFound; ++half) {
      if (share(half).near - usual >= 0.7 * (share(best).near - usual)) {
        best = half;
        halved = true;
        break;
      }
    }
  }
  return {best, clear};
}

int FindStripWidth(const ColourPlanes& planes, SearchRange range) {
  const uint32_t last = std::min<uint32_t>(range.high, planes.size.width - 1);
  std::vector<double> shares;
  for (uint32_t x = 0; x <= last; ++x) {
    shares.push_back(x < uint32_t(range.low) ? 0.0 : ColumnRepeatShare(planes, x, range));
  }
  for (uint32_t x = range.low; x <= last; ++x) {
    if (shares[x] < 0.5) continue;
    // The strip before the edge: the columns of one range's width left of it.
    uint32_t from = x > uint32_t(range.Count()) ? x - range.Count() : 0;
    double before = 0;
    for (uint32_t column = from; column < x; ++column) before += shares[column];
    bool clear = x == from || before / (x - from) < 0.2;
    return clear ? int(x) : 0;
  }
  return 0;
}
