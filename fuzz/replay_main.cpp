// A fuzz target without libFuzzer: every file named, and every file of every directory named,
// goes once through LLVMFuzzerTestOneInput, in the order of their names. A failed check or a
// crash ends the process as under libFuzzer, after the input's name is printed; with the
// sanitized build the sanitizers see every input too.
//
//   <target>_fuzz_replay <file or directory>...

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// The inputs the arguments name, as absolute paths: the targets may change the current
// directory. Gives false, with a message, for an argument that is neither a file nor a directory.
bool CollectInputs(int argc, char** argv, std::vector<fs::path>& inputs) {
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    const fs::path path = fs::absolute(argv[i], error);
    if (!error && fs::is_directory(path, error)) {
      std::vector<fs::path> files;
      for (const fs::directory_entry& entry : fs::directory_iterator(path, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (!error && fs::is_regular_file(path, error)) {
      inputs.push_back(path);
    } else {
      std::fprintf(stderr, "%s: '%s' is neither a file nor a directory\n", argv[0], argv[i]);
      return false;
    }
  }
  return true;
}

// The file's bytes in a buffer of exactly their size, as libFuzzer hands them to a target, so
// that a read past the end is seen by the sanitizers. Gives false when the file cannot be read.
bool ReadFile(const fs::path& path, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
  std::ifstream in(path, std::ios::binary);
  std::string content(std::istreambuf_iterator<char>(in), {});
  if (!in.good() && !in.eof()) return false;
  size = content.size();
  bytes.reset(new uint8_t[size]);
  std::memcpy(bytes.get(), content.data(), size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  if (!CollectInputs(argc, argv, inputs)) return 1;
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no inputs\n", argv[0]);
    return 1;
  }
  for (const fs::path& input : inputs) {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    if (!ReadFile(input, bytes, size)) {
      std::fprintf(stderr, "%s: cannot read '%s'\n", argv[0], input.c_str());
      return 1;
    }
    std::fprintf(stderr, "Running: %s\n", input.c_str());
    LLVMFuzzerTestOneInput(bytes.get(), size);
  }
  std::fprintf(stderr, "%zu inputs, each run once\n", inputs.size());
  return 0;
}
