#include "image/import.h"
#include "image/import_module_interface.h"
#include "image/png_io.h"

IndexedPicture ModuleDepthMap(FileBytes bytes, const std::string& name, PictureSize limit) {
  return ImportDepthMap(bytes, name, limit, false, DecodePng);
}

IndexedPicture ModuleTexture(FileBytes bytes, const std::string& name) {
  return ImportTexture(bytes, name, 256, false, DecodePng);
}
