#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "image/picture.h"
#include "pc/files.h"

// The work of the import that needs the format libraries: decoding a picture file into a depth
// map or a texture, and encoding a capture as PNG. Each throws ImageError when it cannot.
class PictureImport {
 public:
  virtual ~PictureImport() = default;
  // The grey depth map of a picture file, shrunk to fit `limit` when larger (a side of 0: kept).
  virtual IndexedPicture DepthMap(const std::vector<uint8_t>& bytes, const std::string& name,
                                  PictureSize limit) = 0;
  // A picture file quantised to 256 colours.
  virtual IndexedPicture Texture(const std::vector<uint8_t>& bytes, const std::string& name) = 0;
  // The picture as an 8-bit palette PNG.
  virtual std::vector<uint8_t> PalettePng(const IndexedPicture& picture) = 0;
  // Whether the work can be done at all: false when the libraries for it cannot be had.
  virtual bool Available() { return true; }
};

// A file open for reading whose contents are `bytes`.
std::unique_ptr<DosFile> OpenMemoryFile(std::shared_ptr<const std::vector<uint8_t>> bytes);

// The whole of an open file, of at most maxPictureFileBytes; throws ImageError naming `name` when
// it is larger or cannot be read.
std::vector<uint8_t> ReadPictureFile(DosFile& file, const std::string& name);

// What a run's command line says about the pictures it imports.
struct ImportPlan {
  std::string drawing;  // the depth map's name, as the program opens it
  // The largest drawing the run's layout takes without narrowing its border (a side of 0: no
  // limit), learnt through the file services given (the border's width may be the texture's).
  std::function<PictureSize(FileServices& files)> drawingLimit;
};

// File services that offer every picture the import reads (see SniffPictureFormat) to the program
// as the 256-colour PCX file it reads: the drawing of the plan as its grey depth map, fitted to the
// plan's limit, any other picture as a texture. A PCX file, or any file of no such format, is the
// disk's own file, untouched. A file created under a name ending in ".PNG" (in any case) takes
// the capture's rows and palette (DosFile::Rows), not a PCX file's bytes, and is written as the
// palette PNG of them, under a temporary name and a rename like any created file; where the import
// is not available, such a file is refused at its creation with ELIBACC. Each picture is imported
// once, at its first opening; later openings read the same PCX bytes.
class ImportFiles final : public FileServices {
 public:
  ImportFiles(FileServices& disk, PictureImport& import, ImportPlan plan)
      : disk_(disk), import_(import), plan_(std::move(plan)) {}

  std::unique_ptr<DosFile> OpenRead(const std::string& name, int& error) override;
  std::unique_ptr<DosFile> Create(const std::string& name, int& error) override;
  bool Exists(const std::string& name) override;
  bool IsSpecialFile(const std::string& name) override;
  std::string WhyUnreadable(const std::string& name, int error) override;
  std::string Remark(const std::string& name) override;

 private:
  // A picture after its import: the PCX file's bytes and the picture's remark, or why there are
  // none.
  struct Imported {
    std::shared_ptr<const std::vector<uint8_t>> pcx;
    std::string failure;
    std::string remark;
  };

  Imported Import(DosFile& file, const std::string& name);

  FileServices& disk_;
  PictureImport& import_;
  ImportPlan plan_;
  std::map<std::string, Imported> imported_;
};
