#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/picture.h"

// The side of the model the viewer looks at. Front: the viewer on +z looking towards -z with y up,
// as glTF and OpenGL take the front.
enum class ModelSide { Front, Back, Left, Right, Top, Bottom };

// Where the viewer stands: a side, then turns of the model about the view's axes in degrees (yaw
// about y, pitch about x, roll about z, in that order), and the projection.
struct ModelView {
  ModelSide side = ModelSide::Front;
  double yaw = 0;
  double pitch = 0;
  double roll = 0;
  double fieldOfView = 0;  // vertical, in degrees; 0: orthographic
};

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

// The depth map of a model file as an 8-bit grey picture of exactly `size`: the model centred and
// fitted with its silhouette as large as the picture takes, nearest surface brightest. Throws
// ImageError naming `name` when the file is no model, holds no triangles of some area, has
// coordinates that are not finite or more than maxModelTriangles triangles. The files the model
// names (a glTF's buffers) are read from `folder` or below it, by relative names only; with no
// folder, none are.
DecodedPicture ModelDepthPicture(FileBytes bytes, const std::string& name, const ModelView& view,
                                 PictureSize size, const DepthRange& range = {},
                                 const std::string& folder = "");

// The size of a model's depth map when nothing limits it: the largest drawing of the program's
// default mode, 640x480.
inline constexpr PictureSize defaultModelDepthSize{340, 280};

// The depth map the program draws a model file from, seen from the front: of exactly `limit`
// (of defaultModelDepthSize when a side is 0), grey levels as colour indices, the grey ramp as
// palette. Throws ImageError as ModelDepthPicture.
IndexedPicture ModelDepthMap(FileBytes bytes, const std::string& name, PictureSize limit);
