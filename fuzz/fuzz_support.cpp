/*
 * Backs the fuzz targets with checks that abort, a machine put back to its starting state between
 * inputs, and file services that read plain names from disk but keep written files in memory. A
 * created file gathers its bytes in its own buffer and hands them to the owner's map on closing,
 * so a target finds there only files that were closed.
 */
#include "fuzz_support.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool HasDirectoryPart(const std::string& name) {
  return name.find_first_of("/\\") != std::string::npos;
}

// A created file that lives in memory and reaches its owner's list when it is closed.
class MemoryFile final : public DosFile {
 public:
  MemoryFile(SandboxFiles& owner, std::string name) : owner_(owner), name_(std::move(name)) {}

  long Read(uint8_t*, size_t) override { return 0; }
  int Write(const uint8_t* data, size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
    return 0;
  }
  int Seek(uint64_t) override { return 0; }
  int64_t Size() override { return static_cast<int64_t>(bytes_.size()); }
  int Close() override {
    owner_.created[name_] = std::move(bytes_);
    return 0;
  }
  // Unlike Close, which replaces an entry of the same name, this refuses a name taken in memory or
  // on disk. The bytes are moved only on success, so after EEXIST another name can be tried.
  int CloseAsNew(const std::string& name) override {
    if (owner_.created.count(name) != 0 || owner_.Exists(name)) return EEXIST;
    owner_.created[name] = std::move(bytes_);
    return 0;
  }

 private:
  SandboxFiles& owner_;
  std::string name_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what);
  // Aborting, not throwing, keeps a target's own catch blocks from swallowing the failure.
  std::abort();
}

// Replaces the frontend and settings whole, so a target sets its keys and options after this call.
void FuzzMachine::Reset(std::vector<std::string> arguments) {
  TestMachine& m = machine_;
  m.frontend = ScriptedFrontend();
  m.pc.keyboard = Keyboard();
  m.pc.arguments = std::move(arguments);
  m.run.settings = RunSettings{};
  m.run.layout = ImageLayout{};
  m.run.console.textAttribute = 0x07;
  m.pc.video.text.Fill(0x07);
  m.pc.video.text.cursorColumn = 1;
  m.pc.video.text.cursorRow = 1;
}

bool NothingBeyondTheFrame(const Video& video, size_t frameBytes) {
  static const std::vector<uint8_t> zeros(Video::memorySize);
  // Without this return the unsigned subtraction below would wrap for a larger frame.
  if (frameBytes >= Video::memorySize) return true;
  return std::memcmp(video.displayMemory() + frameBytes, zeros.data(),
                     Video::memorySize - frameBytes) == 0;
}

std::unique_ptr<DosFile> SandboxFiles::OpenRead(const std::string& name, int& error) {
  if (HasDirectoryPart(name)) {
    error = ENOENT;
    return nullptr;
  }
  return real_.OpenRead(name, error);
}

std::unique_ptr<DosFile> SandboxFiles::Create(const std::string& name, int& error) {
  if (HasDirectoryPart(name)) {
    error = ENOENT;
    return nullptr;
  }
  return std::make_unique<MemoryFile>(*this, name);
}

bool SandboxFiles::Exists(const std::string& name) {
  return !HasDirectoryPart(name) && real_.Exists(name);
}

// Empty words are kept: "a\n\nb" gives "a", "" and "b", and no input gives one empty word.
std::vector<std::string> SplitWords(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0 || data[i] == '\n') {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  return words;
}
