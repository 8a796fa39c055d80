#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "image/picture.h"

// A point of a triangle on the picture: x to the right and y down in pixels (pixel (i, j) covers
// i..i+1 and j..j+1, its centre at i + 0.5, j + 0.5), and a depth value that varies linearly
// across the picture, larger nearer.
struct ScreenPoint {
  double x = 0;
  double y = 0;
  double depth = 0;
};

// The sub-pixel steps of a pixel the corners are snapped to: the coverage of a pixel is decided
// in exact integer arithmetic on this grid, so that two triangles that share an edge never both
// take a pixel on it and never both leave it.
inline constexpr int subPixelSteps = 256;

namespace raster {

struct GridPoint {
  int64_t x;
  int64_t y;
};

// Beyond this the products of the edge functions could leave 64 bits; a fitted model never comes
// near it.
constexpr double gridLimit = double(int64_t(1) << 20) * subPixelSteps;

inline GridPoint Snap(const ScreenPoint& point) {
  double x = std::clamp(point.x * subPixelSteps, -gridLimit, gridLimit);
  double y = std::clamp(point.y * subPixelSteps, -gridLimit, gridLimit);
  return {std::llround(x), std::llround(y)};
}

// Twice the signed area of a, b, p on the grid: positive when p lies to the inside of the edge
// a -> b of a triangle whose corners run clockwise on the picture (y down).
inline int64_t Edge(GridPoint a, GridPoint b, GridPoint p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// A point exactly on an edge belongs to the triangle when the edge is a top edge (horizontal,
// the inside below it) or a left edge (the inside to its right): 0 then, else -1, added to the
// edge function before the test for >= 0.
inline int64_t FillBias(GridPoint a, GridPoint b) {
  int64_t dx = b.x - a.x;
  int64_t dy = b.y - a.y;
  bool topLeft = dy < 0 || (dy == 0 && dx > 0);
  return topLeft ? 0 : -1;
}

// The pixel rows or columns whose centres (i + 1/2 on the grid's scale) can lie within low..high.
inline std::pair<int64_t, int64_t> CentreSpan(int64_t low, int64_t high, uint32_t count) {
  int64_t half = subPixelSteps / 2;
  int64_t first = low - half <= 0 ? 0 : (low - half + subPixelSteps - 1) / subPixelSteps;
  int64_t last = high - half < 0 ? -1 : (high - half) / subPixelSteps;
  return {first, std::min<int64_t>(last, int64_t(count) - 1)};
}

}  // namespace raster

// Calls plot(x, y, depth) for every pixel whose centre lies inside the triangle (of either
// winding), or on an edge that is a top or a left edge (the top-left rule), with the triangle's
// depth at that centre. A triangle of no area on the sub-pixel grid plots nothing. Corners may lie
// off the picture, within 2^20 pixels of it.
template <typename Plot>
void RasteriseTriangle(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c,
                       PictureSize size, Plot&& plot) {
  using namespace raster;
  GridPoint p0 = Snap(a);
  GridPoint p1 = Snap(b);
  GridPoint p2 = Snap(c);
  double d0 = a.depth;
  double d1 = b.depth;
  double d2 = c.depth;
  int64_t area = Edge(p0, p1, p2);
  if (area == 0) return;
  if (area < 0) {
    std::swap(p1, p2);
    std::swap(d1, d2);
    area = -area;
  }
  auto [x0, x1] =
      CentreSpan(std::min({p0.x, p1.x, p2.x}), std::max({p0.x, p1.x, p2.x}), size.width);
  auto [y0, y1] =
      CentreSpan(std::min({p0.y, p1.y, p2.y}), std::max({p0.y, p1.y, p2.y}), size.height);
  if (x0 > x1 || y0 > y1) return;

  // The edge functions at the first centre, and their steps from one pixel to the next.
  int64_t half = subPixelSteps / 2;
  GridPoint start{x0 * subPixelSteps + half, y0 * subPixelSteps + half};
  int64_t bias0 = FillBias(p1, p2), bias1 = FillBias(p2, p0), bias2 = FillBias(p0, p1);
  int64_t w0Row = Edge(p1, p2, start) + bias0;
  int64_t w1Row = Edge(p2, p0, start) + bias1;
  int64_t w2Row = Edge(p0, p1, start) + bias2;
  int64_t w0StepX = -(p2.y - p1.y) * subPixelSteps, w0StepY = (p2.x - p1.x) * subPixelSteps;
  int64_t w1StepX = -(p0.y - p2.y) * subPixelSteps, w1StepY = (p0.x - p2.x) * subPixelSteps;
  int64_t w2StepX = -(p1.y - p0.y) * subPixelSteps, w2StepY = (p1.x - p0.x) * subPixelSteps;

  // The depth is the plane through the three corners, as the snapped corners place them: the
  // barycentric weights of a centre are its edge functions over the area.
  double inverseArea = 1.0 / double(area);
  for (int64_t y = y0; y <= y1; ++y) {
    int64_t w0 = w0Row, w1 = w1Row, w2 = w2Row;
    for (int64_t x = x0; x <= x1; ++x) {
      if ((w0 | w1 | w2) >= 0) {
        // The bias is taken out again: it decides ties, not the depth.
        double e0 = double(w0 - bias0), e1 = double(w1 - bias1), e2 = double(w2 - bias2);
        plot(uint32_t(x), uint32_t(y), (e0 * d0 + e1 * d1 + e2 * d2) * inverseArea);
      }
      w0 += w0StepX;
      w1 += w1StepX;
      w2 += w2StepX;
    }
    w0Row += w0StepY;
    w1Row += w1StepY;
    w2Row += w2StepY;
  }
}

// The nearest depth of the triangles drawn, per pixel.
class DepthBuffer {
 public:
  static constexpr float empty = -std::numeric_limits<float>::infinity();

  explicit DepthBuffer(PictureSize size);

  // Every pixel RasteriseTriangle plots takes the triangle's depth where that is nearer than what
  // it holds.
  void Draw(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c) {
    RasteriseTriangle(a, b, c, size_, [this](uint32_t x, uint32_t y, double depth) {
      float& held = depths_[size_t(y) * size_.width + x];
      held = std::max(held, float(depth));
    });
  }

  PictureSize size() const { return size_; }
  // The depth of pixel (x, y), `empty` where no triangle covers it.
  float At(uint32_t x, uint32_t y) const { return depths_[size_t(y) * size_.width + x]; }
  const std::vector<float>& depths() const { return depths_; }

 private:
  PictureSize size_;
  std::vector<float> depths_;
};
