// A4 at 300 dpi (3508 x 2480) drawn with a texture, oversampled 4 times: each step of the
// stereogram verb apart (the depth map resampled, the program's stage on the adapter built for it
// (14032 x 2480 columns), the columns averaged, the PNG made), and the whole verb from a depth map
// file to the 24-bit PNG written. The steps done in bands of rows are timed on 1 thread and on
// every processor the benchmark may run on (the argument; 0: all). "per_pixel" is the time per
// pixel of the print.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "convert/stereogram_verb.h"
#include "image/pcx_writer.h"
#include "image/png_io.h"
#include "image/row_bands.h"
#include "print/print_pictures.h"
#include "print/print_stage.h"

namespace {

constexpr PictureSize a4{3508, 2480};
constexpr uint32_t oversample = 4;
constexpr uint32_t period = 375;  // 1.25 in at 300 dpi
// The verb's depth map below (1000 x 700) enlarged into the room beside the border, 3508 - 3 x 375
// by 2480 - 2 x 375, aspect kept.
constexpr PictureSize fittedDrawing{2383, 1668};

// A dome on a plain, of the picture's own size, and a tile of colours.
IndexedPicture Dome(PictureSize size) {
  IndexedPicture depth;
  depth.size = size;
  depth.palette = GreyRamp();
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      double dx = (x - size.width / 2.0) / (size.width / 2.0);
      double dy = (y - size.height / 2.0) / (size.height / 2.0);
      double r = dx * dx + dy * dy;
      depth.pixels.push_back(static_cast<uint8_t>(r < 1 ? 128 + 127 * (1 - r) : 128));
    }
  }
  return depth;
}

IndexedPicture Tile() {
  IndexedPicture tile;
  tile.size = {128, 128};
  for (uint32_t i = 0; i < 128 * 128; ++i) tile.pixels.push_back(static_cast<uint8_t>(i * 37 >> 3));
  for (int i = 0; i < 768; ++i) tile.palette[i] = static_cast<uint8_t>(i * 91);
  return tile;
}

// What the stage draws from: the depth map widened for the N columns, and the tile.
StageRequest StageA4(PreparedFiles& files) {
  const PictureSize drawing{a4.width - 3 * period, a4.height - 2 * period};
  IndexedPicture depth = Dome({drawing.width * oversample, drawing.height});
  files.Add("DEPTH.PCX", EncodeCapturePcx(depth, depth.size));
  IndexedPicture tile = RepeatColumns(Tile(), oversample);
  files.Add("TILE.PCX", EncodeCapturePcx(tile, tile.size));
  StageRequest request;
  request.arguments = {"DEPTH.PCX", "T:TILE.PCX", "W:" + std::to_string(period * oversample),
                       "F:1"};
  request.screen = {a4.width * oversample, a4.height};
  request.subPixels = oversample;
  return request;
}

unsigned Threads(const benchmark::State& state) {
  return state.range(0) == 0 ? WorkerThreads() : static_cast<unsigned>(state.range(0));
}

void BM_PrintResizeA4(benchmark::State& state) {
  IndexedPicture depth = Dome({1000, 700});
  const unsigned threads = Threads(state);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ResizeDepth(depth, {fittedDrawing.width * oversample, fittedDrawing.height}, threads));
  }
  state.counters["threads"] = threads;
  CountPixels(state, int64_t{a4.width} * a4.height);
}
BENCHMARK(BM_PrintResizeA4)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintStageA4(benchmark::State& state) {
  PreparedFiles files;
  StageRequest request = StageA4(files);
  for (auto _ : state) benchmark::DoNotOptimize(DrawStage(files, request));
  CountPixels(state, int64_t{a4.width} * a4.height);
}
BENCHMARK(BM_PrintStageA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintAverageA4(benchmark::State& state) {
  PreparedFiles files;
  const IndexedPicture drawn = DrawStage(files, StageA4(files));
  const unsigned threads = Threads(state);
  for (auto _ : state) benchmark::DoNotOptimize(AverageColumns(drawn, oversample, threads));
  state.counters["threads"] = threads;
  CountPixels(state, int64_t{a4.width} * a4.height);
}
BENCHMARK(BM_PrintAverageA4)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 24-bit PNG of the averaged picture, made in memory: the writing apart from the drawing.
void BM_PrintPngA4(benchmark::State& state) {
  PreparedFiles files;
  const DecodedPicture picture = AverageColumns(DrawStage(files, StageA4(files)), oversample);
  for (auto _ : state) benchmark::DoNotOptimize(EncodeRgbPng(picture));
  CountPixels(state, int64_t{a4.width} * a4.height);
}
BENCHMARK(BM_PrintPngA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PrintVerbA4(benchmark::State& state) {
  const std::string depthFile = "/tmp/kaldrix_print_bench_depth.png";
  const std::string tileFile = "/tmp/kaldrix_print_bench_tile.pcx";
  const std::string output = "/tmp/kaldrix_print_bench.png";
  {
    IndexedPicture depth = Dome({1000, 700});
    std::vector<uint8_t> png = EncodePalettePng(depth);
    FILE* file = std::fopen(depthFile.c_str(), "wb");
    std::fwrite(png.data(), 1, png.size(), file);
    std::fclose(file);
    IndexedPicture tile = Tile();
    std::vector<uint8_t> pcx = EncodeCapturePcx(tile, tile.size);
    file = std::fopen(tileFile.c_str(), "wb");
    std::fwrite(pcx.data(), 1, pcx.size(), file);
    std::fclose(file);
  }
  std::vector<std::string> arguments{"stereogram", "--print", "11.693x8.267in", "--dpi", "300",
                                     "--texture",  tileFile,  depthFile,        output};
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (RunStereogramVerb(arguments, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
  CountPixels(state, int64_t{a4.width} * a4.height);
  std::remove(depthFile.c_str());
  std::remove(tileFile.c_str());
  std::remove(output.c_str());
}
BENCHMARK(BM_PrintVerbA4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
