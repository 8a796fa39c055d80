// The texture's palette inside the page: libimagequant has no WebAssembly build here. A texture
// of at most `colours` colours keeps them exactly, in the native order (exact_palette.h); any
// other is reduced by median cut, which splits the colour box of the widest spread at its pixels'
// median until there are enough boxes, each then giving the mean of its pixels.
#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "host/web/exact_palette.h"
#include "image/image_error.h"
#include "image/quantise.h"

namespace {

// One distinct colour and how many pixels have it. The cut works on these instead of on pixels, so
// its cost grows with the number of colours, not with the picture's size.
struct Colour {
  uint32_t rgb;  // 0xRRGGBB
  uint32_t count;
};

// Axis 0 is red, 1 green and 2 blue, by shifts of 16, 8 and 0: axis 1 of 0x102030 gives 0x20.
int Component(uint32_t rgb, int axis) {
  return static_cast<int>(rgb >> (16 - 8 * axis) & 0xFF);
}

// The distinct colours in the order they first appear, with their pixel counts.
std::vector<Colour> CountColours(const RgbaPicture& source) {
  // Maps a colour to its place in `colours`. The result is built in the vector, so its order does
  // not depend on the hash table's.
  std::unordered_map<uint32_t, size_t> index;
  std::vector<Colour> colours;
  for (size_t i = 0; i < source.rgba.size(); i += 4) {
    uint32_t rgb =
        uint32_t{source.rgba[i]} << 16 | uint32_t{source.rgba[i + 1]} << 8 | source.rgba[i + 2];
    auto [at, added] = index.try_emplace(rgb, colours.size());
    if (added) colours.push_back({rgb, 0});
    ++colours[at->second].count;
  }
  return colours;
}

// A group of colours that becomes one palette entry. It must hold at least one colour, since
// MakeBox dereferences the extremes and MeanColour divides by the pixel count.
struct Box {
  std::vector<Colour> colours;
  int axis = 0;    // the component of the widest spread
  int spread = 0;  // its range
};

Box MakeBox(std::vector<Colour> colours) {
  Box box{std::move(colours)};
  for (int axis = 0; axis < 3; ++axis) {
    auto [low, high] = std::minmax_element(box.colours.begin(), box.colours.end(),
                                           [axis](const Colour& a, const Colour& b) {
                                             return Component(a.rgb, axis) < Component(b.rgb, axis);
                                           });
    int spread = Component(high->rgb, axis) - Component(low->rgb, axis);
    // Only a strictly wider spread replaces the axis, so ties go to red, then green. A box of one
    // colour keeps spread 0, which tells MedianCut that it cannot be split.
    if (spread <= box.spread) continue;
    box.axis = axis;
    box.spread = spread;
  }
  return box;
}

// Splits the box at the colour where half of its pixels lie on either side.
std::pair<Box, Box> SplitBox(Box box) {
  std::sort(box.colours.begin(), box.colours.end(), [&box](const Colour& a, const Colour& b) {
    return Component(a.rgb, box.axis) < Component(b.rgb, box.axis);
  });
  uint64_t total = 0;
  for (const Colour& colour : box.colours) total += colour.count;
  uint64_t below = 0;
  // The cut stays between 1 and size - 1, so neither half is empty; this needs a box of at least
  // two colours, which a spread above 0 ensures. Counts 5, 1, 1 stop at cut 1 (10 >= 7); counts 1,
  // 1, 5 run to cut 2.
  size_t cut = 1;
  for (; cut < box.colours.size() - 1; ++cut) {
    below += box.colours[cut - 1].count;
    if (below * 2 >= total) break;
  }
  std::vector<Colour> upper(box.colours.begin() + static_cast<long>(cut), box.colours.end());
  box.colours.resize(cut);
  return {MakeBox(std::move(box.colours)), MakeBox(std::move(upper))};
}

uint32_t MeanColour(const Box& box) {
  std::array<uint64_t, 3> sums{};
  uint64_t total = 0;
  for (const Colour& colour : box.colours) {
    for (int axis = 0; axis < 3; ++axis)
      sums[axis] += uint64_t{colour.count} * Component(colour.rgb, axis);
    total += colour.count;
  }
  uint32_t rgb = 0;
  // Adding half the total rounds to nearest: one pixel each of 10 and 11 gives (21 + 1) / 2 = 11.
  // Red is shifted in first and ends in the top byte.
  for (int axis = 0; axis < 3; ++axis)
    rgb = rgb << 8 | static_cast<uint32_t>((sums[axis] + total / 2) / total);
  return rgb;
}

std::vector<uint32_t> MedianCut(std::vector<Colour> colours, int count) {
  std::vector<Box> boxes;
  boxes.push_back(MakeBox(std::move(colours)));
  while (static_cast<int>(boxes.size()) < count) {
    auto widest = std::max_element(boxes.begin(), boxes.end(),
                                   [](const Box& a, const Box& b) { return a.spread < b.spread; });
    // The widest box has one colour, so all of them do: the palette may come out shorter than
    // `count`.
    if (widest->spread == 0) break;
    // The lower half goes back into the widest box's slot before the push_back, which may
    // reallocate `boxes` and invalidate `widest`.
    auto [lower, upper] = SplitBox(std::move(*widest));
    *widest = std::move(lower);
    boxes.push_back(std::move(upper));
  }
  std::vector<uint32_t> palette;
  for (const Box& box : boxes) palette.push_back(MeanColour(box));
  return palette;
}

// Squared distance in RGB, at most 3 * 255 * 255 = 195075, so an int holds it. On a tie the lower
// index wins.
int Nearest(const std::vector<uint32_t>& palette, int red, int green, int blue) {
  int best = 0;
  int bestDistance = INT32_MAX;
  for (size_t i = 0; i < palette.size(); ++i) {
    int dr = Component(palette[i], 0) - red;
    int dg = Component(palette[i], 1) - green;
    int db = Component(palette[i], 2) - blue;
    int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best;
}

void Remap(const RgbaPicture& source, const std::vector<uint32_t>& palette, IndexedPicture& out) {
  // Without dithering a colour's index depends on the colour alone, so the palette is searched
  // once for each distinct colour.
  std::unordered_map<uint32_t, uint8_t> cache;
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const uint8_t* p = &source.rgba[i * 4];
    uint32_t rgb = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    auto [at, added] = cache.try_emplace(rgb, 0);
    if (added) at->second = static_cast<uint8_t>(Nearest(palette, p[0], p[1], p[2]));
    out.pixels[i] = at->second;
  }
}

// Floyd-Steinberg: each pixel's error goes 7/16 right, 3/16 below left, 5/16 below, 1/16 below
// right.
void RemapDithered(const RgbaPicture& source, const std::vector<uint32_t>& palette,
                   IndexedPicture& out) {
  const int width = static_cast<int>(source.size.width);
  const int height = static_cast<int>(source.size.height);
  // Two rows of errors in sixteenths, swapped by the parity of y. Each has a spare cell at both
  // ends, so that x - 1 and x + 1 need no edge test.
  std::vector<std::array<int, 3>> error(static_cast<size_t>(width + 2) * 2);
  for (int y = 0; y < height; ++y) {
    std::array<int, 3>* current = &error[static_cast<size_t>(y % 2) * (width + 2) + 1];
    std::array<int, 3>* next = &error[static_cast<size_t>((y + 1) % 2) * (width + 2) + 1];
    // The row below still holds the errors of the row before this one and must be zeroed before
    // new ones are added.
    std::fill(next - 1, next + width + 1, std::array<int, 3>{});
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &source.rgba[(static_cast<size_t>(y) * width + x) * 4];
      std::array<int, 3> wanted;
      for (int c = 0; c < 3; ++c) wanted[c] = std::clamp(p[c] + current[x][c] / 16, 0, 255);
      int index = Nearest(palette, wanted[0], wanted[1], wanted[2]);
      out.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(index);
      for (int c = 0; c < 3; ++c) {
        // The error is taken from the clamped value, so what clamping cut off is not passed on. An
        // error of 10 adds 70 to the right-hand cell, which the next pixel reads as 70 / 16 = 4.
        int e = wanted[c] - Component(palette[index], c);
        current[x + 1][c] += e * 7;
        next[x - 1][c] += e * 3;
        next[x][c] += e * 5;
        next[x + 1][c] += e;
      }
    }
  }
}

}  // namespace

IndexedPicture QuantiseTexture(const RgbaPicture& source, int colours, bool dither) {
  if (colours < 2 || colours > 256) throw ImageError{"the number of colours must be 2 to 256"};
  // A picture with few enough colours returns here, whatever `dither` says.
  if (std::optional<IndexedPicture> exact = ExactTexture(source, colours)) return *std::move(exact);
  const std::vector<uint32_t> palette = MedianCut(CountColours(source), colours);
  IndexedPicture texture;
  texture.size = source.size;
  // Both remappers write into `pixels` by index, so it needs its full size first.
  texture.pixels.resize(size_t{source.size.width} * source.size.height);
  if (dither) {
    RemapDithered(source, palette, texture);
  } else {
    Remap(source, palette, texture);
  }
  for (size_t i = 0; i < palette.size(); ++i) {
    for (int axis = 0; axis < 3; ++axis) {
      texture.palette[i * 3 + axis] = static_cast<uint8_t>(Component(palette[i], axis));
    }
  }
  return texture;
}
