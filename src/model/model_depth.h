#pragma once

#include <cstdint>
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
// The default far level leaves five of the program's default depth steps (F:16) between the model
// and the background, so the model stands clear of it, and eleven steps across the surface.
struct DepthLevels {
  uint8_t nearest = 255;
  uint8_t farthest = 80;
};

// Whether a file of that name is a model the import reads, by its extension (in any case).
bool IsModelName(std::string_view name);

// The depth map of a model file as an 8-bit grey picture of exactly `size`: the model centred and
// fitted with its silhouette as large as the picture takes, nearest surface brightest. Throws
// ImageError naming `name` when the file is no model, holds no triangles or breaks a limit.
DecodedPicture ModelDepthPicture(FileBytes bytes, const std::string& name, const ModelView& view,
                                 DepthLevels levels, PictureSize size);
