// A model of a million triangles (a sphere of 1000 x 500 quads, as binary STL) to a 1280 x 1024
// depth map on one core: the whole of it (Assimp reading the file, the fit, the depth buffer and
// the grey levels), and the depth buffer alone on the same triangles already on the picture.
// "per_triangle" is the time per triangle.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "model/depth_buffer.h"
#include "model/model_depth.h"
#include "support/model_files.h"

namespace {

constexpr PictureSize benchDepthMap{1280, 1024};

const Mesh& Sphere() {
  static const Mesh mesh = UvSphere(1, 1000, 501);
  return mesh;
}

void CountTriangles(benchmark::State& state) {
  state.counters["triangles"] = double(Sphere().triangles.size());
  state.counters["per_triangle"] = benchmark::Counter(
      double(Sphere().triangles.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ModelDepthPicture(benchmark::State& state) {
  static const std::vector<uint8_t> file = BinaryStl(Sphere());
  for (auto _ : state) {
    benchmark::DoNotOptimize(ModelDepthPicture(file, "sphere.stl", {}, benchDepthMap));
  }
  CountTriangles(state);
}
BENCHMARK(BM_ModelDepthPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DepthBuffer(benchmark::State& state) {
  // The sphere fitted to the picture's height, as the fit places it.
  const Mesh& mesh = Sphere();
  double scale = benchDepthMap.height / 2.0;
  std::vector<ScreenPoint> points;
  for (const auto& v : mesh.vertices) {
    points.push_back({benchDepthMap.width / 2.0 + v[0] * scale,
                      benchDepthMap.height / 2.0 - v[1] * scale, v[2]});
  }
  for (auto _ : state) {
    DepthBuffer buffer(benchDepthMap);
    for (const auto& t : mesh.triangles) buffer.Draw(points[t[0]], points[t[1]], points[t[2]]);
    benchmark::DoNotOptimize(buffer.depths().data());
  }
  CountTriangles(state);
}
BENCHMARK(BM_DepthBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
