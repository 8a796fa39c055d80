// The arithmetic below follows libimagequant 2's, step by step and in the same float precision,
// since a weight that comes out one unit apart may swap two palette entries.
#include "host/web/exact_palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

namespace {

// The quantiser's defaults: its internal gamma, the gamma it takes a picture to have, and the
// most histogram entries at its default speed.
constexpr float internalGamma = 0.5499f;
constexpr double pictureGamma = 0.45455;
constexpr unsigned maxHistogramEntries = (1u << 17) + (1u << 18) * 6;

// A picture whose three maps of a byte a pixel would take more than this has no importance map:
// every pixel weighs the same.
constexpr size_t maxMappedBytes = size_t{1} << 26;
constexpr unsigned unmappedWeight = 255;
constexpr unsigned blurRadius = 3;

using Map = std::vector<uint8_t>;

struct Grid {
  unsigned width;
  unsigned height;
};

// The 8-bit levels in the quantiser's gamma (every pixel is opaque: alpha plays no part).
using Curve = std::array<float, 256>;

Curve GammaCurve() {
  Curve curve;
  for (int i = 0; i < 256; ++i) {
    curve[i] = static_cast<float>(std::pow(i / 255.0, internalGamma / pictureGamma));
  }
  return curve;
}

// The largest second difference of a component across three pixels (RGBA bytes).
float Contrast(const Curve& curve, const uint8_t* before, const uint8_t* at, const uint8_t* after) {
  float most = 0;  // the alpha term, always 0 here, is where the quantiser starts its maximum
  for (int c = 0; c < 3; ++c) {
    most = std::max(most, std::fabs(curve[before[c]] + curve[after[c]] - curve[at[c]] * 2.f));
  }
  return most;
}

// How flat the picture is around each pixel, 80 (noisy) to 255 (flat), before smoothing.
Map Flatness(const RgbaPicture& source, Grid grid) {
  const Curve curve = GammaCurve();
  Map flatness(size_t{grid.width} * grid.height);
  auto pixel = [&](unsigned x, unsigned y) {
    return &source.rgba[(size_t{y} * grid.width + x) * 4];
  };
  for (unsigned y = 0; y < grid.height; ++y) {
    const unsigned above = y > 0 ? y - 1 : 0;
    const unsigned below = std::min(grid.height - 1, y + 1);
    for (unsigned x = 0; x < grid.width; ++x) {
      const unsigned left = x > 0 ? x - 1 : 0;
      const unsigned right = std::min(grid.width - 1, x + 1);
      const float horizontal = Contrast(curve, pixel(left, y), pixel(x, y), pixel(right, y));
      const float vertical = Contrast(curve, pixel(x, above), pixel(x, y), pixel(x, below));
      const float edge = std::max(horizontal, vertical);
      float z = edge - std::fabs(horizontal - vertical) * .5f;
      z = 1.f - std::max(z, std::min(horizontal, vertical));
      z *= z;
      z *= z;
      const unsigned level = 80 + static_cast<unsigned>(z * 176.f);
      flatness[size_t{y} * grid.width + x] = static_cast<uint8_t>(std::min(level, 255u));
    }
  }
  return flatness;
}

// Each pixel the largest (or smallest) of itself and its four neighbours, the edges repeated.
template <typename Pick>
Map Neighbourhood(const Map& source, Grid grid, Pick pick) {
  Map out(source.size());
  for (unsigned y = 0; y < grid.height; ++y) {
    const uint8_t* row = &source[size_t{y} * grid.width];
    const uint8_t* above = &source[size_t{y > 0 ? y - 1 : 0} * grid.width];
    const uint8_t* below = &source[size_t{std::min(grid.height - 1, y + 1)} * grid.width];
    for (unsigned x = 0; x < grid.width; ++x) {
      const uint8_t sides = pick(row[x > 0 ? x - 1 : 0], row[std::min(grid.width - 1, x + 1)]);
      out[size_t{y} * grid.width + x] = pick(row[x], pick(sides, pick(below[x], above[x])));
    }
  }
  return out;
}

Map Largest(const Map& source, Grid grid) {
  return Neighbourhood(source, grid, [](uint8_t a, uint8_t b) { return std::max(a, b); });
}

Map Smallest(const Map& source, Grid grid) {
  return Neighbourhood(source, grid, [](uint8_t a, uint8_t b) { return std::min(a, b); });
}

// A box blur along the rows over the 2 * radius pixels that end `radius` past each one, the row's
// ends repeated, written transposed: twice gives the blur both ways.
Map BlurRowsTransposed(const Map& source, Grid grid, unsigned radius) {
  Map out(source.size());
  for (unsigned y = 0; y < grid.height; ++y) {
    const uint8_t* row = &source[size_t{y} * grid.width];
    unsigned sum = row[0] * radius;
    for (unsigned x = 0; x < radius; ++x) sum += row[x];
    for (unsigned x = 0; x < grid.width; ++x) {
      sum -= row[x >= radius ? x - radius : 0];
      sum += row[std::min(grid.width - 1, x + radius)];
      out[size_t{x} * grid.height + y] = static_cast<uint8_t>(sum / (radius * 2));
    }
  }
  return out;
}

Map Blur(const Map& source, Grid grid) {
  if (grid.width < 2 * blurRadius + 1 || grid.height < 2 * blurRadius + 1) return source;
  const Map across = BlurRowsTransposed(source, grid, blurRadius);
  return BlurRowsTransposed(across, {grid.height, grid.width}, blurRadius);
}

// Each pixel's weight in the histogram: its flatness, widened over noisy areas, blurred and
// narrowed again, so that thin edges keep their weight; empty for a picture too small or too
// large for the map.
Map ImportanceMap(const RgbaPicture& source) {
  const Grid grid{source.size.width, source.size.height};
  if (grid.width < 4 || grid.height < 4 || 3 * size_t{grid.width} * grid.height > maxMappedBytes) {
    return {};
  }
  Map map = Flatness(source, grid);
  map = Blur(Largest(Largest(map, grid), grid), grid);
  return Smallest(Smallest(Smallest(Largest(map, grid), grid), grid), grid);
}

struct Entry {
  uint32_t colour;  // red in the low byte, then green, blue and alpha: the quantiser's key
  uint32_t weight;  // the sum of its pixels' weights, wrapping as the quantiser's does
  float popularity = 0;
};

size_t HashSize(size_t pixels) {
  const size_t estimated =
      std::min<size_t>(maxHistogramEntries, pixels / (pixels > 512 * 512 ? 6 : 5));
  if (estimated < 66000) return 6673;
  return estimated < 200000 ? 12011 : 24019;
}

uint32_t ColourKey(const uint8_t* p) {
  return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Whether the picture has at most `limit` distinct colours, found without weighing them.
bool FewColours(const RgbaPicture& source, size_t limit) {
  std::unordered_set<uint32_t> colours;
  for (size_t i = 0; i < source.rgba.size(); i += 4) {
    if (colours.insert(ColourKey(&source.rgba[i])).second && colours.size() > limit) return false;
  }
  return true;
}

// The distinct colours in the order of the quantiser's hash table: by bucket, and within a
// bucket as they first appear.
std::vector<Entry> Histogram(const RgbaPicture& source, const Map& importance) {
  const size_t pixels = source.rgba.size() / 4;
  std::vector<std::vector<Entry>> buckets(HashSize(pixels));
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t colour = ColourKey(&source.rgba[i * 4]);
    const uint32_t weight = importance.empty() ? unmappedWeight : importance[i];
    std::vector<Entry>& bucket = buckets[colour % buckets.size()];
    auto at = std::find_if(bucket.begin(), bucket.end(),
                           [colour](const Entry& e) { return e.colour == colour; });
    if (at != bucket.end()) {
      at->weight += weight;
      continue;
    }
    bucket.push_back({colour, weight});
  }
  std::vector<Entry> entries;
  // No colour weighs more than a tenth of the picture.
  const float most =
      0.1f * static_cast<float>(source.size.width) * static_cast<float>(source.size.height);
  for (std::vector<Entry>& bucket : buckets) {
    for (Entry& entry : bucket) {
      entry.popularity = std::min(static_cast<float>(entry.weight) / 128.f, most);
      entries.push_back(entry);
    }
  }
  return entries;
}

// The quantiser sorts with the C library's qsort, which on glibc is this merge sort: halves of
// n / 2 and the rest, the first half's entry taken only when it is strictly more popular, so
// that entries of equal weight come out in the order its comparison gives them.
void MergeSort(std::vector<Entry>& entries, size_t start, size_t count,
               std::vector<Entry>& merged) {
  if (count <= 1) return;
  const size_t first = count / 2;
  MergeSort(entries, start, first, merged);
  MergeSort(entries, start + first, count - first, merged);
  merged.clear();
  size_t a = start;
  size_t b = start + first;
  const size_t end = start + count;
  while (a < start + first && b < end) {
    merged.push_back(entries[a].popularity > entries[b].popularity ? entries[a++] : entries[b++]);
  }
  while (a < start + first) merged.push_back(entries[a++]);
  std::copy(merged.begin(), merged.end(), entries.begin() + static_cast<long>(start));
}

// The order of a palette that the quantiser kept exactly: most popular first, and then, for a
// palette of more than 16 colours, entries 1 to 3 traded with 7 to 9 (it finds that PNG files
// pack smaller so).
void SortLikeTheQuantiser(std::vector<Entry>& entries) {
  std::vector<Entry> merged;
  merged.reserve(entries.size());
  MergeSort(entries, 0, entries.size(), merged);
  if (entries.size() > 16) {
    for (size_t i = 1; i <= 3; ++i) std::swap(entries[i], entries[i + 6]);
  }
}

}  // namespace

std::optional<IndexedPicture> ExactTexture(const RgbaPicture& source, int colours) {
  if (source.rgba.empty() || !FewColours(source, static_cast<size_t>(std::max(colours, 0)))) {
    return std::nullopt;
  }
  std::vector<Entry> entries = Histogram(source, ImportanceMap(source));
  SortLikeTheQuantiser(entries);
  IndexedPicture texture;
  texture.size = source.size;
  std::vector<std::pair<uint32_t, uint8_t>> indices;
  for (size_t i = 0; i < entries.size(); ++i) {
    for (int c = 0; c < 3; ++c) {
      texture.palette[i * 3 + c] = static_cast<uint8_t>(entries[i].colour >> (8 * c));
    }
    indices.emplace_back(entries[i].colour, static_cast<uint8_t>(i));
  }
  std::sort(indices.begin(), indices.end());
  texture.pixels.resize(source.rgba.size() / 4);
  for (size_t i = 0; i < texture.pixels.size(); ++i) {
    const uint32_t colour = ColourKey(&source.rgba[i * 4]);
    texture.pixels[i] =
        std::lower_bound(indices.begin(), indices.end(), std::make_pair(colour, uint8_t{0}))
            ->second;
  }
  return texture;
}
