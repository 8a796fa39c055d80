/*
 * Wraps real files so that a chosen operation fails while the others pass through. FaultyFiles
 * hands out FaultyFile wrappers, which keep a reference to it for the shared counters and faults,
 * so it must outlive them. A test may therefore change the faults while files are open.
 */
#include "support/faulty_files.h"

namespace {

class FaultyFile final : public DosFile {
 public:
  FaultyFile(std::unique_ptr<DosFile> real, FaultyFiles& owner)
      : real_(std::move(real)), owner_(owner) {}

  long Read(uint8_t* buffer, size_t size) override {
    // Errors are negated here and in Size because a positive result is a count; Write, Seek and
    // the closes return them as they are.
    if (OperationFails()) return -owner_.faults.operationError;
    if (++owner_.reads == owner_.faults.failReadNumber) return -owner_.faults.readError;
    return real_->Read(buffer, size);
  }
  int Write(const uint8_t* data, size_t size) override {
    if (OperationFails()) return owner_.faults.operationError;
    if (++owner_.writes == owner_.faults.failWriteNumber) {
      // Half of the data reaches the file before the disk fills up.
      real_->Write(data, size / 2);
      return owner_.faults.writeError;
    }
    return real_->Write(data, size);
  }
  int Seek(uint64_t position) override {
    if (OperationFails()) return owner_.faults.operationError;
    return real_->Seek(position);
  }
  int64_t Size() override {
    if (OperationFails()) return -owner_.faults.operationError;
    return real_->Size();
  }
  int Close() override {
    if (int error = CloseFault(); error != 0) return error;
    return real_->Close();
  }
  int CloseAsNew(const std::string& name) override {
    if (int error = CloseFault(); error != 0) return error;
    return real_->CloseAsNew(name);
  }

 private:
  // The count rises before the comparison, so the first operation is number 1 and a setting of 0
  // matches none.
  bool OperationFails() { return ++owner_.operations == owner_.faults.failOperationNumber; }
  int CloseFault() {
    if (OperationFails()) return owner_.faults.operationError;
    // A close stopped by the operation fault is not counted here.
    ++owner_.closes;
    if (owner_.faults.failClose || owner_.closes == owner_.faults.failCloseNumber) {
      return owner_.faults.closeError;
    }
    return 0;
  }

  std::unique_ptr<DosFile> real_;
  FaultyFiles& owner_;
};

}  // namespace

std::unique_ptr<DosFile> FaultyFiles::OpenRead(const std::string& name, int& error) {
  if (beforeOpen) beforeOpen(name);
  std::unique_ptr<DosFile> file = real_.OpenRead(name, error);
  if (!file) return nullptr;
  ++opens;
  return std::make_unique<FaultyFile>(std::move(file), *this);
}

std::unique_ptr<DosFile> FaultyFiles::Create(const std::string& name, int& error) {
  if (beforeCreate) beforeCreate(name);
  // Looked at after the hook, so beforeCreate can arm failCreate for this very name.
  if (faults.failCreate != 0) {
    error = faults.failCreate;
    return nullptr;
  }
  std::unique_ptr<DosFile> file = real_.Create(name, error);
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), *this);
}
