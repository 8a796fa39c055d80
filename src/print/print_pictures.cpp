#include "print/print_pictures.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The weights of the source samples that make each of `to` samples from `from`.
struct Tap {
  uint32_t first;
  std::vector<double> weights;
};

std::vector<Tap> Taps(uint32_t from, uint32_t to) {
  std::vector<Tap> taps(to);
  const double scale = double(from) / to;
  for (uint32_t i = 0; i < to; ++i) {
    if (to >= from) {
      double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(from - 1));
      uint32_t left = static_cast<uint32_t>(centre);
      double part = centre - left;
      taps[i] = {left, {1 - part, part}};
      if (left + 1 >= from) taps[i].weights.pop_back();
      continue;
    }
    double start = i * scale;
    double end = start + scale;
    uint32_t first = static_cast<uint32_t>(start);
    taps[i].first = first;
    for (uint32_t s = first; s < from && s < end; ++s) {
      double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
      taps[i].weights.push_back(covered / scale);
    }
  }
  return taps;
}

double Apply(const Tap& tap, const std::vector<double>& line, size_t at, size_t stride) {
  double sum = 0;
  for (size_t k = 0; k < tap.weights.size(); ++k) {
    sum += tap.weights[k] * line[at + (tap.first + k) * stride];
  }
  return sum;
}

}  // namespace

IndexedPicture ResizeDepth(const IndexedPicture& depth, PictureSize target) {
  const PictureSize from = depth.size;
  std::vector<double> source(depth.pixels.begin(), depth.pixels.end());
  std::vector<double> across(size_t{target.width} * from.height);
  std::vector<Tap> columns = Taps(from.width, target.width);
  for (uint32_t y = 0; y < from.height; ++y) {
    for (uint32_t x = 0; x < target.width; ++x) {
      across[size_t{y} * target.width + x] = Apply(columns[x], source, size_t{y} * from.width, 1);
    }
  }
  IndexedPicture resized;
  resized.size = target;
  resized.palette = GreyRamp();
  resized.pixels.resize(size_t{target.width} * target.height);
  std::vector<Tap> rows = Taps(from.height, target.height);
  for (uint32_t y = 0; y < target.height; ++y) {
    for (uint32_t x = 0; x < target.width; ++x) {
      double level = Apply(rows[y], across, x, target.width);
      resized.pixels[size_t{y} * target.width + x] =
          static_cast<uint8_t>(std::clamp(std::lround(level), 0L, 255L));
    }
  }
  return resized;
}

IndexedPicture RepeatColumns(const IndexedPicture& picture, uint32_t times) {
  IndexedPicture repeated;
  repeated.size = {picture.size.width * times, picture.size.height};
  repeated.palette = picture.palette;
  repeated.pixels.reserve(size_t{repeated.size.width} * repeated.size.height);
  for (uint8_t pixel : picture.pixels) repeated.pixels.insert(repeated.pixels.end(), times, pixel);
  return repeated;
}
