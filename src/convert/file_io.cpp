#include "convert/file_io.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "image/image_error.h"
#include "image/import_files.h"
#include "pc/files.h"

namespace {

[[noreturn]] void FailOn(const char* action, const std::string& name, int error) {
  // The file services give EINVAL for anything that is neither a file nor a directory.
  std::string why = error == EINVAL ? "not a regular file" : std::strerror(error);
  throw ImageError{std::string("cannot ") + action + " '" + name + "': " + why};
}

}  // namespace

std::vector<uint8_t> ReadInputFile(const std::string& name) {
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.OpenRead(name, error);
  if (file == nullptr) FailOn("open", name, error);
  std::vector<uint8_t> bytes = ReadPictureFile(*file, name);
  if (int closeError = file->Close(); closeError != 0) FailOn("read", name, closeError);
  return bytes;
}

void WriteOutputFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.Create(name, error);
  if (file == nullptr) FailOn("create", name, error);
  if (int writeError = file->Write(bytes.data(), bytes.size()); writeError != 0) {
    FailOn("write", name, writeError);
  }
  if (int closeError = file->Close(); closeError != 0) FailOn("write", name, closeError);
}
