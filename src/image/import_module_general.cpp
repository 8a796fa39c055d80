/*
 * Asks IsModelFile first in both functions: a model becomes a depth map through ModelDepthMap or
 * is refused as a texture, and other bytes go to the import with its default decoder.
 */
#include "image/image_error.h"
#include "image/import.h"
#include "image/import_module_interface.h"
#include "image/model_format.h"
#include "model/model_depth.h"

IndexedPicture ModuleDepthMap(FileBytes bytes, const std::string& name, PictureSize limit) {
  if (IsModelFile(name, bytes.data(), bytes.size())) return ModelDepthMap(bytes, name, limit);
  return ImportDepthMap(bytes, name, limit);
}

IndexedPicture ModuleTexture(FileBytes bytes, const std::string& name) {
  if (IsModelFile(name, bytes.data(), bytes.size())) {
    throw ImageError{name + ": a model gives a depth map, not a texture"};
  }
  return ImportTexture(bytes, name);
}
