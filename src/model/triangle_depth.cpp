#include "model/triangle_depth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "image/fit.h"
#include "image/image_error.h"
#include "model/depth_buffer.h"

namespace {

using Point = ModelPoint;

[[noreturn]] void Refuse(const std::string& name, const std::string& why) {
  throw ImageError{name + ": " + why};
}

struct Box {
  Point low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::infinity()};
  Point high{-low.x, -low.y, -low.z};

  void Add(const Point& p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
};

bool HasArea(const Point& a, const Point& b, const Point& c) {
  Point u{b.x - a.x, b.y - a.y, b.z - a.z};
  Point v{c.x - a.x, c.y - a.y, c.z - a.z};
  return u.y * v.z - u.z * v.y != 0 || u.z * v.x - u.x * v.z != 0 || u.x * v.y - u.y * v.x != 0;
}

// Calls draw(a, b, c) for every triangle of some area.
template <typename Draw>
void ForEachWithArea(const ModelTriangles& triangles, Draw&& draw) {
  triangles.ForEach([&](const Point& a, const Point& b, const Point& c) {
    if (HasArea(a, b, c)) draw(a, b, c);
  });
}

// The view's coordinates of the model's bounds, after the checks that need every triangle.
Box ModelBounds(const ModelTriangles& triangles, const std::string& name) {
  Box box;
  uint64_t drawn = 0;
  bool finite = true;
  ForEachWithArea(triangles, [&](const Point& a, const Point& b, const Point& c) {
    for (const Point& p : {a, b, c}) {
      finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
      box.Add(p);
    }
    ++drawn;
  });
  if (!finite) Refuse(name, "the model has coordinates that are not finite numbers");
  if (drawn == 0) Refuse(name, "every triangle of the model is degenerate (has no area)");
  return box;
}

// From the view's coordinates to the picture's: the projection, then the fit of its bounds.
class Projection {
 public:
  Projection(const Box& box, double fieldOfView, PictureSize size)
      : centre_{(box.low.x + box.high.x) / 2, (box.low.y + box.high.y) / 2,
                (box.low.z + box.high.z) / 2},
        perspective_(fieldOfView > 0) {
    if (perspective_) {
      // The viewer stands where the field of view takes in the sphere around the bounds.
      double radius =
          std::hypot(box.high.x - centre_.x, box.high.y - centre_.y, box.high.z - centre_.z);
      distance_ = radius / std::sin(fieldOfView * std::numbers::pi / 360) + radius * 1e-6;
    }
    Box projected;
    for (double x : {box.low.x, box.high.x}) {
      for (double y : {box.low.y, box.high.y}) {
        for (double z : {box.low.z, box.high.z}) projected.Add(Flat({x, y, z}));
      }
    }
    Fit(projected, size);
  }

  // The picture's point of a view's point; its depth larger nearer.
  ScreenPoint operator()(const Point& p) const {
    Point flat = Flat(p);
    return {width_ / 2 + (flat.x - middleX_) * scale_, height_ / 2 - (flat.y - middleY_) * scale_,
            flat.z};
  }

  // The depth of a picture's depth value, as the distance in front of the model's centre.
  double Depth(double value) const { return perspective_ ? distance_ - 1 / value : value; }

 private:
  // Orthographic: x, y and the depth in front of the centre. In perspective x and y over the
  // distance from the viewer, and the depth value its inverse, which varies linearly across the
  // picture as the depth itself does not.
  Point Flat(const Point& p) const {
    Point centred{p.x - centre_.x, p.y - centre_.y, p.z - centre_.z};
    if (!perspective_) return centred;
    double away = distance_ - centred.z;
    return {centred.x / away, centred.y / away, 1 / away};
  }

