// A 256-frame 640x480 animation of a model turning a full turn, through the whole animate verb
// (each frame's depth map from the model, its stereogram on an adapter of its own, the frames on
// every core, the file written), as APNG, GIF and WebP. "per_pixel" is the time per pixel of all
// the frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "convert/animate_verb.h"

namespace {

// A box with a pyramid off its centre, as ASCII STL.
std::string ShapeStl() {
  const double corner[8][3] = {{-1, -0.5, -0.3}, {-1, -0.5, 0.3}, {-1, 0.5, -0.3}, {-1, 0.5, 0.3},
                               {1, -0.5, -0.3},  {1, -0.5, 0.3},  {1, 0.5, -0.3},  {1, 0.5, 0.3}};
  const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                           {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  std::ostringstream stl;
  auto vertex = [&stl](const double* v) {
    stl << "vertex " << v[0] << " " << v[1] << " " << v[2] << "\n";
  };
  auto triangle = [&](const double* a, const double* b, const double* c) {
    stl << "facet normal 0 0 0\nouter loop\n";
    vertex(a);
    vertex(b);
    vertex(c);
    stl << "endloop\nendfacet\n";
  };
  stl << "solid shape\n";
  for (const auto& face : faces) {
    triangle(corner[face[0]], corner[face[1]], corner[face[2]]);
    triangle(corner[face[0]], corner[face[2]], corner[face[3]]);
  }
  const double top[4][3] = {{0, -0.5, 0.3}, {1, -0.5, 0.3}, {1, 0.5, 0.3}, {0, 0.5, 0.3}};
  const double apex[3] = {0.5, 0, 1};
  for (int i = 0; i < 4; ++i) triangle(top[i], top[(i + 1) % 4], apex);
  stl << "endsolid shape\n";
  return stl.str();
}

void BM_AnimateTurn256(benchmark::State& state) {
  const char* extensions[] = {".png", ".gif", ".webp"};
  const std::string model = "/tmp/kaldrix_animate_bench.stl";
  const std::string output = std::string("/tmp/kaldrix_animate_bench") + extensions[state.range(0)];
  {
    std::string stl = ShapeStl();
    FILE* file = std::fopen(model.c_str(), "wb");
    std::fwrite(stl.data(), 1, stl.size(), file);
    std::fclose(file);
  }
  std::vector<std::string> arguments{"animate", "--seed", "1", "--turn", "256", model, output};
  for (auto _ : state) {
    std::ostringstream out;
    std::ostringstream err;
    if (RunAnimateVerb(arguments, out, err) != 0) state.SkipWithError(err.str().c_str());
  }
  CountPixels(state, int64_t{640} * 480 * 256);
  std::remove(model.c_str());
  std::remove(output.c_str());
}
BENCHMARK(BM_AnimateTurn256)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
