#pragma once

#include <cerrno>
#include <functional>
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
    bool failClose = false;   // every close fails with closeError
    int failCloseNumber = 0;  // the n-th close fails with closeError
    int closeError = EIO;
    int failCreate = 0;  // Create fails with this error; 0: works
    // The n-th operation of any kind on an open file (read, write, seek, size, close) fails with
    // operationError: one number that reaches every error path, for the fuzz targets.
    int failOperationNumber = 0;
    int operationError = EIO;
  };

  Faults faults;
  int reads = 0;
  int writes = 0;
  int opens = 0;
  int closes = 0;
  int operations = 0;
  // Called with the name before every open for reading and before every create, so that a test
  // can change the directory (a file that vanishes after the probe) or arm faults for that file.
  std::function<void(const std::string& name)> beforeOpen;
  std::function<void(const std::string& name)> beforeCreate;

  std::unique_ptr<DosFile> OpenRead(const std::string& name, int& error) override;
  std::unique_ptr<DosFile> Create(const std::string& name, int& error) override;
  bool Exists(const std::string& name) override { return real_.Exists(name); }
  bool IsSpecialFile(const std::string& name) override { return real_.IsSpecialFile(name); }

 private:
  HostFiles real_;
};
