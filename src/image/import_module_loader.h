#pragma once

#include <string>
#include <vector>

#include "image/import_files.h"
#include "image/import_module_interface.h"

// kaldrix's side of the import modules (whose interface is import_module_interface.h): the import
// done by a module, loaded at the first picture that needs it, so that a run that reads and
// writes only PCX files maps none of the format libraries. The general module, which reads every
// format, is looked for at each of `paths` in turn; for a PNG picture and a PNG capture, the PNG
// module beside each of them (its name with "-png" before ".so") is tried first, and the general
// one where none loads. When no module can be loaded, every import fails with a message that
// says why the general one could not.
class ImportModuleLoader final : public PictureImport {
 public:
  explicit ImportModuleLoader(std::vector<std::string> paths);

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
  struct Module {
    std::string name;  // for messages
    std::vector<std::string> paths;
    Functions functions;
    std::string loadFailure;  // once a load has failed, why
  };

  // The module's functions; throws ImageError saying why it cannot be loaded.
  static const Functions& Load(Module& module);
  // The PNG module's functions where it loads, else the general module's.
  const Functions& ForPng();
  // The module for a picture file of these bytes.
  const Functions& For(const std::vector<uint8_t>& bytes, const std::string& name);

  Module general_;
  Module png_;
};

// Where kaldrix looks for its general import module: beside its own executable (the build tree),
// then in the library directory beside the executable's as installed; when the executable's own
// place cannot be learnt, only at the path it was installed with. Never by a name that the current
// directory or a search path could supply.
std::vector<std::string> ImportModulePaths();
