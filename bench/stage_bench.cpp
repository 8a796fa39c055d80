// The stages of a run at 1280 x 1024 with the largest drawing that fits the default border, each
// timed on its own from the state the stages before it leave. "per_pixel" is the time per pixel
// the stage draws (or, for the capture, reads).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_machine.h"
#include "pcx/capture.h"
#include "stereo/border.h"
#include "stereo/depth_map.h"
#include "stereo/pattern_strip.h"

namespace {

constexpr int64_t stripPixels = int64_t{benchBorderWidth} * benchScreenHeight;
// Top and bottom bands over the image's width right of the strip, and the left band between them.
constexpr int64_t borderPixels =
    2 * int64_t{benchBorderWidth} * (benchScreenWidth - benchBorderWidth) +
    int64_t{benchDrawingHeight} * benchBorderWidth;
constexpr int64_t picturePixels = int64_t{benchDrawingWidth} * benchDrawingHeight;
constexpr int64_t rightBorderPixels = int64_t{benchDrawingHeight} * benchBorderWidth;

// Every stage before the capture.
void DrawWholeImage(Run& run) {
  FillPatternStrip(run);
  DrawBorder(run);
  RenderDepthMap(run, run.settings.borderWidth, run.settings.drawingFile);
  DrawRightBorder(run);
}

void BM_FillPatternStripNoise(benchmark::State& state) {
  StageMachine stage(false);
  for (auto _ : state) FillPatternStrip(stage.run);
  CountPixels(state, stripPixels);
}
BENCHMARK(BM_FillPatternStripNoise)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every tile decodes the texture file anew: 11 tiles of 100 x 100 down the strip.
void BM_FillPatternStripTexture(benchmark::State& state) {
  StageMachine stage(true);
  for (auto _ : state) FillPatternStrip(stage.run);
  CountPixels(state, stripPixels);
}
BENCHMARK(BM_FillPatternStripTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawBorder(benchmark::State& state) {
  StageMachine stage(false);
  FillPatternStrip(stage.run);
  for (auto _ : state) DrawBorder(stage.run);
  CountPixels(state, borderPixels);
}
BENCHMARK(BM_DrawBorder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderDepthMap(benchmark::State& state) {
  StageMachine stage(false);
  Run& run = stage.run;
  FillPatternStrip(run);
  DrawBorder(run);
  for (auto _ : state) RenderDepthMap(run, run.settings.borderWidth, run.settings.drawingFile);
  CountPixels(state, picturePixels);
}
BENCHMARK(BM_RenderDepthMap)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawRightBorder(benchmark::State& state) {
  StageMachine stage(false);
  Run& run = stage.run;
  FillPatternStrip(run);
  DrawBorder(run);
  RenderDepthMap(run, run.settings.borderWidth, run.settings.drawingFile);
  for (auto _ : state) DrawRightBorder(run);
  CountPixels(state, rightBorderPixels);
}
BENCHMARK(BM_DrawRightBorder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole image read back and coded, and the file written, synced and renamed into place.
void BM_SaveScreenPcx(benchmark::State& state) {
  StageMachine stage(false);
  Run& run = stage.run;
  DrawWholeImage(run);
  for (auto _ : state) SaveScreenPcx(run, benchOutputName);
  CountPixels(state, benchFramePixels);
}
BENCHMARK(BM_SaveScreenPcx)->Unit(benchmark::kMillisecond)->UseRealTime();

// The capture's two halves apart: the rows read back through GetImagePixels, and the rows coded.
void BM_CaptureReadRows(benchmark::State& state) {
  StageMachine stage(false);
  Run& run = stage.run;
  DrawWholeImage(run);
  std::vector<uint8_t> row(benchScreenWidth);
  for (auto _ : state) {
    for (uint16_t y = 0; y < benchScreenHeight; ++y) {
      run.screen.GetImagePixels(0, y, row.data(), static_cast<uint32_t>(row.size()));
      benchmark::DoNotOptimize(row.data());
    }
  }
  CountPixels(state, benchFramePixels);
}
BENCHMARK(BM_CaptureReadRows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodePcxRow(benchmark::State& state) {
  StageMachine stage(false);
  Run& run = stage.run;
  DrawWholeImage(run);
  const uint8_t* frame = run.pc.video.displayMemory();
  std::vector<uint8_t> coded(2 * benchScreenWidth);
  for (auto _ : state) {
    for (uint32_t y = 0; y < benchScreenHeight; ++y) {
      EncodePcxRow(frame + y * benchScreenWidth, benchScreenWidth, coded.data());
      benchmark::DoNotOptimize(coded.data());
    }
  }
  CountPixels(state, benchFramePixels);
}
BENCHMARK(BM_EncodePcxRow)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
