#include "model/model_depth.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "image/image_error.h"

namespace {

constexpr std::array<std::string_view, 9> modelExtensions = {
    ".stl", ".obj", ".ply", ".off", ".gltf", ".glb", ".3ds", ".dae", ".fbx"};

}  // namespace

bool IsModelName(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string extension(name.substr(dot));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(modelExtensions.begin(), modelExtensions.end(), extension) !=
         modelExtensions.end();
}

DecodedPicture ModelDepthPicture(FileBytes, const std::string& name, const ModelView&, DepthLevels,
                                 PictureSize) {
  throw ImageError{name + ": models are not read yet"};
}
