#include "host/web/browser_import.h"

#include "image/import.h"
#include "image/png_io.h"

IndexedPicture BrowserImport::DepthMap(const std::vector<uint8_t>& bytes, const std::string& name,
                                       PictureSize limit) {
  return ImportDepthMap(bytes, name, limit);
}

IndexedPicture BrowserImport::Texture(const std::vector<uint8_t>& bytes, const std::string& name) {
  return ImportTexture(bytes, name);
}

std::vector<uint8_t> BrowserImport::PalettePng(const IndexedPicture& picture) {
  return EncodePalettePng(picture);
}
