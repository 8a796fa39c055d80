/*
 * Changes the size of 8-bit pictures: a depth map is scaled both ways, a picture is widened by
 * repeating columns, and a drawn one is narrowed by averaging columns into three-channel colour.
 * Scaling works out the weights for both directions, then makes rows across and blends them down.
 * Scaling and averaging split their rows with ForEachRowBand; the bands share only data they read,
 * and each writes its own output rows.
 */
#include "print/print_pictures.h"

#include <algorithm>
#include <array>
#include <vector>

#include "image/row_bands.h"
#include "pc/video.h"

namespace {

// The weights of the source samples that make each of `to` samples from `from`: sample i is
// made of weights[start[i]] .. weights[start[i + 1] - 1], for the source samples from first[i].
struct Taps {
  std::vector<uint32_t> first;
  std::vector<uint32_t> start;
  std::vector<double> weights;

  // Relies on the closing entry MakeTaps adds to start, which ends the last sample.
  uint32_t Count(uint32_t i) const { return start[i + 1] - start[i]; }
  const double* Weights(uint32_t i) const { return &weights[start[i]]; }
  uint32_t Longest() const {
    // Starts at 1 so that RowsAcross never divides by 0 slots, even for an empty target.
    uint32_t longest = 1;
    for (uint32_t i = 0; i + 1 < start.size(); ++i) longest = std::max(longest, Count(i));
    return longest;
  }
};

// Enlarging blends the two nearest source samples; shrinking averages samples by how much of each
// is covered. A sample's weights add up to 1, bar rounding, so a flat area keeps its level. `from`
// must be at least 1.
Taps MakeTaps(uint32_t from, uint32_t to) {
  Taps taps;
  const double scale = double(from) / to;
  for (uint32_t i = 0; i < to; ++i) {
    taps.start.push_back(static_cast<uint32_t>(taps.weights.size()));
    if (to >= from) {
      // From 2 to 4 samples, i = 1 gives centre 0.25 and weights 0.75 and 0.25. The clamp moves i
      // = 3 from 1.25 to 1, the last sample, where part is 0 and no right neighbour is needed.
      double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(from - 1));
      uint32_t left = static_cast<uint32_t>(centre);
      double part = centre - left;
      taps.first.push_back(left);
      taps.weights.push_back(1 - part);
      if (left + 1 < from) taps.weights.push_back(part);
      continue;
    }
    // From 3 to 2 samples, i = 0 covers 0 to 1.5: all of sample 0 and half of sample 1, so the
    // weights are 2/3 and 1/3.
    double start = i * scale;
    double end = start + scale;
    uint32_t first = static_cast<uint32_t>(start);
    taps.first.push_back(first);
    for (uint32_t s = first; s < from && s < end; ++s) {
      double covered = std::min<double>(s + 1, end) - std::max<double>(s, start);
      taps.weights.push_back(covered / scale);
    }
  }
  taps.start.push_back(static_cast<uint32_t>(taps.weights.size()));
  return taps;
}

// The depth map's rows resampled across, made as the rows down ask for them. The rows one band
// asks for only move forward, and no more than the longest tap at once, so a band keeps that
// many.
class RowsAcross {
 public:
  RowsAcross(const IndexedPicture& depth, const Taps& columns, uint32_t width)
      : depth_(depth),
        columns_(columns),
        width_(width),
        slots_(columns.Longest()),
        held_(slots_, UINT32_MAX),
        rows_(size_t{slots_} * width) {}

  const double* Row(uint32_t source) {
    const uint32_t slot = source % slots_;
    double* row = &rows_[size_t{slot} * width_];
    // A slot keeps the last row computed for it, so a returned pointer holds good only until
    // another row falls on the same slot; with 2 slots, rows 4 and 6 share slot 0.
    if (held_[slot] == source) return row;
    const uint8_t* in = &depth_.pixels[size_t{source} * depth_.size.width];
    for (uint32_t x = 0; x < width_; ++x) {
      const double* weights = columns_.Weights(x);
      const uint8_t* samples = in + columns_.first[x];
      double sum = 0;
      for (uint32_t k = 0; k < columns_.Count(x); ++k) sum += weights[k] * samples[k];
      row[x] = sum;
    }
    held_[slot] = source;
    return row;
  }

 private:
  const IndexedPicture& depth_;
  const Taps& columns_;
  uint32_t width_;
  uint32_t slots_;
  std::vector<uint32_t> held_;
  std::vector<double> rows_;
};

