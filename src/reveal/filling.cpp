#include "reveal/filling.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "image/row_bands.h"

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

// The rows filled together: the nearest trusted pixels below are kept for a band of about this
// many pixels at a time, rather than for the whole picture.
constexpr size_t bandPixels = size_t{1} << 20;

// The nearest trusted pixel below every pixel of the rows first to first + rows - 1, the band's
// rows one after another; `last` holds each column's nearest trusted pixel below the band.
void NearestBelow(const SeparationMap& map, uint32_t first, uint32_t rows, std::vector<Side> last,
                  std::vector<Side>& below) {
  below.resize(size_t{rows} * map.size.width);
  for (uint32_t y = first + rows; y-- > first;) {
    SweepColumns(map, y, last, below.data() + size_t{y - first} * map.size.width);
  }
}

// For every band of `bandRows` rows, each column's nearest trusted pixel above it, found by one
// sweep down the picture: the band's filling starts from there.
std::vector<std::vector<Side>> AboveBands(const SeparationMap& map, uint32_t bandRows) {
  const uint32_t height = map.size.height;
  std::vector<std::vector<Side>> starts((height + bandRows - 1) / bandRows);
  std::vector<Side> last(map.size.width), unused(map.size.width);
  for (size_t band = 0; band < starts.size(); ++band) {
    starts[band] = last;
    const uint32_t first = uint32_t(band) * bandRows;
    for (uint32_t y = first; y < std::min(first + bandRows, height); ++y) {
      SweepColumns(map, y, last, unused.data());
    }
  }
  return starts;
}

// For every band of `bandRows` rows, each column's nearest trusted pixel below it, found by one
// sweep up the picture: NearestBelow starts from there.
std::vector<std::vector<Side>> BelowBands(const SeparationMap& map, uint32_t bandRows) {
  const uint32_t height = map.size.height;
  std::vector<std::vector<Side>> starts((height + bandRows - 1) / bandRows);
  std::vector<Side> last(map.size.width), unused(map.size.width);
  for (size_t band = starts.size(); band-- > 0;) {
    starts[band] = last;
    const uint32_t first = uint32_t(band) * bandRows;
    for (uint32_t y = std::min(first + bandRows, height); y-- > first;) {
      SweepColumns(map, y, last, unused.data());
    }
  }
  return starts;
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

// How far left of the right pixel of a pair its depth lies, by the linking.
int PlacementOffset(Linking linking, int separation) {
  switch (linking) {
    case Linking::Right:
      return 0;
    case Linking::Left:
      return separation;
    case Linking::Symmetric:
      break;
  }
  return separation / 2;
}

}  // namespace

void CheckAcrossRows(SeparationMap& map) {
  // Each row's trust is decided on the trust the rows around it had before: the rows above it are
  // kept here as they were, in a ring, and those below are not changed yet.
  const uint32_t width = map.size.width;
  constexpr uint32_t keptRows = rowsAround + 1;
  std::vector<uint8_t> kept(size_t{keptRows} * width);
  auto keptRow = [&](uint32_t y) { return kept.data() + size_t{y % keptRows} * width; };
  for (uint32_t y = 0; y < map.size.height; ++y) {
    uint8_t* trusted = map.trusted.data() + map.At(0, y);
    const uint8_t* before = std::copy(trusted, trusted + width, keptRow(y)) - width;
    const int16_t* separations = map.separations.data() + map.At(0, y);
    // The other rows' trust before and separations.
    std::array<std::pair<const uint8_t*, const int16_t*>, 2 * rowsAround> others;
    size_t count = 0;
    const uint32_t top = y >= rowsAround ? y - rowsAround : 0;
    const uint32_t bottom = std::min(y + rowsAround, map.size.height - 1);
    for (uint32_t row = top; row <= bottom; ++row) {
      if (row == y) continue;
      const size_t start = map.At(0, row);
      others[count++] = {row < y ? keptRow(row) : map.trusted.data() + start,
                         map.separations.data() + start};
    }
    for (uint32_t x = 0; x < width; ++x) {
      if (!before[x]) continue;
      int agreeing = 0;
      int trustedOthers = 0;
      for (size_t i = 0; i < count; ++i) {
        if (!others[i].first[x]) continue;
        ++trustedOthers;
        agreeing += std::abs(others[i].second[x] - separations[x]) <= 1;
      }
      trusted[x] = agreeing >= 1 && 2 * agreeing >= trustedOthers;
    }
  }
}

