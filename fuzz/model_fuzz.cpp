// The model import on any file of the text formats that Assimp reads quickly (STL, OBJ, PLY), so
// that every input is tried in milliseconds: Assimp reads it, and the depth buffer draws it from
// a side given by the input. A file refused with ImageError is a normal outcome; anything else
// (a crash, a sanitizer report, an exception of another kind, a picture of another size or with
// a grey level between the background and the farthest surface level) is a finding.
//
// Input: 1 byte of set-up, then the model file.
//   bits 0-1  the format: STL, OBJ, PLY, STL
//   bits 2-4  the side looked at (front, back, left, right, top, bottom; 6 and 7 front)
//   bit 5     in perspective
//   bits 6-7  a turn of 0, 30, 45 or 90 degrees about each axis

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "image/image_error.h"
#include "model/model_depth.h"

namespace {

constexpr PictureSize pictureSize{48, 36};

ModelView ViewOf(uint8_t setup) {
  ModelView view;
  int side = (setup >> 2) & 7;
  view.side = side < 6 ? static_cast<ModelSide>(side) : ModelSide::Front;
  const double turns[] = {0, 30, 45, 90};
  view.yaw = view.pitch = view.roll = turns[setup >> 6];
  view.fieldOfView = setup & 32 ? 60 : 0;
  return view;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const char* names[] = {"model.stl", "model.obj", "model.ply", "model.stl"};
  std::string name = names[data[0] & 3];
  DecodedPicture picture;
  try {
    picture = ModelDepthPicture(FileBytes(data + 1, size - 1), name, ViewOf(data[0]), pictureSize);
  } catch (const ImageError&) {
    return 0;
  }
  Require(picture.size == pictureSize, "the depth map of the size asked for");
  Require(picture.channels == 1 && !picture.sixteenBit, "8-bit grey");
  Require(picture.samples.size() == size_t{pictureSize.width} * pictureSize.height,
          "a sample for every pixel");
  bool drawn = false;
  for (uint8_t grey : picture.samples) {
    Require(grey == 0 || grey >= farthestLevel, "the surface at or in front of its far level");
    drawn = drawn || grey != 0;
  }
  Require(drawn, "a model of triangles draws some of them");
  return 0;
}
