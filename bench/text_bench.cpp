// A text depth map at the sizes users make: a word and two lines at 640x480's largest drawing,
// and a sentence at 1280x1024's; the whole of it (the font found, shaped, drawn, raised), and
// the layout, the drawing and the bevel on their own.
#include <benchmark/benchmark.h>

#include "text/text_depth.h"

namespace {

const std::string boldFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

struct BenchText {
  std::vector<std::string> lines;
  PictureSize size;
};

const BenchText benchTexts[] = {
    {{"HELLO"}, {340, 280}},
    {{"HAPPY", "BIRTHDAY"}, {340, 280}},
    {{"The quick brown fox", "jumps over the lazy dog"}, {980, 824}},
};

const BenchText& Text(const benchmark::State& state) {
  return benchTexts[state.range(0)];
}

// With the default font, found through fontconfig as a run finds it.
void BM_TextDepth(benchmark::State& state) {
  const BenchText& text = Text(state);
  for (auto _ : state) benchmark::DoNotOptimize(MakeTextDepth({text.lines, "", text.size}));
}
BENCHMARK(BM_TextDepth)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextLayout(benchmark::State& state) {
  const BenchText& text = Text(state);
  FontFile font{boldFile, 0, "DejaVu Sans Bold"};
  uint32_t margin = TextMargin(text.size, defaultBevel);
  for (auto _ : state) benchmark::DoNotOptimize(LayOutText(text.lines, font, text.size, margin));
}
BENCHMARK(BM_TextLayout)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextInk(benchmark::State& state) {
  const BenchText& text = Text(state);
  FontFile font{boldFile, 0, "DejaVu Sans Bold"};
  TextLayout layout = LayOutText(text.lines, font, text.size, TextMargin(text.size, defaultBevel));
  for (auto _ : state) benchmark::DoNotOptimize(DrawInk(layout));
}
BENCHMARK(BM_TextInk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TextBevel(benchmark::State& state) {
  const BenchText& text = Text(state);
  FontFile font{boldFile, 0, "DejaVu Sans Bold"};
  std::vector<uint8_t> ink =
      DrawInk(LayOutText(text.lines, font, text.size, TextMargin(text.size, defaultBevel)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(RaiseInk(ink, text.size, defaultBevel, defaultLetterLevel));
  }
}
BENCHMARK(BM_TextBevel)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
