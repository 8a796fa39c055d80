/*
 * Joins the PNG decoder to the general depth-map and texture imports by passing DecodePngPicture
 * to each as a function.
 */
#include "image/apng_reader.h"
#include "image/import.h"
#include "image/import_module_interface.h"

IndexedPicture ModuleDepthMap(FileBytes bytes, const std::string& name, PictureSize limit) {
  return ImportDepthMap(bytes, name, limit, false, DecodePngPicture);
}

IndexedPicture ModuleTexture(FileBytes bytes, const std::string& name) {
  return ImportTexture(bytes, name, 256, false, DecodePngPicture);
}