void PlaceLinked(SeparationMap& map, Linking linking, bool nearerIsLonger) {
  if (linking == Linking::Right) return;
  // Each pair lies in its row: a row is placed in these and then copied back.
  const uint32_t width = map.size.width;
  std::vector<int16_t> separations(width);
  std::vector<uint8_t> trusted(width);
  for (uint32_t y = 0; y < map.size.height; ++y) {
    std::fill(separations.begin(), separations.end(), 0);
    std::fill(trusted.begin(), trusted.end(), 0);
    const size_t start = map.At(0, y);
    for (uint32_t x = 0; x < width; ++x) {
      const int separation = map.separations[start + x];
      const int offset = PlacementOffset(linking, separation);
      if (!map.trusted[start + x] || offset > int(x)) continue;
      const uint32_t placed = x - offset;
      if (trusted[placed] && !Nearer(separation, separations[placed], nearerIsLonger)) continue;
      separations[placed] = int16_t(separation);
      trusted[placed] = 1;
    }
    std::copy(separations.begin(), separations.end(), map.separations.begin() + start);
    std::copy(trusted.begin(), trusted.end(), map.trusted.begin() + start);
    std::fill_n(map.runnersUp.begin() + start, width, int16_t{-1});
  }
}

namespace {

// The nearest trusted pixels of a row's pixels on each side, and below those of a band of rows:
// made by the caller for each thread, whose own allocations would each take an arena of the
// allocator's, tens of megabytes of address space.
struct FillBuffers {
  std::vector<Side> above, left, right, below;
};

// Fills the untrusted pixels of rows first to first + rows - 1; `lastAbove` and `lastBelow` hold
// each column's nearest trusted pixel above and below those rows.
void FillBand(SeparationMap& map, bool nearerIsLonger, int fallback, uint32_t first, uint32_t rows,
              std::vector<Side>& lastAbove, std::vector<Side>& lastBelow, FillBuffers& buffers) {
  const uint32_t width = map.size.width;
  NearestBelow(map, first, rows, std::move(lastBelow), buffers.below);
  for (uint32_t row = 0; row < rows; ++row) {
    const uint32_t y = first + row;
    SweepColumns(map, y, lastAbove, buffers.above.data());
    SweepRow(map, y, false, buffers.left);
    SweepRow(map, y, true, buffers.right);
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = map.At(x, y);
      if (map.trusted[at]) continue;
      int16_t value =
          FillValue(map, at, {buffers.left[x], buffers.right[x]},
                    {buffers.above[x], buffers.below[size_t{row} * width + x]}, nearerIsLonger);
      map.separations[at] = value == none ? int16_t(fallback) : value;
    }
  }
}

}  // namespace

void FillUntrusted(SeparationMap& map, bool nearerIsLonger, int fallback, unsigned threads) {
  // The pixels above and beside come a row at a time, as the rows are filled, and those below a
  // band of rows at a time; the fills change no trust, so the nearest trusted pixels stay as they
  // were before, and the bands can be filled at once. The bands are the shorter the more threads
  // fill them, so that the pixels below kept by all threads stay about bandPixels; but no more
  // than bandPixels / width bands, each keeping its columns' nearest pixels above and below, and
  // fewer threads where a band alone is longer than that.
  const uint32_t width = std::max(map.size.width, 1u);
  const uint32_t height = map.size.height;
  const unsigned workers = threads == 0 ? WorkerThreads() : threads;
  const size_t mostBands = std::max<size_t>(1, bandPixels / width);
  const uint32_t bandRows =
      uint32_t(std::max({size_t{1}, mostBands / workers, (height + mostBands - 1) / mostBands}));
  std::vector<std::vector<Side>> aboveBands = AboveBands(map, bandRows);
  std::vector<std::vector<Side>> belowBands = BelowBands(map, bandRows);
  const uint32_t bands = uint32_t(belowBands.size());
  // Thread k fills bands k, k + slots, ...
  const uint32_t slots =
      uint32_t(std::clamp<size_t>(bandPixels / (size_t{bandRows} * width), 1,
                                  std::max<size_t>(1, std::min<size_t>(workers, bands))));
  std::vector<FillBuffers> buffers(slots);
  for (FillBuffers& slot : buffers) {
    slot = {std::vector<Side>(width), std::vector<Side>(width), std::vector<Side>(width),
            std::vector<Side>(size_t{bandRows} * width)};
  }
  ForEachRowBand(
      slots,
      [&](uint32_t firstSlot, uint32_t endSlot) {
        for (uint32_t slot = firstSlot; slot < endSlot; ++slot) {
          for (uint32_t band = slot; band < bands; band += slots) {
            const uint32_t first = band * bandRows;
            FillBand(map, nearerIsLonger, fallback, first, std::min(bandRows, height - first),
                     aboveBands[band], belowBands[band], buffers[slot]);
          }
        }
      },
      slots, 1);
}
