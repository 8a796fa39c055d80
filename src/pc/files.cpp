#include "pc/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The entry of `directory` whose name equals `part` without regard to case; the first in sorted
// order when several do, so that the choice does not depend on the directory's order.
std::string FindCaseless(const std::string& directory, const std::string& part) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return part;
  std::vector<std::string> matches;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, part.c_str()) == 0) matches.emplace_back(entry->d_name);
  }
  closedir(dir);
  if (matches.empty()) return part;
  return *std::min_element(matches.begin(), matches.end());
}

std::string Join(const std::string& directory, const std::string& part) {
  if (directory.empty()) return part;
  if (directory.back() == '/') return directory + part;
  return directory + "/" + part;
}

// The program reads its pictures in 2048-byte blocks and seeks between a file's trailer, header
// and data; a created file is written a coded row at a time. Both go through a buffer of this
// size, so that a system call moves this much rather than one block or one row.
constexpr size_t bufferSize = 64 * 1024;
constexpr size_t firstFillSize = 4 * 1024;

// Writes all of the bytes; a write that stops short counts as a full disk.
int WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t count = write(fd, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    if (count == 0) return ENOSPC;
    data += count;
    size -= static_cast<size_t>(count);
  }
  return 0;
}

int CloseDescriptor(int& fd) {
  int closing = fd;
  fd = -1;
  return close(closing) == 0 ? 0 : errno;
}

// A file opened for reading. The buffer holds the bytes from `bufferStart_` on; a seek inside
// them costs nothing, one outside them empties the buffer, and the next read fills it from the
// new position with pread.
class ReadFile final : public DosFile {
 public:
  explicit ReadFile(int fd) : fd_(fd) {}
  ~ReadFile() override {
    if (fd_ >= 0) close(fd_);
  }

  // Fills the caller's block as read() on the file itself would: short only at the end of the
  // file. A failure after some bytes gives those bytes; the next read meets the failure again.
  long Read(uint8_t* buffer, size_t size) override {
    size_t done = 0;
    while (done < size) {
      if (cursor_ == filled_) {
        long count = Refill();
        if (count < 0 && done == 0) return count;
        if (count <= 0) break;
      }
      size_t part = std::min(size - done, filled_ - cursor_);
      std::memcpy(buffer + done, buffer_.data() + cursor_, part);
      cursor_ += part;
      done += part;
    }
    return static_cast<long>(done);
  }

  int Write(const uint8_t*, size_t) override { return EBADF; }

  int Seek(uint64_t position) override {
    if (position > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return EINVAL;
    if (position >= bufferStart_ && position <= bufferStart_ + filled_) {
      cursor_ = static_cast<size_t>(position - bufferStart_);
    } else {
      bufferStart_ = position;
      filled_ = cursor_ = 0;
      fillSize_ = firstFillSize;
    }
    return 0;
  }

  int64_t Size() override {
    struct stat info;
    if (fstat(fd_, &info) != 0) return -errno;
    return info.st_size;
  }

  int Close() override { return CloseDescriptor(fd_); }

 private:
  // The bytes that follow the buffer's: their count, 0 at the end of the file, or minus the error.
  long Refill() {
    if (buffer_.empty()) buffer_.resize(bufferSize);
    bufferStart_ += filled_;
    filled_ = cursor_ = 0;
    for (;;) {
      ssize_t count = pread(fd_, buffer_.data(), fillSize_, static_cast<off_t>(bufferStart_));
      if (count >= 0) {
        filled_ = static_cast<size_t>(count);
        fillSize_ = buffer_.size();
        return count;
      }
      if (errno != EINTR) return -errno;
    }
  }

  int fd_;
  std::vector<uint8_t> buffer_;
  uint64_t bufferStart_ = 0;  // file position of buffer_[0]
  size_t filled_ = 0;         // bytes of the buffer that hold the file's
  size_t cursor_ = 0;         // the file position is bufferStart_ + cursor_
  // A probe reads the header and nothing more, so the first read at a new place stays small;
  // reading on from there fills the whole buffer.
  size_t fillSize_ = firstFillSize;
};

// A created file is written under a temporary name beside its final one and renamed over it
// only once it is complete, so that a failed write never leaves half a file or destroys an
// older file of the same name. Its bytes are gathered in the buffer; a failure to write them
// is reported by the Write that fills the buffer, or by Close.
class CreatedFile final : public DosFile {
 public:
  CreatedFile(int fd, std::string temporary, std::string final)
      : fd_(fd), temporary_(std::move(temporary)), final_(std::move(final)) {
    buffer_.reserve(bufferSize);
  }
  ~CreatedFile() override {
    if (fd_ >= 0) close(fd_);
    if (!committed_) unlink(temporary_.c_str());
  }

