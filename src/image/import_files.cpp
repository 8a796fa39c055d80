#include "image/import_files.h"

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "image/image_error.h"
#include "image/model_format.h"
#include "image/pcx_writer.h"
#include "image/picture_format.h"

namespace {

// An imported picture's PCX bytes, read like a file on the disk.
class MemoryFile final : public DosFile {
 public:
  explicit MemoryFile(std::shared_ptr<const std::vector<uint8_t>> bytes)
      : bytes_(std::move(bytes)) {}

  long Read(uint8_t* buffer, size_t size) override {
    size_t count = std::min(size, bytes_->size() - std::min(position_, bytes_->size()));
    std::memcpy(buffer, bytes_->data() + position_, count);
    position_ += count;
    return static_cast<long>(count);
  }
  int Write(const uint8_t*, size_t) override { return EBADF; }
  int Seek(uint64_t position) override {
    position_ = static_cast<size_t>(std::min<uint64_t>(position, bytes_->size()));
    return 0;
  }
  int64_t Size() override { return static_cast<int64_t>(bytes_->size()); }
  int Close() override { return 0; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  size_t position_ = 0;
};

// A capture to be saved as PNG: the capture's rows and palette are gathered here and turned into
// the PNG when the file is closed, which then goes to the disk's created file. It takes no PCX
// file's bytes.
class PngCaptureFile final : public DosFile, PictureRows {
 public:
  PngCaptureFile(std::unique_ptr<DosFile> target, PictureImport& import)
      : target_(std::move(target)), import_(import) {}

  long Read(uint8_t*, size_t) override { return -EBADF; }
  int Write(const uint8_t*, size_t) override { return EBADF; }
  int Seek(uint64_t) override { return EBADF; }
  int64_t Size() override { return -EBADF; }
  int Close() override {
    if (rowsTaken_ != picture_.size.height || picture_.size.height == 0) return EIO;
    std::vector<uint8_t> png;
    try {
      png = import_.PalettePng(picture_);
    } catch (const ImageError&) {
      return EIO;
    } catch (const std::bad_alloc&) {
      return ENOMEM;
    }
    if (int error = target_->Write(png.data(), png.size()); error != 0) return error;
    return target_->Close();
  }
  PictureRows* Rows() override { return this; }

  int Start(uint32_t width, uint32_t height) override {
    try {
      picture_.pixels.resize(size_t{width} * height);
    } catch (const std::bad_alloc&) {
      return ENOMEM;
    }
    picture_.size = {width, height};
    rowsTaken_ = 0;
    return 0;
  }
  int Row(const uint8_t* pixels) override {
    if (rowsTaken_ >= picture_.size.height) return EINVAL;
    size_t width = picture_.size.width;
    std::memcpy(picture_.pixels.data() + rowsTaken_ * width, pixels, width);
    ++rowsTaken_;
    return 0;
  }
  int Palette(const uint8_t* rgb) override {
    std::memcpy(picture_.palette.data(), rgb, picture_.palette.size());
    return 0;
  }

 private:
  std::unique_ptr<DosFile> target_;
  PictureImport& import_;
  IndexedPicture picture_;
  uint32_t rowsTaken_ = 0;
};

bool EndsWithPng(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".png") == 0;
}

// Whether an open file is a picture of a format the import decodes, by its first bytes and its
// name, or a model, by its name and first bytes; the file is left at its start.
bool IsImported(DosFile& file, const std::string& name) {
  static_assert(pictureSignatureBytes >= modelSignatureBytes);
  uint8_t signature[pictureSignatureBytes];
  long count = file.Read(signature, sizeof signature);
  if (file.Seek(0) != 0 || count < 0) return false;
  size_t size = static_cast<size_t>(count);
  return (size > 0 && SniffPictureFormat(signature, size, name) != PictureFormat::Unknown) ||
         IsModelFile(name, signature, size);
}

[[noreturn]] void FailToRead(const std::string& name, int error) {
  throw ImageError{"cannot read '" + name + "': " + std::strerror(error)};
}

}  // namespace

