#include "pc/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

class HostFile final : public DosFile {
 public:
  explicit HostFile(int fd) : fd_(fd) {}
  ~HostFile() override {
    if (fd_ >= 0) close(fd_);
  }

  long Read(uint8_t* buffer, size_t size) override {
    for (;;) {
      ssize_t count = read(fd_, buffer, size);
      if (count >= 0) return count;
      if (errno != EINTR) return -errno;
    }
  }

  int Write(const uint8_t* data, size_t size) override {
    while (size > 0) {
      ssize_t count = write(fd_, data, size);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return errno;
      if (count == 0) return ENOSPC;
      data += count;
      size -= static_cast<size_t>(count);
    }
    return 0;
  }

  int Seek(uint64_t position) override {
    return lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0 ? errno : 0;
  }

  int64_t Size() override {
    struct stat info;
    if (fstat(fd_, &info) != 0) return -errno;
    return info.st_size;
  }

  int Close() override {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 ? 0 : errno;
  }

  // Puts the data on the disk before the file takes its name.
  int Sync() { return fsync(fd_) == 0 ? 0 : errno; }

 private:
  int fd_;
};

// A created file is written under a temporary name beside its final one and renamed over it
// only once it is complete, so that a failed write never leaves half a file or destroys an
// older file of the same name.
class CreatedFile final : public DosFile {
 public:
  CreatedFile(int fd, std::string temporary, std::string final)
      : file_(fd), temporary_(std::move(temporary)), final_(std::move(final)) {}
  ~CreatedFile() override {
    if (!committed_) unlink(temporary_.c_str());
  }

  long Read(uint8_t* buffer, size_t size) override { return file_.Read(buffer, size); }
  int Write(const uint8_t* data, size_t size) override { return file_.Write(data, size); }
  int Seek(uint64_t position) override { return file_.Seek(position); }
  int64_t Size() override { return file_.Size(); }

  int Close() override {
    if (int error = file_.Sync(); error != 0) return error;
    if (int error = file_.Close(); error != 0) return error;
    if (rename(temporary_.c_str(), final_.c_str()) != 0) return errno;
    committed_ = true;
    return 0;
  }

 private:
  HostFile file_;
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
  return std::make_unique<HostFile>(fd);
}

std::unique_ptr<DosFile> HostFiles::Create(const std::string& name, int& error) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string directory = ResolveDosPath(DirectoryOf(path));
  std::string final =
      path.find('/') == std::string::npos ? BaseName(path) : Join(directory, BaseName(path));
  struct stat existing;
  bool exists = stat(final.c_str(), &existing) == 0;
  // Replacing goes through a rename, which would also replace a file the user may not write.
  if (exists && (S_ISDIR(existing.st_mode) || access(final.c_str(), W_OK) != 0)) {
    error = S_ISDIR(existing.st_mode) ? EISDIR : EACCES;
    return nullptr;
  }
  mode_t mode = exists ? (existing.st_mode & 07777) : 0666;
  for (int attempt = 0;; ++attempt) {
    std::string temporary = Join(directory, TemporaryName(BaseName(path), attempt));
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

bool HostFiles::Exists(const std::string& name) {
  return EntryExists(ResolveDosPath(name));
}
