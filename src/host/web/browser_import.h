#pragma once

#include "image/import_files.h"

// The import inside the page: the import's own code from the decoded picture on (grey levels,
// fitting, quantising, the PCX and PNG files), with the decoding done by the browser, the
// palette by the host's own quantiser and the PNG written without compression (docs/web.md):
// the format libraries have no WebAssembly build here.
class BrowserImport final : public PictureImport {
 public:
  IndexedPicture DepthMap(const std::vector<uint8_t>& bytes, const std::string& name,
                          PictureSize limit) override;
  IndexedPicture Texture(const std::vector<uint8_t>& bytes, const std::string& name) override;
  std::vector<uint8_t> PalettePng(const IndexedPicture& picture) override;
};