  long Read(uint8_t*, size_t) override { return -EBADF; }

  int Write(const uint8_t* data, size_t size) override {
    if (buffer_.size() + size > bufferSize) {
      if (int error = Flush(); error != 0) return error;
    }
    if (size >= bufferSize) return WriteAll(fd_, data, size);
    buffer_.insert(buffer_.end(), data, data + size);
    return 0;
  }

  int Seek(uint64_t position) override {
    if (int error = Flush(); error != 0) return error;
    if (lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) return errno;
    return 0;
  }

  int64_t Size() override {
    if (int error = Flush(); error != 0) return -error;
    struct stat info;
    if (fstat(fd_, &info) != 0) return -errno;
    return info.st_size;
  }

  // The data is put on the disk before the file takes its name.
  int Close() override {
    if (int error = Flush(); error != 0) return error;
    if (fsync(fd_) != 0) return errno;
    if (int error = CloseDescriptor(fd_); error != 0) return error;
    if (rename(temporary_.c_str(), final_.c_str()) != 0) return errno;
    committed_ = true;
    return 0;
  }

 private:
  int Flush() {
    int error = WriteAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return error;
  }

  int fd_;
  std::vector<uint8_t> buffer_;
  std::string temporary_;
  std::string final_;
  bool committed_ = false;
};

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a symbolic link stands for, so that replacing it keeps the link; a link to nothing,
// or any other entry, is itself.
std::string LinkTarget(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::error_code error;
  std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
}

// A hidden name beside the final one, unique to this process and attempt.
std::string TemporaryName(const std::string& base, int attempt) {
  std::string name(".");
  name.append(base).append(".").append(std::to_string(getpid()));
  name.append(".").append(std::to_string(attempt)).append(".tmp");
  return name;
}

}  // namespace

std::string ResolveDosPath(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string resolved = path.starts_with('/') ? "/" : "";
  size_t start = resolved.size();
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string exact = Join(resolved, part);
    resolved = EntryExists(exact) || part == "." || part == ".."
                   ? exact
                   : Join(resolved, FindCaseless(resolved, part));
  }
  return resolved;
}

std::unique_ptr<DosFile> HostFiles::OpenRead(const std::string& name, int& error) {
  // Non-blocking, so that a FIFO given as a picture cannot hang the open; only regular files are
  // pictures.
  int fd = open(ResolveDosPath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<ReadFile>(fd);
}

std::unique_ptr<DosFile> HostFiles::Create(const std::string& name, int& error) {
  // A file of that name in another case is the one replaced, as the name would find it for
  // reading; a new file keeps the name as given.
  std::string final = LinkTarget(ResolveDosPath(name));
  std::string directory = DirectoryOf(final);
  struct stat existing;
  bool exists = stat(final.c_str(), &existing) == 0;
  // Replacing goes through a rename, which would also replace a file the user may not write.
  if (exists && (S_ISDIR(existing.st_mode) || access(final.c_str(), W_OK) != 0)) {
    error = S_ISDIR(existing.st_mode) ? EISDIR : EACCES;
    return nullptr;
  }
  mode_t mode = exists ? (existing.st_mode & 07777) : 0666;
  for (int attempt = 0;; ++attempt) {
    std::string temporary = Join(directory, TemporaryName(BaseName(final), attempt));
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (exists) fchmod(fd, mode);
      return std::make_unique<CreatedFile>(fd, temporary, final);
    }
    if (errno != EEXIST || attempt >= 100) {
      error = errno;
      return nullptr;
    }
  }
}

std::string FileServices::WhyUnreadable(const std::string&, int error) {
  if (error == 0) return "It is not a PCX file";
  // OpenRead gives EINVAL for anything that is neither a file nor a directory.
  return error == EINVAL ? "It is not a regular file" : std::strerror(error);
}

bool HostFiles::Exists(const std::string& name) {
  return EntryExists(ResolveDosPath(name));
}
