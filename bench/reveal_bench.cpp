// The reveal of a 1280 x 1024 stereogram of random dots on every processor the process may run on
// (`taskset` pins it): the whole of it, and the period search and the matching on their own.
// "per_pixel" is the time per pixel of the picture.
#include <benchmark/benchmark.h>

#include "bench_machine.h"
#include "reveal/matching.h"
#include "reveal/period.h"
#include "reveal/reveal.h"
#include "support/symmetric_stereogram.h"

namespace {

constexpr PictureSize benchStereogram{1280, 1024};

const RgbaPicture& Stereogram() {
  static const RgbaPicture picture = [] {
    SymmetricScene scene = ShapesScene(benchStereogram);
    scene.dotsPerInch = 100;  // separations 100 to 125 pixels
    return DrawSymmetricStereogram(scene);
  }();
  return picture;
}

constexpr int64_t picturePixels = int64_t{benchStereogram.width} * benchStereogram.height;

void BM_RevealStereogram(benchmark::State& state) {
  // Drawn before the clock starts: the picture is not part of the reveal.
  const RgbaPicture& stereogram = Stereogram();
  for (auto _ : state) {
    benchmark::DoNotOptimize(RevealStereogram(stereogram, {0, 0, true, false}, "bench"));
  }
  CountPixels(state, picturePixels);
}
BENCHMARK(BM_RevealStereogram)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindPeriod(benchmark::State& state) {
  ColourPlanes planes = PlanesOf(Stereogram());
  for (auto _ : state) benchmark::DoNotOptimize(FindPeriod(planes));
  CountPixels(state, picturePixels);
}
BENCHMARK(BM_FindPeriod)->Unit(benchmark::kMillisecond)->UseRealTime();

// The default range around the period found, 125 +- 31: 63 separations a pixel.
void BM_MatchSeparations(benchmark::State& state) {
  ColourPlanes planes = PlanesOf(Stereogram());
  for (auto _ : state) benchmark::DoNotOptimize(MatchSeparations(planes, {94, 156}));
  CountPixels(state, picturePixels);
}
BENCHMARK(BM_MatchSeparations)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