  // In perspective the projected box is a bound of the silhouette, not its own bounds; the
  // silhouette is fitted by a second pass over the points (Refit).
  void Fit(const Box& flat, PictureSize size) {
    width_ = size.width;
    height_ = size.height;
    middleX_ = (flat.low.x + flat.high.x) / 2;
    middleY_ = (flat.low.y + flat.high.y) / 2;
    double across = flat.high.x - flat.low.x, down = flat.high.y - flat.low.y;
    double sx = across > 0 ? width_ / across : std::numeric_limits<double>::infinity();
    double sy = down > 0 ? height_ / down : std::numeric_limits<double>::infinity();
    scale_ = std::min(sx, sy);
  }

 public:
  // Fits the picture to the projected points themselves.
  template <typename ForEach>
  void Refit(ForEach&& forEach, PictureSize size) {
    Box flat;
    forEach([&](const Point& a, const Point& b, const Point& c) {
      flat.Add(Flat(a));
      flat.Add(Flat(b));
      flat.Add(Flat(c));
    });
    Fit(flat, size);
  }

  bool Flattened() const { return !std::isfinite(scale_); }

 private:
  Point centre_;
  bool perspective_;
  double distance_ = 0;
  double width_ = 0, height_ = 0, middleX_ = 0, middleY_ = 0, scale_ = 1;
};

DecodedPicture GreyLevels(const DepthBuffer& buffer, const Projection& projection, double halfDepth,
                          const DepthRange& range) {
  const std::vector<float>& values = buffer.depths();
  double nearest = -std::numeric_limits<double>::infinity();
  double farthest = std::numeric_limits<double>::infinity();
  for (float value : values) {
    if (value == DepthBuffer::empty) continue;
    double depth = projection.Depth(value);
    nearest = std::max(nearest, depth);
    farthest = std::min(farthest, depth);
  }
  if (range.nearest) nearest = *range.nearest * halfDepth;
  if (range.farthest) farthest = *range.farthest * halfDepth;
  DecodedPicture picture{buffer.size(), 1, false, std::vector<uint8_t>(values.size(), 0), {}};
  double span = nearest - farthest;
  double steps = double(nearestLevel) - farthestLevel;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] == DepthBuffer::empty) continue;
    // A surface of one depth lies at the nearest level.
    double share = span > 0 ? (projection.Depth(values[i]) - farthest) / span : 1;
    share = std::clamp(share, 0.0, 1.0);
    picture.samples[i] = static_cast<uint8_t>(std::lround(farthestLevel + share * steps));
  }
  return picture;
}

}  // namespace

DecodedPicture TriangleDepthPicture(const ModelTriangles& triangles, const std::string& name,
                                    double fieldOfView, PictureSize size, const DepthRange& range) {
  PictureBytes(name, size, sizeof(float));
  CheckDecodedSize(name, size);
  Box box = ModelBounds(triangles, name);
  Projection projection(box, fieldOfView, size);
  auto forEach = [&](auto&& draw) { ForEachWithArea(triangles, draw); };
  if (fieldOfView > 0) projection.Refit(forEach, size);
  if (projection.Flattened()) Refuse(name, "the model is a single point");
  DepthBuffer buffer(size);
  ForEachWithArea(triangles, [&](const Point& a, const Point& b, const Point& c) {
    buffer.Draw(projection(a), projection(b), projection(c));
  });
  const std::vector<float>& depths = buffer.depths();
  if (std::all_of(depths.begin(), depths.end(),
                  [](float depth) { return depth == DepthBuffer::empty; })) {
    Refuse(name, "seen from this side the model covers no pixel (it is flat, seen edge-on)");
  }
  return GreyLevels(buffer, projection, (box.high.z - box.low.z) / 2, range);
}

IndexedPicture TriangleDepthMap(const ModelTriangles& triangles, const std::string& name,
                                PictureSize limit) {
  if (limit.width == 0 || limit.height == 0) limit = defaultModelDepthSize;
  return MakeDepthMap(LuminanceOf(TriangleDepthPicture(triangles, name, 0, limit)), false);
}
