#pragma once

#include <cerrno>
#include <memory>
#include <string>

#include "pc/files.h"

// The real file services with faults injected on request, for the error paths that a healthy
// disk never takes. Counts are over all files opened or created through this object.
class FaultyFiles final : public FileServices {
 public:
  struct Faults {
    int failReadNumber = 0;  // the n-th read (from 1) fails; 0: none
    int readError = EIO;
    int failWriteNumber = 0;  // the n-th write fails
    int writeError = ENOSPC;
    bool failClose = false;  // every close fails with closeError
    int closeError = EIO;
    int failCreate = 0;  // Create fails with this error; 0: works
  };

  Faults faults;
  int reads = 0;
  int writes = 0;
  int opens = 0;

  std::unique_ptr<DosFile> OpenRead(const std::string& name, int& error) override;
  std::unique_ptr<DosFile> Create(const std::string& name, int& error) override;
  bool Exists(const std::string& name) override { return real_.Exists(name); }

 private:
  HostFiles real_;
};
