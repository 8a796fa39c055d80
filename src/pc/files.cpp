#include "pc/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "pc/ending_signals.h"

namespace {

bool EntryExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

const char* DirectoryName(const std::string& directory) {
  return directory.empty() ? "." : directory.c_str();
}

// The entries of `directory` whose names equal `part` without regard to case.
std::vector<std::string> CaselessMatches(const std::string& directory, const std::string& part) {
  std::vector<std::string> matches;
  DIR* dir = opendir(DirectoryName(directory));
  if (dir == nullptr) return matches;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, part.c_str()) == 0) matches.emplace_back(entry->d_name);
  }
  closedir(dir);
  return matches;
}

// The entry of `directory` whose name equals `part` without regard to case; the first in sorted
// order when several do, so that the choice does not depend on the directory's order.
std::string ScanCaseless(const std::string& directory, const std::string& part) {
  std::vector<std::string> matches = CaselessMatches(directory, part);
  if (matches.empty()) return part;
  return *std::min_element(matches.begin(), matches.end());
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Later(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// A change in the same tick of the clock as the one before it may leave a directory's times as
// they were. A change sets both to the clock's time, so a scan is kept only once that clock has
// moved past one of them: by a tick where the file system keeps fine times, by 2 s where it
// keeps whole seconds (FAT keeps even ones).
bool TimesSettled(const timespec& modified, const timespec& changed) {
  timespec earliest = Later(changed, modified) ? modified : changed;
  if (earliest.tv_nsec == 0) earliest.tv_sec += 2;
  timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Later(now, earliest);
}

std::string Join(const std::string& directory, const std::string& part) {
  if (directory.empty()) return part;
  if (directory.back() == '/') return directory + part;
  return directory + "/" + part;
}

// In a directory that others may write to (world-writable or sticky, as /tmp), an entry in
// another case than the name may be anyone's, planted to be found: there only the user's own
// entry, and only as the one match, stands for the name; otherwise the name is taken as given.
std::string OwnCaselessMatch(const std::string& directory, const std::string& part) {
  std::vector<std::string> matches = CaselessMatches(directory, part);
  struct stat info;
  if (matches.size() != 1 || lstat(Join(directory, matches[0]).c_str(), &info) != 0 ||
      info.st_uid != geteuid()) {
    return part;
  }
  return matches[0];
}

bool WritableByOthers(const std::string& directory) {
  struct stat info;
  return stat(DirectoryName(directory), &info) == 0 && (info.st_mode & (S_IWOTH | S_ISVTX)) != 0;
}

// A DOS name as a Linux one: backslashes are separators too.
std::string WithSlashes(const std::string& name) {
  std::string path = name;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// The program reads its pictures in 2048-byte blocks and seeks between a file's trailer, header
// and data; a created file is written a coded row at a time. Both go through a buffer of this
// size, so that a system call moves this much rather than one block or one row.
constexpr size_t bufferSize = 64 * 1024;
constexpr size_t firstFillSize = 4 * 1024;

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

// The temporary name of a created file, listed while it may exist so that a signal that ends the
// program removes it.
struct PendingName {
  const char* path;
  std::atomic<PendingName*> next{nullptr};
};
static_assert(std::atomic<PendingName*>::is_always_lock_free);

// What the signal handler needs. A handler can reach no object, so this one piece of state is
// static. Files are created and closed on the program's one thread, and the list changes by
// single atomic stores, so a handler always finds it whole.
struct SignalCleanup {
  std::atomic<PendingName*> first{nullptr};
  EndingSignalHandler handler;
} signalCleanup;

// Async-signal-safe: only unlink, sigaction and raise. The signal then takes its earlier course,
// such as the terminal's handler, which puts the terminal back and raises it again.
void RemovePendingAndResignal(int signal) {
  int savedErrno = errno;
  for (PendingName* name = signalCleanup.first.load(); name != nullptr; name = name->next.load()) {
    unlink(name->path);
  }
  PassSignalOn(signalCleanup.handler, signal);
  errno = savedErrno;
}

void ListPending(PendingName& name) {
  bool firstName = signalCleanup.first.load() == nullptr;
  name.next.store(signalCleanup.first.load());
  signalCleanup.first.store(&name);
  // Put in place after the terminal's handler, taken away before it.
  if (firstName)
    InstallEndingSignalHandler(signalCleanup.handler, RemovePendingAndResignal, SA_RESTART);
}

void UnlistPending(PendingName& name) {
  std::atomic<PendingName*>* link = &signalCleanup.first;
  while (link->load() != nullptr && link->load() != &name) link = &link->load()->next;
  if (link->load() == nullptr) return;
  link->store(name.next.load());
  if (signalCleanup.first.load() == nullptr) RemoveEndingSignalHandler(signalCleanup.handler);
}

// Errors that say a file system does not offer the call, rather than that the call failed.
#ifdef RENAME_NOREPLACE
bool NoReplaceUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}
#endif
bool HardLinksUnsupported(int error) {
  // EPERM: FAT and the like; EMLINK: emscripten's in-memory file system.
  return error == EPERM || error == EMLINK || error == ENOSYS || error == EOPNOTSUPP;
}

// Gives the finished file at `temporary` the name `target` only where no entry holds it, in one
// step of the system's, so that no other process can take the name between a look and a rename:
// 0, EEXIST, or the error.
int ClaimName(const std::string& temporary, const std::string& target) {
#ifdef RENAME_NOREPLACE
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (!NoReplaceUnsupported(errno)) return errno;
#endif
  // Where the rename cannot refuse to replace (NFS among others), a second name for the file
  // fails just as surely where an entry holds it; the temporary name then goes.
  if (link(temporary.c_str(), target.c_str()) == 0) {
    unlink(temporary.c_str());
    return 0;
  }
  if (!HardLinksUnsupported(errno)) return errno;
  // Neither exists on the page's in-memory disk, where one process runs: a look, then a rename.
  if (EntryExists(target)) return EEXIST;
  return rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// A created file is written under a temporary name beside its final one and renamed over it
// only once it is complete, so that a failed write never leaves half a file or destroys an
// older file of the same name. Its bytes are gathered in the buffer; a failure to write them
// is reported by the Write that fills the buffer, or by Close. The temporary name is listed for
// the signal handler before the file is made under it, so that no moment is left uncovered.
class CreatedFile final : public DosFile {
 public:
  CreatedFile(std::string temporary, std::string final)
      : temporary_(std::move(temporary)), final_(std::move(final)) {
    pending_.path = temporary_.c_str();
    ListPending(pending_);
  }
  ~CreatedFile() override {
    if (fd_ >= 0) close(fd_);
    if (made_) unlink(temporary_.c_str());
    UnlistPending(pending_);
  }

  // Makes the file under its temporary name, which must not exist yet: 0 or the error.
  int Make(mode_t mode, bool keepMode) {
    fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd_ < 0) return errno;
    made_ = true;
    if (keepMode) fchmod(fd_, mode);
    buffer_.reserve(bufferSize);
    return 0;
  }

  long Read(uint8_t*, size_t) override { return -EBADF; }

  int Write(const uint8_t* data, size_t size) override {
    if (buffer_.size() + size > bufferSize) {
      if (int error = Flush(); error != 0) return error;
    }
    if (size >= bufferSize) return WriteFully(fd_, data, size);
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

  int Close() override {
    if (int error = Finish(); error != 0) return error;
    if (rename(temporary_.c_str(), final_.c_str()) != 0) return errno;
    return Named();
  }

  int CloseAsNew(const std::string& name) override {
    if (int error = Finish(); error != 0) return error;
    std::string path = WithSlashes(name);
    std::string beside = final_.substr(0, final_.rfind('/') + 1) + path.substr(path.rfind('/') + 1);
    if (int error = ClaimName(temporary_, beside); error != 0) return error;
    return Named();
  }

 private:
  int Flush() {
    int error = WriteFully(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
    return error;
  }

  // The data is put on the disk before the file takes its name. Done once: a file that failed
  // here never takes a name, and one closed under a name already taken may try another.
  int Finish() {
    if (finishError_ < 0) finishError_ = FlushAndClose();
    return finishError_;
  }

  int FlushAndClose() {
    if (int error = Flush(); error != 0) return error;
    if (fsync(fd_) != 0) return errno;
    return CloseDescriptor(fd_);
  }

  int Named() {
    made_ = false;
    UnlistPending(pending_);
    return 0;
  }

  int fd_ = -1;
  std::vector<uint8_t> buffer_;
  std::string temporary_;
  std::string final_;
  PendingName pending_;
  bool made_ = false;     // the temporary name is this file's
  int finishError_ = -1;  // what Finish gave; -1 before it ran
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

int DosFile::CloseAsNew(const std::string&) {
  return EBADF;
}

bool FileServices::IsSpecialFile(const std::string&) {
  return false;
}

std::string HostFiles::ResolvePath(const std::string& name) {
  return Resolve(name, false);
}

std::string HostFiles::TargetPath(const std::string& name) {
  return Resolve(name, true);
}

std::string HostFiles::Resolve(const std::string& name, bool target) {
  std::string path = WithSlashes(name);
  std::string resolved = path.starts_with('/') ? "/" : "";
  size_t start = resolved.size();
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    std::string exact = Join(resolved, part);
    if (EntryExists(exact) || part == "." || part == "..") {
      resolved = exact;
    } else if (target && WritableByOthers(resolved)) {
      resolved = Join(resolved, OwnCaselessMatch(resolved, part));
    } else {
      resolved = Join(resolved, FindCaseless(resolved, part));
    }
  }
  return resolved;
}

std::string HostFiles::FindCaseless(const std::string& directory, const std::string& part) {
  struct stat info;
  if (stat(DirectoryName(directory), &info) != 0) return part;
  DirectoryStamp stamp{info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
  auto key = std::make_pair(directory, part);
  if (auto known = caselessMatches_.find(key); known != caselessMatches_.end()) {
    const DirectoryStamp& kept = known->second.stamp;
    if (kept.device == stamp.device && kept.inode == stamp.inode &&
        SameTime(kept.modified, stamp.modified) && SameTime(kept.changed, stamp.changed)) {
      return known->second.entry;
    }
  }
  // The stamp is taken before the scan: a change during it moves the times past the stamp.
  std::string entry = ScanCaseless(directory, part);
  if (TimesSettled(stamp.modified, stamp.changed)) caselessMatches_[key] = {stamp, entry};
  return entry;
}

std::unique_ptr<DosFile> HostFiles::OpenRead(const std::string& name, int& error) {
  // Non-blocking, so that a FIFO given as a picture cannot hang the open; only regular files are
  // pictures.
  int fd = open(ResolvePath(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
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
  // reading, except where the directory is others' to write to as well (TargetPath); a new file
  // keeps the name as given.
  std::string final = TargetPath(name);
  std::string directory = DirectoryOf(final);
  struct stat entry;
  bool exists = lstat(final.c_str(), &entry) == 0;
  // The rename would put a regular file in the place of a device, a FIFO or a socket (as root,
  // even of /dev/null), so these are refused as names that are taken, and so is a link to one:
  // "File exists" tells the user why where "Invalid argument" would not.
  struct stat named;
  if (exists && stat(final.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
    error = S_ISDIR(named.st_mode) ? EISDIR : EEXIST;
    return nullptr;
  }
  // A symbolic link is replaced by the file itself and whatever it points at stays as it was,
  // so that a link planted under the name cannot lead the file onto another one.
  bool regular = exists && S_ISREG(entry.st_mode);
  // Replacing goes through a rename, which would also replace a file the user may not write.
  if (regular && access(final.c_str(), W_OK) != 0) {
    error = errno;
    return nullptr;
  }
  mode_t mode = regular ? (entry.st_mode & 07777) : 0666;
  for (int attempt = 0;; ++attempt) {
    auto file = std::make_unique<CreatedFile>(
        Join(directory, TemporaryName(BaseName(final), attempt)), final);
    int makeError = file->Make(mode, regular);
    if (makeError == 0) return file;
    if (makeError != EEXIST || attempt >= 100) {
      error = makeError;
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
  return EntryExists(ResolvePath(name));
}

bool HostFiles::IsSpecialFile(const std::string& name) {
  struct stat info;
  return stat(ResolvePath(name).c_str(), &info) == 0 && !S_ISREG(info.st_mode) &&
         !S_ISDIR(info.st_mode);
}

int WriteFully(int fd, const uint8_t* data, size_t size) {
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
