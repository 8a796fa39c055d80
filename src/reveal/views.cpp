#include "reveal/views.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

// How high the relief stands when it is lit: its nearest level this share of the picture's
// longer side above its farthest, so that gentle slopes of a depth map still catch the light.
constexpr float reliefHeight = 0.1f;

// The light, from the upper left and in front of the picture (x to the right, y down, z towards
// the viewer), as a unit vector.
constexpr float lightX = -0.57735f;
constexpr float lightY = -0.57735f;
constexpr float lightZ = 0.57735f;

// What a slope turned away from the light still gets, and how much darker the farthest level is
// than the nearest on the same slope.
constexpr float ambient = 0.15f;
constexpr float farShade = 0.75f;

// The heights are smoothed over this many pixels each side before they are lit: a depth map's
// 256 levels are terraces, each edge of which would catch the light as a ridge.
constexpr int smoothing = 2;

// The eyes' positions of the rocking views, there and back.
constexpr double wigglePositions[wiggleFrames] = {-1.0, -1.0 / 3, 1.0 / 3, 1.0, 1.0 / 3, -1.0 / 3};

uint32_t DepthSample(const DecodedPicture& depth, size_t pixel) {
  if (depth.channels < 3) return depth.Sample(pixel, 0);
  return Luminance(depth.Sample(pixel, 0), depth.Sample(pixel, 1), depth.Sample(pixel, 2));
}

DecodedPicture GreyPictureOf(PictureSize size) {
  DecodedPicture picture;
  picture.size = size;
  picture.channels = 1;
  picture.samples.resize(size_t(size.width) * size.height);
  return picture;
}

// The height at (x, y), the coordinates held to the picture.
float HeightAt(const Relief& relief, int64_t x, int64_t y) {
  x = std::clamp<int64_t>(x, 0, relief.size.width - 1);
  y = std::clamp<int64_t>(y, 0, relief.size.height - 1);
  return relief.heights[size_t(y) * relief.size.width + size_t(x)];
}

// A box mean of `smoothing` pixels each side of every sample of `line`, `count` samples `step`
// apart, the ends held; `buffer` holds the line's samples meanwhile.
void SmoothLine(float* line, size_t count, size_t step, std::vector<float>& buffer) {
  buffer.resize(count);
  for (size_t i = 0; i < count; ++i) buffer[i] = line[i * step];
  const int64_t last = int64_t(count) - 1;
  for (int64_t i = 0; i <= last; ++i) {
    float sum = 0;
    for (int d = -smoothing; d <= smoothing; ++d)
      sum += buffer[std::clamp<int64_t>(i + d, 0, last)];
    line[i * step] = sum / (2 * smoothing + 1);
  }
}

// Box means along rows and then along columns, twice: close to a Gaussian, and a plain slope
// stays the slope it was.
Relief SmoothedRelief(const Relief& relief) {
  Relief smooth = relief;
  const size_t width = relief.size.width;
  const size_t height = relief.size.height;
  std::vector<float> buffer;
  for (int round = 0; round < 2; ++round) {
    for (size_t y = 0; y < height; ++y) SmoothLine(&smooth.heights[y * width], width, 1, buffer);
    for (size_t x = 0; x < width; ++x) SmoothLine(&smooth.heights[x], height, width, buffer);
  }
  return smooth;
}

// One row of a view: the source column each column shows. A nearer point hides a farther one
// landing on the same column; a column nothing lands on shows the farther of its two neighbours
// that something does, the background a nearer point has moved off.
void ViewRow(const float* heights, uint32_t width, double position, int disparity,
             std::vector<int64_t>& from) {
  std::fill(from.begin(), from.end(), -1);
  for (uint32_t x = 0; x < width; ++x) {
    const int64_t target = int64_t(x) + std::lround(-position * disparity * (heights[x] - 0.5) / 2);
    if (target < 0 || target >= int64_t(width)) continue;
    int64_t& shown = from[size_t(target)];
    if (shown < 0 || heights[x] > heights[shown]) shown = x;
  }
  for (int64_t x = 0; x < int64_t(width);) {
    if (from[x] >= 0) {
      ++x;
      continue;
    }
    int64_t end = x;
    while (end < int64_t(width) && from[end] < 0) ++end;
    const int64_t left = x > 0 ? from[x - 1] : -1;
    const int64_t right = end < int64_t(width) ? from[end] : -1;
    if (left < 0 && right < 0) {
      // Nothing lands in a row narrower than the views move: it stays as it is.
      std::iota(from.begin(), from.end(), 0);
      return;
    }
    int64_t fill = left < 0 ? right : left;
    if (left >= 0 && right >= 0 && heights[right] < heights[left]) fill = right;
    std::fill(from.begin() + x, from.begin() + end, fill);
    x = end;
  }
}

}  // namespace

