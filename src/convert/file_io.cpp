#include "convert/file_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

#include "image/image_error.h"
#include "image/import_files.h"
#include "pc/files.h"

namespace {

// The name that stands for standard input or output, as converters take it.
constexpr const char* standardStream = "-";

[[noreturn]] void FailOn(const char* action, const std::string& name, int error) {
  // The file services give EINVAL for a file to read that is neither a file nor a directory, and
  // EEXIST for such a thing to be replaced.
  std::string why =
      error == EINVAL || error == EEXIST ? "not a regular file" : std::strerror(error);
  throw ImageError{std::string("cannot ") + action + " '" + name + "': " + why};
}

// Standard input has no size to check before it is read, so it is read in blocks until it ends
// or goes beyond the limit. The room for all it may hold is taken at once: only the part that is
// filled takes memory, and the bytes are never copied to a larger block.
std::vector<uint8_t> ReadStandardInput() {
  constexpr size_t blockSize = 64 * 1024;
  std::vector<uint8_t> bytes;
  bytes.reserve(maxPictureFileBytes + blockSize);
  for (;;) {
    size_t filled = bytes.size();
    bytes.resize(filled + blockSize);
    ssize_t count = read(STDIN_FILENO, bytes.data() + filled, blockSize);
    int error = errno;
    bytes.resize(filled + static_cast<size_t>(std::max<ssize_t>(count, 0)));
    if (count < 0 && error == EINTR) continue;
    if (count < 0) FailOn("read", standardStream, error);
    if (count == 0) return bytes;
    if (bytes.size() > maxPictureFileBytes) {
      std::string limit = std::to_string(maxPictureFileBytes >> 20) + " MiB";
      throw ImageError{std::string("'") + standardStream + "' goes on beyond " + limit +
                       "; a picture file may have at most " + limit};
    }
  }
}

// A closed pipe is reported like a full disk rather than ending the converter without a word.
void WriteStandardOutput(const std::vector<uint8_t>& bytes) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  int error = WriteFully(STDOUT_FILENO, bytes.data(), bytes.size());
  sigaction(SIGPIPE, &previous, nullptr);
  if (error != 0) FailOn("write", standardStream, error);
}

}  // namespace

std::vector<uint8_t> ReadInputFile(const std::string& name) {
  if (name == standardStream) return ReadStandardInput();
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.OpenRead(name, error);
  if (file == nullptr) FailOn("open", name, error);
  std::vector<uint8_t> bytes = ReadPictureFile(*file, name);
  if (int closeError = file->Close(); closeError != 0) FailOn("read", name, closeError);
  return bytes;
}

void WriteOutputFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  if (name == standardStream) return WriteStandardOutput(bytes);
  HostFiles files;
  int error = 0;
  std::unique_ptr<DosFile> file = files.Create(name, error);
  if (file == nullptr) FailOn("create", name, error);
  if (int writeError = file->Write(bytes.data(), bytes.size()); writeError != 0) {
    FailOn("write", name, writeError);
  }
  if (int closeError = file->Close(); closeError != 0) FailOn("write", name, closeError);
}
