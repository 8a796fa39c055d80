#include "host/web/browser_import.h"

#include <emscripten.h>

#include <cstdlib>
#include <memory>

#include "host/web/suspending_js.h"
#include "image/image_error.h"
#include "image/import.h"
#include "image/model_format.h"
#include "image/png_io.h"
#include "model/triangle_depth.h"

// The page reads the model with the browser's library (kaldrix-page.js): gives its triangles as
// nine doubles each, the three corners in the scene's coordinates, in memory taken with malloc;
// their count in `count` and the count of points and lines in `others`. Null, with a reason in
// `reason` (`reasonSize` bytes), for a file it cannot read.
// clang-format off
KALDRIX_SUSPENDING_JS(double*, PageModelTriangles, (const uint8_t* bytes, size_t size, const char* name,
                                          double most, double* count, double* others, char* reason,
                                          int reasonSize), {
  try {
    const model = await kaldrixHost.modelTriangles(HEAPU8.slice(bytes, bytes + size),
                                                   UTF8ToString(name), most);
    const target = _malloc(Math.max(model.corners.length, 1) * 8);
    if (!target) {
      stringToUTF8('out of memory', reason, reasonSize);
      return 0;
    }
    HEAPF64.set(model.corners, target >> 3);
    HEAPF64[count >> 3] = model.corners.length / 9;
    HEAPF64[others >> 3] = model.pointsAndLines;
    return target;
  } catch (error) {
    stringToUTF8(String(error.message || error), reason, reasonSize);
    return 0;
  }
});
// clang-format on

namespace {

struct FreeMemory {
  void operator()(double* memory) const { std::free(memory); }
};

// Triangles as the page hands them over: nine coordinates a triangle.
class PageTriangles final : public ModelTriangles {
 public:
  PageTriangles(const double* corners, size_t count) : corners_(corners), count_(count) {}
  void ForEach(const TriangleVisitor& visit) const override {
    for (size_t i = 0; i < count_; ++i) {
      const double* t = corners_ + 9 * i;
      visit({t[0], t[1], t[2]}, {t[3], t[4], t[5]}, {t[6], t[7], t[8]});
    }
  }

 private:
  const double* corners_;
  size_t count_;
};

// A model's depth map as the program's import makes it, from the triangles the browser read.
IndexedPicture ModelDepthMapInPage(FileBytes bytes, const std::string& name, PictureSize limit) {
  if (bytes.empty()) throw ImageError{name + ": the file is empty"};
  double count = 0, others = 0;
  char reason[256] = "";
  std::unique_ptr<double, FreeMemory> corners(
      PageModelTriangles(bytes.data(), bytes.size(), name.c_str(), double(maxModelTriangles),
                         &count, &others, reason, sizeof reason));
  if (!corners) throw ImageError{name + ": " + reason};
  if (count == 0) {
    throw ImageError{name + (others > 0 ? ": the model has only points or lines, no triangles"
                                        : ": the model holds no triangles")};
  }
  return TriangleDepthMap(PageTriangles(corners.get(), size_t(count)), name, limit);
}

}  // namespace

IndexedPicture BrowserImport::DepthMap(const std::vector<uint8_t>& bytes, const std::string& name,
                                       PictureSize limit) {
  if (IsModelFile(name, bytes.data(), bytes.size())) {
    return ModelDepthMapInPage(bytes, name, limit);
  }
  return ImportDepthMap(bytes, name, limit);
}

IndexedPicture BrowserImport::Texture(const std::vector<uint8_t>& bytes, const std::string& name) {
  return ImportTexture(bytes, name);
}

std::vector<uint8_t> BrowserImport::PalettePng(const IndexedPicture& picture) {
  return EncodePalettePng(picture);
}
