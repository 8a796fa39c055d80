#include "text/ink_relief.h"

#include <algorithm>
#include <cmath>

namespace {

// Far beyond any distance in a picture, and finite, so that the envelope below needs no case for
// a row without ink.
constexpr double farAway = 1e20;

// Squared distances along one row or column to the nearest inked sample, from `f` (0 on ink,
// farAway elsewhere; or the distances along the other axis): the lower envelope of parabolas of
// Felzenszwalb and Huttenlocher, in place, `n` samples `stride` apart.
void DistanceAlong(float* samples, size_t n, size_t stride, std::vector<double>& f,
                   std::vector<size_t>& v, std::vector<double>& z) {
  for (size_t q = 0; q < n; ++q) f[q] = samples[q * stride];
  auto meet = [&](size_t q, size_t p) {
    return ((f[q] + double(q * q)) - (f[p] + double(p * p))) / (2.0 * double(q - p));
  };
  size_t k = 0;
  v[0] = 0;
  z[0] = -HUGE_VAL;
  z[1] = HUGE_VAL;
  for (size_t q = 1; q < n; ++q) {
    double s = meet(q, v[k]);
    while (s <= z[k]) s = meet(q, v[--k]);
    v[++k] = q;
    z[k] = s;
    z[k + 1] = HUGE_VAL;
  }
  k = 0;
  for (size_t q = 0; q < n; ++q) {
    while (z[k + 1] < double(q)) ++k;
    double offset = double(q) - double(v[k]);
    samples[q * stride] = float(std::min(farAway, offset * offset + f[v[k]]));
  }
}

// Each pixel's squared Euclidean distance to the nearest pixel at least half inked.
std::vector<float> InkDistances(const std::vector<uint8_t>& ink, PictureSize size) {
  std::vector<float> distance(ink.size());
  for (size_t i = 0; i < ink.size(); ++i) distance[i] = ink[i] >= 128 ? 0.0f : float(farAway);
  size_t longest = std::max(size.width, size.height);
  std::vector<double> f(longest), z(longest + 1);
  std::vector<size_t> v(longest);
  for (size_t x = 0; x < size.width; ++x) {
    DistanceAlong(&distance[x], size.height, size.width, f, v, z);
  }
  for (size_t y = 0; y < size.height; ++y) {
    DistanceAlong(&distance[y * size.width], size.width, 1, f, v, z);
  }
  return distance;
}

}  // namespace

uint32_t TextMargin(PictureSize size, uint32_t bevel) {
  return bevel + std::max<uint32_t>(2, std::min(size.width, size.height) / 20);
}

DecodedPicture RaiseInk(const std::vector<uint8_t>& ink, PictureSize size, uint32_t bevel,
                        uint8_t letterLevel) {
  std::vector<float> distance = InkDistances(ink, size);
  DecodedPicture picture{size, 1, false, std::vector<uint8_t>(ink.size()), {}};
  double slope = bevel + 1.0;
  for (size_t i = 0; i < ink.size(); ++i) {
    double rise = std::max(0.0, 1.0 - std::sqrt(double(distance[i])) / slope);
    picture.samples[i] =
        static_cast<uint8_t>(std::lround(backgroundLevel + rise * (letterLevel - backgroundLevel)));
  }
  return picture;
}