// A level of 0 or more rounded to the nearest whole, halves up, at most 255.
uint8_t RoundedLevel(double level) {
  uint32_t whole = static_cast<uint32_t>(level);
  whole += level - whole >= 0.5;
  return static_cast<uint8_t>(std::min<uint32_t>(whole, 255));
}

}  // namespace

IndexedPicture ResizeDepth(const IndexedPicture& depth, PictureSize target, unsigned threads) {
  const PictureSize from = depth.size;
  const Taps columns = MakeTaps(from.width, target.width);
  const Taps rows = MakeTaps(from.height, target.height);
  IndexedPicture resized;
  resized.size = target;
  resized.palette = GreyRamp();
  resized.pixels.resize(size_t{target.width} * target.height);
  ForEachRowBand(
      target.height,
      [&](uint32_t first, uint32_t end) {
        // Each band has its own, because Row writes into the object's buffers.
        RowsAcross across(depth, columns, target.width);
        std::vector<double> sums(target.width);
        for (uint32_t y = first; y < end; ++y) {
          std::fill(sums.begin(), sums.end(), 0.0);
          for (uint32_t k = 0; k < rows.Count(y); ++k) {
            const double weight = rows.Weights(y)[k];
            const double* row = across.Row(rows.first[y] + k);
            for (uint32_t x = 0; x < target.width; ++x) sums[x] += weight * row[x];
          }
          uint8_t* out = &resized.pixels[size_t{y} * target.width];
          // Rounded only here, after both directions, so that rounding to whole levels happens
          // once.
          for (uint32_t x = 0; x < target.width; ++x) out[x] = RoundedLevel(sums[x]);
        }
      },
      threads);
  return resized;
}

IndexedPicture RepeatColumns(const IndexedPicture& picture, uint32_t times) {
  IndexedPicture repeated;
  repeated.size = {picture.size.width * times, picture.size.height};
  repeated.palette = picture.palette;
  repeated.pixels.reserve(size_t{repeated.size.width} * repeated.size.height);
  // Pixels lie row by row, so repeating each in place keeps the rows whole: 7 9 with times = 3
  // becomes 7 7 7 9 9 9.
  for (uint8_t pixel : picture.pixels) repeated.pixels.insert(repeated.pixels.end(), times, pixel);
  return repeated;
}

DecodedPicture AverageColumns(const IndexedPicture& drawn, uint32_t n, unsigned threads) {
  DecodedPicture picture;
  // Columns left over are dropped: 10 columns with n = 4 make 2. n must not be 0.
  picture.size = {drawn.size.width / n, drawn.size.height};
  picture.channels = 3;
  picture.samples.resize(size_t{picture.size.width} * picture.size.height * 3);
  // Each colour's three components side by side in one word, 21 bits apart, so that the sums of
  // up to 16 x 255 add as one; and the rounded mean of every sum.
  constexpr int componentBits = 21;
  std::array<uint64_t, 256> colours;
  for (size_t i = 0; i < colours.size(); ++i) {
    colours[i] = 0;
    for (int c = 0; c < 3; ++c) {
      colours[i] |= uint64_t{DacComponentTo8Bits(drawn.palette[i * 3 + c] >> 2)}
                    << (componentBits * c);
    }
  }
  // Holds an entry for each sum from 0 to 255 x n. Adding n / 2 rounds to the nearest: with n = 4,
  // a sum of 10 gives 12 / 4 = 3.
  std::vector<uint8_t> means(255 * n + 1);
  for (uint32_t sum = 0; sum < means.size(); ++sum) {
    means[sum] = static_cast<uint8_t>((sum + n / 2) / n);
  }
  ForEachRowBand(
      picture.size.height,
      [&](uint32_t first, uint32_t end) {
        constexpr uint64_t mask = (uint64_t{1} << componentBits) - 1;
        for (uint32_t y = first; y < end; ++y) {
          const uint8_t* row = drawn.pixels.data() + size_t{y} * drawn.size.width;
          uint8_t* out = picture.samples.data() + size_t{y} * picture.size.width * 3;
          for (uint32_t x = 0; x < picture.size.width; ++x, row += n) {
            uint64_t sum = 0;
            for (uint32_t i = 0; i < n; ++i) sum += colours[row[i]];
            // Component 0 lies in the lowest bits, so the samples come out in the palette's order.
            for (int c = 0; c < 3; ++c) *out++ = means[(sum >> (componentBits * c)) & mask];
          }
        }
      },
      threads);
  return picture;
}
