// The whole program in-process, from ParseCommandLine to the capture and back to text, on a
// fresh machine each time, and the two floors it is measured against: copying the frame in
// memory, and reading the depth map and writing a file of the capture's size. "per_pixel" is
// per pixel of the 1280 x 1024 frame throughout, so that the figures compare directly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_machine.h"

namespace {

void RunWhole(benchmark::State& state, bool withTexture) {
  BenchFiles files;
  for (auto _ : state) {
    auto machine = std::make_unique<TestMachine>(BenchArguments(withTexture));
    if (machine->RunToEnd() != 0) {
      state.SkipWithError("the run did not end with exit code 0");
      break;
    }
  }
  CountPixels(state, benchFramePixels);
}

void BM_WholeRunNoise(benchmark::State& state) {
  RunWhole(state, false);
}
BENCHMARK(BM_WholeRunNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeRunTexture(benchmark::State& state) {
  RunWhole(state, true);
}
BENCHMARK(BM_WholeRunTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

// The least any program that shows the frame must do with it.
void BM_FloorFrameCopy(benchmark::State& state) {
  std::vector<uint8_t> screen(benchFramePixels, 7);
  std::vector<uint8_t> copy(benchFramePixels);
  for (auto _ : state) {
    std::memcpy(copy.data(), screen.data(), screen.size());
    benchmark::ClobberMemory();
  }
  CountPixels(state, benchFramePixels);
}
BENCHMARK(BM_FloorFrameCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The size of the capture a whole run writes with noise.
off_t CaptureSize() {
  auto machine = std::make_unique<TestMachine>(BenchArguments(false));
  machine->RunToEnd();
  struct stat info;
  return stat(benchOutputName.c_str(), &info) == 0 ? info.st_size : 0;
}

bool ReadWhole(const std::string& name, std::vector<uint8_t>& buffer) {
  int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ssize_t count = read(fd, buffer.data(), buffer.size());
  close(fd);
  return count > 0;
}

// Writes the bytes under `name`; `durable` does what the program's file services do with a
// created file: write under a temporary name, fsync, rename into place.
bool WriteWhole(const std::string& name, const std::vector<uint8_t>& bytes, bool durable) {
  std::string target = durable ? "." + name + ".tmp" : name;
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (durable) ok = fsync(fd) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (durable) ok = rename(target.c_str(), name.c_str()) == 0 && ok;
  return ok;
}

void FloorFiles(benchmark::State& state, bool durable) {
  BenchFiles files;
  std::vector<uint8_t> depthMap(BenchDepthMap().size() + 1);
  std::vector<uint8_t> capture(static_cast<size_t>(CaptureSize()), 0x5A);
  if (capture.empty()) state.SkipWithError("no capture to take the size from");
  for (auto _ : state) {
    if (!ReadWhole(benchDrawingName, depthMap) || !WriteWhole(benchOutputName, capture, durable)) {
      state.SkipWithError("file floor failed");
      break;
    }
  }
  state.counters["capture_bytes"] = static_cast<double>(capture.size());
  CountPixels(state, benchFramePixels);
}

void BM_FloorFiles(benchmark::State& state) {
  FloorFiles(state, false);
}
BENCHMARK(BM_FloorFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorFilesDurable(benchmark::State& state) {
  FloorFiles(state, true);
}
BENCHMARK(BM_FloorFilesDurable)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