std::unique_ptr<DosFile> OpenMemoryFile(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  return std::make_unique<MemoryFile>(std::move(bytes));
}

std::vector<uint8_t> ReadPictureFile(DosFile& file, const std::string& name) {
  int64_t size = file.Size();
  if (size < 0) FailToRead(name, static_cast<int>(-size));
  if (static_cast<uint64_t>(size) > maxPictureFileBytes) {
    throw ImageError{"'" + name + "' is " + std::to_string(size) +
                     " bytes; a picture file may have at most " +
                     std::to_string(maxPictureFileBytes >> 20) + " MiB"};
  }
  // A file that grows while it is read is taken as long as it was.
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  size_t filled = 0;
  while (filled < bytes.size()) {
    long count = file.Read(bytes.data() + filled, bytes.size() - filled);
    if (count < 0) FailToRead(name, static_cast<int>(-count));
    if (count == 0) break;
    filled += static_cast<size_t>(count);
  }
  bytes.resize(filled);
  return bytes;
}

std::unique_ptr<DosFile> ImportFiles::OpenRead(const std::string& name, int& error) {
  if (auto known = imported_.find(name); known != imported_.end()) {
    if (known->second.pcx) return std::make_unique<MemoryFile>(known->second.pcx);
    error = EINVAL;
    return nullptr;
  }
  std::unique_ptr<DosFile> file = disk_.OpenRead(name, error);
  if (file == nullptr || !IsImported(*file, name)) return file;
  // Importing the drawing may open the texture first: the map takes the result only after. The
  // drawing named as its own texture is found there while it is imported, and the border taken
  // as for noise until it is: the texture then reads the drawing's PCX, as it would read one PCX
  // named for both.
  imported_[name] = {};
  Imported imported = Import(*file, name);
  file->Close();
  imported_[name] = imported;
  if (imported.pcx) return std::make_unique<MemoryFile>(imported.pcx);
  error = EINVAL;
  return nullptr;
}

ImportFiles::Imported ImportFiles::Import(DosFile& file, const std::string& name) {
  try {
    std::vector<uint8_t> bytes = ReadPictureFile(file, name);
    IndexedPicture picture;
    if (name == plan_.drawing) {
      picture = import_.DepthMap(bytes, name,
                                 plan_.drawingLimit ? plan_.drawingLimit(*this) : PictureSize{});
    } else {
      picture = import_.Texture(bytes, name);
    }
    return {std::make_shared<const std::vector<uint8_t>>(EncodeCapturePcx(picture, picture.size)),
            "", picture.remark};
  } catch (const ImageError& failure) {
    return {nullptr, failure.message, ""};
  } catch (const std::bad_alloc&) {
    return {nullptr, "There is not enough memory to read it", ""};
  }
}

std::unique_ptr<DosFile> ImportFiles::Create(const std::string& name, int& error) {
  // Refused before the disk's file is made: the PNG could never be written, and no other number
  // says as well that a library is missing.
  if (EndsWithPng(name) && !import_.Available()) {
    error = ELIBACC;
    return nullptr;
  }
  std::unique_ptr<DosFile> file = disk_.Create(name, error);
  if (file == nullptr || !EndsWithPng(name)) return file;
  return std::make_unique<PngCaptureFile>(std::move(file), import_);
}

bool ImportFiles::Exists(const std::string& name) {
  return disk_.Exists(name);
}

bool ImportFiles::IsSpecialFile(const std::string& name) {
  return disk_.IsSpecialFile(name);
}

std::string ImportFiles::WhyUnreadable(const std::string& name, int error) {
  if (auto known = imported_.find(name); known != imported_.end() && !known->second.pcx) {
    return known->second.failure;
  }
  if (error != 0) return disk_.WhyUnreadable(name, error);
  return "It is not a picture KALDRIX reads: PCX, " + std::string(ImportFormatNames());
}

std::string ImportFiles::Remark(const std::string& name) {
  auto known = imported_.find(name);
  return known != imported_.end() ? known->second.remark : disk_.Remark(name);
}
