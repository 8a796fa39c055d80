#include "reveal/matching.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "image/row_bands.h"

namespace {

constexpr int windowSide = 2 * matchRadius + 1;
constexpr uint32_t radius = matchRadius;

// The columns first to first + width - 1 of a picture.
struct ColumnStrip {
  uint32_t first = 0;
  uint32_t width = 0;
};

// A trusted window costs at most this much a pixel: JPEG at quality 75 leaves less on a true
// match of random dots, and a random match costs about the cut.
constexpr int maxTrustedMeanCost = 80;

// The costs of the pixels `from` to `to` of a row against `separation`, from costs[0] on:
// maxPixelCost where no pixel lies that far to the left. The rows come by value, so that the
// compiler sees the costs written cannot move them.
void RowCosts(PlaneRows rows, size_t from, size_t to, uint32_t separation,
              uint8_t* __restrict costs) {
  const size_t first = std::clamp<size_t>(separation, from, to);
  std::fill(costs, costs + (first - from), uint8_t{maxPixelCost});
  for (size_t x = first; x < to; ++x) {
    costs[x - from] = uint8_t(PairCost(rows, x, x - separation));
  }
}

// The column sums as the costs `entering` replace those `kept` of the row that leaves, and are
// kept in their place.
void ReplaceCosts(const uint8_t* __restrict entering, size_t width, uint8_t* __restrict kept,
                  uint16_t* __restrict columns) {
  for (size_t x = 0; x < width; ++x) {
    columns[x] = uint16_t(columns[x] + entering[x] - kept[x]);
    kept[x] = entering[x];
  }
}

// The sum of the windowSide column sums from `columns` on.
template <size_t... k>
int32_t WindowSum(const uint16_t* columns, std::index_sequence<k...>) {
  return (int32_t{columns[k]} + ...);
}

// The window costs of every candidate at every pixel of a strip of columns, a row at a time:
// each candidate's costs of the row entering the window are computed once, kept until the row
// leaves it, and added to running column sums; a row's window sums are these column sums summed
// along the row. A window thus costs a few operations per pixel and candidate, whatever its size.
// The costs of the matchRadius columns either side of the strip count too, where the picture
// has them.
class WindowSums {
 public:
  // Made for the widest strip, so that Start takes no memory for any other: a thread's
  // allocations would each take an arena of the allocator's, tens of megabytes of address space.
  WindowSums(const ColourPlanes& planes, SearchRange range, ColumnStrip widest)
      : planes_(planes), range_(range) {
    Start(widest);
  }

  // Begins a strip, above the picture's top: no costs in the window.
  void Start(ColumnStrip strip) {
    from_ = strip.first > radius ? strip.first - radius : 0;
    to_ = std::min(strip.first + strip.width + radius, planes_.size.width);
    paddedWidth_ = strip.width + 2 * radius;
    // The first column kept is matchRadius left of the strip: zeros left of the picture.
    offset_ = from_ + radius - strip.first;
    ring_.assign(size_t(windowSide) * range_.Count() * (to_ - from_), 0);
    columns_.assign(size_t(range_.Count()) * paddedWidth_, 0);
    entering_.resize(to_ - from_);
  }

  // Row y enters the window and the row windowSide above it leaves; past the picture's bottom
  // a row of no costs enters.
  void Enter(uint32_t y) {
    const size_t width = to_ - from_;
    if (y >= planes_.size.height) std::fill(entering_.begin(), entering_.end(), uint8_t{0});
    for (int i = 0; i < range_.Count(); ++i) {
      if (y < planes_.size.height) {
        RowCosts(RowsOf(planes_, y), from_, to_, uint32_t(range_.low + i), entering_.data());
      }
      uint8_t* kept = ring_.data() + (size_t(y % windowSide) * range_.Count() + i) * width;
      ReplaceCosts(entering_.data(), width, kept, Kept(i));
    }
  }

  // The column sums of candidate i, beginning with the matchRadius columns left of the strip and
  // ending with as many right of it; those beyond the picture's sides stay zero.
  const uint16_t* Columns(int i) const { return columns_.data() + size_t(i) * paddedWidth_; }

 private:
  uint16_t* Kept(int i) { return columns_.data() + size_t(i) * paddedWidth_ + offset_; }

  const ColourPlanes& planes_;
  SearchRange range_;
  uint32_t from_ = 0, to_ = 0;  // the picture's columns whose costs are kept
  uint32_t paddedWidth_ = 0;
  uint32_t offset_ = 0;            // of column from_ in a candidate's column sums
  std::vector<uint8_t> ring_;      // windowSide rows of costs, per candidate
  std::vector<uint16_t> columns_;  // per candidate
  std::vector<uint8_t> entering_;
};

// A candidate's window sum above its index, so that the lowest key is the lowest sum, and of
// equal sums the first candidate. Signed, since vector code compares those at once.
using Key = int32_t;
constexpr Key noKey = 0x7FFF0000;  // above every window sum, with candidate 0
static_assert(windowSide * windowSide * maxPixelCost < 0x7FFF);

constexpr int SumOf(Key key) {
  return key >> 16;
}
constexpr int CandidateOf(Key key) {
  return key & 0xFFFF;
}

// The best candidate of each pixel of a row, and the best of those not next to it, found in one
// pass over the candidates: when candidate i becomes the best, the best of those before i - 1
// becomes the runner-up, and a later candidate replaces it when it is lower and not next to i.
void AddCandidate(int32_t candidate, const uint16_t* __restrict columns, size_t width,
                  Key* __restrict best, Key* __restrict second, Key* __restrict upToLast,
                  Key* __restrict upToBeforeLast) {
  for (size_t x = 0; x < width; ++x) {
    const Key key =
        WindowSum(columns + x, std::make_index_sequence<windowSide>{}) << 16 | candidate;
    const Key oldBest = best[x];
    const Key lowest = upToLast[x];
    const bool apart = candidate >= (oldBest & 0xFFFF) + 2;
    const Key kept = std::min(second[x], apart ? key : noKey);
    second[x] = key < oldBest ? upToBeforeLast[x] : kept;
    best[x] = std::min(oldBest, key);
    upToBeforeLast[x] = lowest;
    upToLast[x] = std::min(lowest, key);
  }
}

class RowChoice {
 public:
  // Made for the widest strip, as WindowSums is.
  explicit RowChoice(uint32_t widest)
      : best_(widest), second_(widest), upToLast_(widest), upToBeforeLast_(widest) {}

