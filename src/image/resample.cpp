#include "image/resample.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Share {
  uint32_t source;  // the source pixel
  uint32_t weight;  // the part of it that one new pixel covers, in 1/newSize of a source pixel
};

// The source pixels each new pixel covers along one axis. Measured in 1/newSize of a source
// pixel, new pixel i spans [i * oldSize, (i + 1) * oldSize) and source pixel j spans
// [j * newSize, (j + 1) * newSize): the overlaps are whole numbers and add up to oldSize.
std::vector<std::vector<Share>> AxisShares(uint32_t oldSize, uint32_t newSize) {
  std::vector<std::vector<Share>> shares(newSize);
  for (uint32_t i = 0; i < newSize; ++i) {
    uint64_t begin = uint64_t{i} * oldSize;
    uint64_t end = begin + oldSize;
    for (uint64_t j = begin / newSize; j * newSize < end; ++j) {
      uint64_t overlap = std::min(end, (j + 1) * newSize) - std::max(begin, j * newSize);
      shares[i].push_back({static_cast<uint32_t>(j), static_cast<uint32_t>(overlap)});
    }
  }
  return shares;
}

uint16_t RoundedMean(uint64_t weightedSum, uint64_t totalWeight) {
  return static_cast<uint16_t>((weightedSum + totalWeight / 2) / totalWeight);
}

}  // namespace

GreyPicture ShrinkByArea(const GreyPicture& source, PictureSize target) {
  const PictureSize from = source.size;
  std::vector<std::vector<Share>> columns = AxisShares(from.width, target.width);
  std::vector<std::vector<Share>> rows = AxisShares(from.height, target.height);

  // Across first, into rows of the new width, then down. The sums across are kept whole, so
  // that the one rounding comes at the end.
  std::vector<uint64_t> across(size_t{target.width} * from.height);
  for (uint32_t y = 0; y < from.height; ++y) {
    const uint16_t* in = &source.levels[size_t{y} * from.width];
    for (uint32_t x = 0; x < target.width; ++x) {
      uint64_t sum = 0;
      for (const Share& share : columns[x]) sum += uint64_t{in[share.source]} * share.weight;
      across[size_t{y} * target.width + x] = sum;
    }
  }

  GreyPicture shrunk;
  shrunk.size = target;
  shrunk.levels.resize(size_t{target.width} * target.height);
  std::vector<uint64_t> sums(target.width);
  for (uint32_t y = 0; y < target.height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (const Share& share : rows[y]) {
      const uint64_t* in = &across[size_t{share.source} * target.width];
      for (uint32_t x = 0; x < target.width; ++x) sums[x] += in[x] * share.weight;
    }
    for (uint32_t x = 0; x < target.width; ++x) {
      shrunk.levels[size_t{y} * target.width + x] =
          RoundedMean(sums[x], uint64_t{from.width} * from.height);
    }
  }
  return shrunk;
}
