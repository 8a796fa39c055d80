#pragma once

#include <string>
#include <vector>

#include "image/import_files.h"
#include "image/import_module_interface.h"

// kaldrix's side of the import module (whose interface is import_module_interface.h): the import
// done by the module, loaded at the first picture that needs it, so that a run that reads and
// writes only PCX files maps none of the format libraries. The module is looked for at each of
// `paths` in turn; when none can be loaded, every import fails with a message that says why.
class ImportModuleLoader final : public PictureImport {
 public:
  explicit ImportModuleLoader(std::vector<std::string> paths) : paths_(std::move(paths)) {}

  IndexedPicture DepthMap(const std::vector<uint8_t>& bytes, const std::string& name,
                          PictureSize limit) override;
  IndexedPicture Texture(const std::vector<uint8_t>& bytes, const std::string& name) override;
  std::vector<uint8_t> PalettePng(const IndexedPicture& picture) override;
  bool Available() override;

 private:
  struct Functions {
    decltype(&KaldrixImportDepthMap) depthMap = nullptr;
    decltype(&KaldrixImportTexture) texture = nullptr;
    decltype(&KaldrixEncodePalettePng) palettePng = nullptr;
    decltype(&KaldrixReleaseImportResult) release = nullptr;
  };

  const Functions& Load();

  std::vector<std::string> paths_;
  Functions functions_;
  std::string loadFailure_;
};

// Where kaldrix looks for its import module: beside its own executable (the build tree), then in
// the library directory beside the executable's as installed; when the executable's own place
// cannot be learnt, only at the path it was installed with. Never by a name that the current
// directory or a search path could supply.
std::vector<std::string> ImportModulePaths();
