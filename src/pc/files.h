#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

// What a created file that keeps a picture in a format of its own takes in place of a PCX file's
// bytes: the picture's size, then its rows of colour indices from the top, then its palette.
// Each call gives 0 or the error.
class PictureRows {
 public:
  virtual ~PictureRows() = default;
  virtual int Start(uint32_t width, uint32_t height) = 0;
  // `width` colour indices.
  virtual int Row(const uint8_t* pixels) = 0;
  // 256 entries of 8-bit red, green and blue.
  virtual int Palette(const uint8_t* rgb) = 0;
};

// An open file of the DOS-style file services. Every failure carries the error number (errno).
class DosFile {
 public:
  virtual ~DosFile() = default;
  // Reads up to `size` bytes: the number read (0 at the end of the file), or minus the error.
  virtual long Read(uint8_t* buffer, size_t size) = 0;
  // Writes all `size` bytes: 0, or the error; a write that stops short counts as a full disk.
  // A created file gathers its bytes, so a failure may be reported by a later Write or by Close.
  virtual int Write(const uint8_t* data, size_t size) = 0;
  // Moves to an absolute position: 0 or the error.
  virtual int Seek(uint64_t position) = 0;
  // The file's size in bytes, or minus the error.
  virtual int64_t Size() = 0;
  // Closes the file: 0 or the error. A created file takes its name only here, once all of it has
  // been written; a created file destroyed without a successful close leaves nothing behind.
  virtual int Close() = 0;
  // Closes a created file as Close does, but under `name`, a name in the directory of the one it
  // was created under, and only where no entry of that exact name exists, so that runs at the
  // same time never take the same name: 0; EEXIST when an entry holds it, and the file, still
  // whole, may then be closed under another name; or the error. A file that takes no name of its
  // own (one opened for reading, one that stands for another file) gives EBADF.
  virtual int CloseAsNew(const std::string& name);
  // Where a created file takes a picture's rows instead of a PCX file's bytes, those rows; null
  // for every other file.
  virtual PictureRows* Rows() { return nullptr; }
};

// The file services of the emulated PC. Names are DOS names: a backslash separates directories
// like a slash, and an existing file is found whatever the case of each part of its path (an
// exact match first).
class FileServices {
 public:
  virtual ~FileServices() = default;
  // Opens an existing regular file for reading; null with `error` set when it cannot be opened.
  virtual std::unique_ptr<DosFile> OpenRead(const std::string& name, int& error) = 0;
  // Creates a file for writing under the name as given, to replace any file of that name when it
  // is closed; null with `error` set when it cannot be created. Only a regular file is replaced;
  // a symbolic link there is itself replaced, never the file it points at.
  virtual std::unique_ptr<DosFile> Create(const std::string& name, int& error) = 0;
  // Whether a file of this name exists, whatever its attributes.
  virtual bool Exists(const std::string& name) = 0;
  // Whether the name finds a device, a FIFO or a socket (through symbolic links too): a thing no
  // file can be saved in place of. Services that hold only files and directories have none.
  virtual bool IsSpecialFile(const std::string& name);
  // Why `name` holds no picture for the program, as one sentence without its full stop: after
  // OpenRead failed with `error`, the system's message or the services' own; with `error` 0,
  // after the file opened but held no PCX picture, what kinds of file the services read.
  virtual std::string WhyUnreadable(const std::string& name, int error);
  // What the user should be told about a file the program has opened, as one sentence without
  // its full stop (what an imported picture left out); empty for nothing.
  virtual std::string Remark(const std::string&) { return {}; }
};

// The file services on the Linux file system. While a created file is open, a signal that ends
// the program removes the file's temporary name before the signal takes its earlier course.
class HostFiles final : public FileServices {
 public:
  std::unique_ptr<DosFile> OpenRead(const std::string& name, int& error) override;
  std::unique_ptr<DosFile> Create(const std::string& name, int& error) override;
  bool Exists(const std::string& name) override;
  bool IsSpecialFile(const std::string& name) override;

  // The Linux path of a DOS name: separators turned into slashes, and each part of the path that
  // does not exist as written replaced by an entry of its directory that matches it without
  // regard to case. Parts that match nothing are kept as written.
  std::string ResolvePath(const std::string& name);

 private:
  // What shows that a directory is unchanged: an entry made, removed or renamed in it moves its
  // modification and change times.
  struct DirectoryStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
  };
  struct CaselessMatch {
    DirectoryStamp stamp;
    std::string entry;
  };

  std::string FindCaseless(const std::string& directory, const std::string& part);
  // The Linux path of a file to be created: found as ResolvePath finds it, except that in a
  // directory others may write to, a part is matched without regard to case only by the user's
  // own entry.
  std::string TargetPath(const std::string& name);
  std::string Resolve(const std::string& name, bool target);

  // The program opens a texture once for each tile, and finding a name in another case reads the
  // whole directory: each match found is kept while its directory stays as it was scanned.
  std::map<std::pair<std::string, std::string>, CaselessMatch> caselessMatches_;
};

// Writes all `size` bytes to an open descriptor: 0, or the error; a write that stops short counts
// as a full disk.
int WriteFully(int fd, const uint8_t* data, size_t size);
