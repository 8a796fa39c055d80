// The floor of a whole run: a process that only reads the depth map and writes a file of the
// capture's size, and nothing else. bench/run times it beside the program.
//
//   kaldrix_floor [--sync] DRAWING OUTPUT BYTES
//
// --sync writes the way the program's file services commit a created file: under a temporary
// name, fsync'd, then renamed into place.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t chunkSize = 64 * 1024;

bool ReadAll(const char* name, std::vector<char>& chunk) {
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t count;
  while ((count = read(fd, chunk.data(), chunk.size())) > 0) {
  }
  return close(fd) == 0 && count == 0;
}

bool WriteAll(const std::string& name, size_t size, const std::vector<char>& chunk, bool sync) {
  std::string target = sync ? name + ".floor.tmp" : name;
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && size > 0) {
    size_t part = size < chunk.size() ? size : chunk.size();
    ok = write(fd, chunk.data(), part) == static_cast<ssize_t>(part);
    size -= part;
  }
  if (sync) ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (sync) ok = rename(target.c_str(), name.c_str()) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool sync = argc > 1 && std::strcmp(argv[1], "--sync") == 0;
  if (argc != 4 + sync) {
    std::fprintf(stderr, "usage: kaldrix_floor [--sync] DRAWING OUTPUT BYTES\n");
    return 2;
  }
  char** args = argv + 1 + sync;
  std::vector<char> chunk(chunkSize);
  if (!ReadAll(args[0], chunk)) {
    std::perror(args[0]);
    return 1;
  }
  if (!WriteAll(args[1], std::strtoull(args[2], nullptr, 10), chunk, sync)) {
    std::perror(args[1]);
    return 1;
  }
  return 0;
}