Relief ReliefOf(const DecodedPicture& depth) {
  Relief relief;
  relief.size = depth.size;
  const size_t pixels = size_t(depth.size.width) * depth.size.height;
  relief.heights.resize(pixels);
  uint32_t lowest = UINT32_MAX;
  uint32_t highest = 0;
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t level = DepthSample(depth, i);
    lowest = std::min(lowest, level);
    highest = std::max(highest, level);
  }
  if (highest <= lowest) {
    std::fill(relief.heights.begin(), relief.heights.end(), 0.5f);
    return relief;
  }
  const float span = float(highest - lowest);
  for (size_t i = 0; i < pixels; ++i)
    relief.heights[i] = float(DepthSample(depth, i) - lowest) / span;
  return relief;
}

int ViewDisparity(PictureSize size) {
  return int(std::clamp<long>(std::lround(size.width / 30.0), 4, 40));
}

DecodedPicture ShadedRelief(const Relief& sharp) {
  const Relief relief = SmoothedRelief(sharp);
  DecodedPicture shaded = GreyPictureOf(relief.size);
  const float scale = reliefHeight * float(std::max(relief.size.width, relief.size.height));
  for (uint32_t y = 0; y < relief.size.height; ++y) {
    for (uint32_t x = 0; x < relief.size.width; ++x) {
      const float slopeX = (HeightAt(relief, x + 1, y) - HeightAt(relief, int64_t(x) - 1, y)) / 2;
      const float slopeY = (HeightAt(relief, x, y + 1) - HeightAt(relief, x, int64_t(y) - 1)) / 2;
      // The surface's normal is (-dz/dx, -dz/dy, 1), made a unit vector.
      const float normalX = -slopeX * scale;
      const float normalY = -slopeY * scale;
      const float length = std::sqrt(normalX * normalX + normalY * normalY + 1);
      const float lit = std::max(0.0f, (normalX * lightX + normalY * lightY + lightZ) / length);
      const float height = HeightAt(sharp, x, y);
      const float brightness =
          (ambient + (1 - ambient) * lit) * (farShade + (1 - farShade) * height);
      shaded.samples[size_t(y) * relief.size.width + x] =
          uint8_t(std::lround(std::clamp(brightness, 0.0f, 1.0f) * 255));
    }
  }
  return shaded;
}

DecodedPicture ReliefView(const Relief& relief, const DecodedPicture& shaded, double position,
                          int disparity) {
  const uint32_t width = relief.size.width;
  DecodedPicture view = GreyPictureOf(relief.size);
  std::vector<int64_t> from(width);
  for (uint32_t y = 0; y < relief.size.height; ++y) {
    const size_t row = size_t(y) * width;
    ViewRow(&relief.heights[row], width, position, disparity, from);
    for (uint32_t x = 0; x < width; ++x) view.samples[row + x] = shaded.samples[row + from[x]];
  }
  return view;
}

DecodedPicture Anaglyph(const Relief& relief) {
  const DecodedPicture shaded = ShadedRelief(relief);
  const int disparity = ViewDisparity(relief.size);
  const DecodedPicture left = ReliefView(relief, shaded, -1, disparity);
  const DecodedPicture right = ReliefView(relief, shaded, 1, disparity);
  DecodedPicture anaglyph;
  anaglyph.size = relief.size;
  anaglyph.channels = 3;
  anaglyph.samples.resize(left.samples.size() * 3);
  for (size_t i = 0; i < left.samples.size(); ++i) {
    anaglyph.samples[i * 3] = left.samples[i];
    anaglyph.samples[i * 3 + 1] = right.samples[i];
    anaglyph.samples[i * 3 + 2] = right.samples[i];
  }
  return anaglyph;
}

DecodedPicture SideBySide(const Relief& relief) {
  const DecodedPicture shaded = ShadedRelief(relief);
  const int disparity = ViewDisparity(relief.size);
  const DecodedPicture left = ReliefView(relief, shaded, -1, disparity);
  const DecodedPicture right = ReliefView(relief, shaded, 1, disparity);
  const uint32_t width = relief.size.width;
  DecodedPicture both = GreyPictureOf({width * 2 + sideBySideGap, relief.size.height});
  for (uint32_t y = 0; y < relief.size.height; ++y) {
    const auto rightRow = right.samples.begin() + size_t(y) * width;
    const auto leftRow = left.samples.begin() + size_t(y) * width;
    const auto out = both.samples.begin() + size_t(y) * both.size.width;
    std::copy(rightRow, rightRow + width, out);
    std::copy(leftRow, leftRow + width, out + width + sideBySideGap);
  }
  return both;
}

DecodedPicture WiggleFrame(const Relief& relief, const DecodedPicture& shaded, size_t frame) {
  return ReliefView(relief, shaded, wigglePositions[frame % wiggleFrames],
                    ViewDisparity(relief.size));
}
