#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/picture.h"

// The interface of the import modules, which kaldrix loads at run time through
// import_module_loader.h: kaldrix-import.so reads every format and models, kaldrix-import-png.so
// PNG alone (with only libpng and libdeflate to load), each built of import_module_interface.cpp
// and the source of its family. A C interface, so that nothing of the two sides' C++ runtimes has
// to match. Each function gives 1 and fills `result`, or 0 with
// a one-line message in result->error; a result's bytes are released by
// KaldrixReleaseImportResult.
extern "C" {

#pragma GCC visibility push(default)

struct KaldrixImportResult {
  uint32_t width;
  uint32_t height;
  uint8_t* bytes;  // the picture's colour indices row by row, or the encoded file
  size_t size;
  uint8_t palette[768];
  char error[512];
  char remark[512];  // the picture's remark, or empty
};

// The version of this interface, which changes with every change to it: a module of another
// version (an older install) is not used.
#define KALDRIX_IMPORT_INTERFACE_VERSION 2
int KaldrixImportInterfaceVersion(void);

// ImportDepthMap with `limit`.
int KaldrixImportDepthMap(const uint8_t* bytes, size_t size, const char* name, uint32_t limitWidth,
                          uint32_t limitHeight, KaldrixImportResult* result);
// ImportTexture with 256 colours.
int KaldrixImportTexture(const uint8_t* bytes, size_t size, const char* name,
                         KaldrixImportResult* result);
// EncodePalettePng of the picture.
int KaldrixEncodePalettePng(const uint8_t* pixels, uint32_t width, uint32_t height,
                            const uint8_t* palette, KaldrixImportResult* result);
void KaldrixReleaseImportResult(KaldrixImportResult* result);

#pragma GCC visibility pop
}

// What the module reads, as the source of its family has it (import_module_general.cpp,
// import_module_png.cpp): ImportDepthMap and ImportTexture with the family's decoders. Each throws
// ImageError naming `name`.
IndexedPicture ModuleDepthMap(FileBytes bytes, const std::string& name, PictureSize limit);
IndexedPicture ModuleTexture(FileBytes bytes, const std::string& name);
