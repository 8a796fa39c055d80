#include "convert/file_io.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "convert/convert_error.h"
#include "pc/files.h"

namespace {

constexpr size_t readBlockSize = 1 << 16;

[[noreturn]] void FailOn(const char* action, const std::string& name, int error) {
  // The file services give EINVAL for anything that is neither a file nor a directory.
  std::string why = error == EINVAL ? "not a regular file" : std::strerror(error);
  throw ConvertError{std::string("cannot ") + action + " '" + name + "': " + why};
}

}  // namespace

std::vector<uint8_t> ReadInputFile(const std::string& name) {
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.OpenRead(name, error);
  if (file == nullptr) FailOn("open", name, error);
  std::vector<uint8_t> bytes;
  for (;;) {
    size_t filled = bytes.size();
    bytes.resize(filled + readBlockSize);
    long count = file->Read(bytes.data() + filled, readBlockSize);
    if (count < 0) FailOn("read", name, static_cast<int>(-count));
    bytes.resize(filled + static_cast<size_t>(count));
    if (count == 0) break;
  }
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
