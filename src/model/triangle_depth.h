#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "image/picture.h"

// The grey levels the visible surface is spread over, nearest to farthest; the background is 0.
// The far level leaves five of the program's depth steps at its default F:16 between the model and
// the background, so that the model stands clear of it, and eleven steps across the surface.
inline constexpr uint8_t nearestLevel = 255;
inline constexpr uint8_t farthestLevel = 80;

// The depths that take the nearest and the farthest level, as shares of the model's half depth
// along the view in front of its centre: 1 the front of its bounds, 0 the centre, -1 the back.
// Unset: the nearest and the farthest depth of the surface seen. Depths beyond are held at the
// level of the end they pass.
struct DepthRange {
  std::optional<double> nearest;
  std::optional<double> farthest;
};

// The most triangles a model may have.
inline constexpr uint64_t maxModelTriangles = 10'000'000;

// The size of a model's depth map when nothing limits it: the largest drawing of the program's
// default mode, 640x480.
inline constexpr PictureSize defaultModelDepthSize{340, 280};

// A corner of a triangle in the view's coordinates: x right, y up, z towards the viewer.
struct ModelPoint {
  double x, y, z;
};

using TriangleVisitor =
    std::function<void(const ModelPoint& a, const ModelPoint& b, const ModelPoint& c)>;

// The triangles of a model, however it was read: each pass visits the same triangles.
class ModelTriangles {
 public:
  virtual ~ModelTriangles() = default;
  virtual void ForEach(const TriangleVisitor& visit) const = 0;
};

// The depth map of the triangles as an 8-bit grey picture of exactly `size`: the model centred and
// fitted with its silhouette as large as the picture takes, nearest surface brightest; seen
// orthographically, or in perspective with a vertical `fieldOfView` in degrees above 0. Triangles
// of no area are left out. Throws ImageError naming `name` when none is left, coordinates are not
// finite, or the model covers no pixel or a single point.
DecodedPicture TriangleDepthPicture(const ModelTriangles& triangles, const std::string& name,
                                    double fieldOfView, PictureSize size,
                                    const DepthRange& range = {});

// The depth map the program draws from a model's triangles, seen from the front: of exactly
// `limit` (of defaultModelDepthSize when a side is 0), grey levels as colour indices, the grey
// ramp as palette. Throws ImageError as TriangleDepthPicture.
IndexedPicture TriangleDepthMap(const ModelTriangles& triangles, const std::string& name,
                                PictureSize limit);
