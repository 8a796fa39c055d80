#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/files.h"
#include "support/test_machine.h"

// Ends the process with a message when a condition of the program fails: libFuzzer reports it
// as a crash and keeps the input.
void Require(bool condition, const char* what);

// A PC and a run that live for the whole fuzzing process, in a temporary directory that is the
// current directory. Inputs run one after another on the same machine; Reset makes it what a
// fresh process would find.
class FuzzMachine {
 public:
  explicit FuzzMachine(FileServices* files = nullptr) : machine_({}, true, files) {}

  // The machine, with its frontend, PC and run.
  TestMachine& operator*() { return machine_; }
  // The temporary directory, the current one while the machine lives.
  const ScopedTempDir& dir() const { return dir_; }

  // The text screen blank with the cursor at the top left, no key and no record in the frontend,
  // the given arguments, the settings and the layout as before a run.
  void Reset(std::vector<std::string> arguments);

 private:
  ScopedTempDir dir_;
  TestMachine machine_;
};

// True when no byte of display memory beyond the first `frameBytes` has been written (the mode
// switch cleared it all to 0).
bool NothingBeyondTheFrame(const Video& video, size_t frameBytes);

// The file services of the whole-run target: only plain names in the current directory can be
// opened, and created files are kept in memory, so that no word the fuzzer makes up can read or
// replace a file elsewhere or fill the disk. A name with a directory part is missing.
class SandboxFiles final : public FileServices {
 public:
  // The bytes of every file created and closed, by name.
  std::map<std::string, std::vector<uint8_t>> created;

  std::unique_ptr<DosFile> OpenRead(const std::string& name, int& error) override;
  std::unique_ptr<DosFile> Create(const std::string& name, int& error) override;
  bool Exists(const std::string& name) override;

 private:
  HostFiles real_;
};

// The input cut at every NUL and newline.
std::vector<std::string> SplitWords(const uint8_t* data, size_t size);