  // Begins a row of a strip `width` wide.
  void Start(uint32_t width) {
    for (auto* keys : {&best_, &second_, &upToLast_, &upToBeforeLast_}) {
      keys->assign(width, noKey);
    }
  }

  void Add(int candidate, const uint16_t* columns) {
    AddCandidate(candidate, columns, best_.size(), best_.data(), second_.data(), upToLast_.data(),
                 upToBeforeLast_.data());
  }

  void Write(SeparationMap& map, uint32_t first, uint32_t y, SearchRange range) const {
    for (uint32_t x = 0; x < best_.size(); ++x) {
      size_t at = map.At(first + x, y);
      map.separations[at] = static_cast<int16_t>(range.low + CandidateOf(best_[x]));
      map.runnersUp[at] = static_cast<int16_t>(range.low + CandidateOf(second_[x]));
      map.trusted[at] = IsClear(SumOf(best_[x]), SumOf(second_[x]));
    }
  }

 private:
  static uint8_t IsClear(int best, int second) {
    return best <= maxTrustedMeanCost * windowSide * windowSide && best * 4 < second * 3;
  }

  std::vector<Key> best_;
  std::vector<Key> second_;
  // The lowest key of the candidates before the one added, and of those before that one.
  std::vector<Key> upToLast_;
  std::vector<Key> upToBeforeLast_;
};

}  // namespace

int PixelCost(const ColourPlanes& planes, uint32_t x, uint32_t y, int separation) {
  if (separation < 0 || uint32_t(separation) > x) return maxPixelCost;
  return PairCost(RowsOf(planes, y), x, x - separation);
}

namespace {

// The window sums and the choice of one thread.
struct Matcher {
  WindowSums sums;
  RowChoice choice;
};

// Matches rows first to end - 1 of a strip. The window sums start from nothing matchRadius rows
// above the first, as they start above the picture's top, so that a row's sums are the same in
// any band.
void MatchRows(SearchRange range, ColumnStrip strip, uint32_t first, uint32_t end, Matcher& matcher,
               SeparationMap& map) {
  matcher.sums.Start(strip);
  for (uint32_t entering = first > radius ? first - radius : 0; entering < end + radius;
       ++entering) {
    matcher.sums.Enter(entering);
    if (entering < first + radius) continue;
    matcher.choice.Start(strip.width);
    for (int i = 0; i < range.Count(); ++i) matcher.choice.Add(i, matcher.sums.Columns(i));
    matcher.choice.Write(map, strip.first, entering - radius, range);
  }
}

// A band re-enters the 2 x matchRadius rows around it: taller bands keep that cost small.
constexpr uint32_t leastMatchedRows = 64;

}  // namespace

SeparationMap MatchSeparations(const ColourPlanes& planes, SearchRange range, unsigned threads) {
  const uint32_t width = planes.size.width;
  SeparationMap map;
  map.size = planes.size;
  map.separations.resize(size_t{width} * planes.size.height);
  map.trusted.resize(map.separations.size());
  map.runnersUp.resize(map.separations.size());
  // The sums of a strip are the same as over the whole width, so that a band's strips may be as
  // narrow as the buffers of all threads together need.
  const unsigned workers = threads == 0 ? WorkerThreads() : threads;
  const uint32_t stripWidth = std::max(matchedStripWidth / workers, leastStripWidth);
  const uint32_t height = planes.size.height;
  // Thread k matches the k-th of `slots` bands of rows, in the matcher made for it here.
  const uint32_t slots = std::clamp<uint32_t>(height / leastMatchedRows, 1, std::max(workers, 1u));
  const ColumnStrip widest{0, std::min(stripWidth, width)};
  std::vector<Matcher> matchers;
  matchers.reserve(slots);
  for (uint32_t slot = 0; slot < slots; ++slot) {
    matchers.push_back({WindowSums(planes, range, widest), RowChoice(widest.width)});
  }
  ForEachRowBand(
      slots,
      [&](uint32_t firstSlot, uint32_t endSlot) {
        for (uint32_t slot = firstSlot; slot < endSlot; ++slot) {
          const uint32_t top = uint32_t(uint64_t{height} * slot / slots);
          const uint32_t end = uint32_t(uint64_t{height} * (slot + 1) / slots);
          for (uint32_t first = 0; first < width; first += stripWidth) {
            const ColumnStrip strip{first, std::min(stripWidth, width - first)};
            MatchRows(range, strip, top, end, matchers[slot], map);
          }
        }
      },
      slots, 1);
  return map;
}
