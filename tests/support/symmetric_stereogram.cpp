/*
 * Turns a depth map into a random-dot stereogram, a row at a time. A row starts with each pixel
 * pointing at itself, visible points then tie pixels into chains of equals, and colouring waits
 * until the row's links are complete, as a later link can still join two chains. Rows share only
 * the random generator.
 */
#include "support/symmetric_stereogram.h"

#include <cmath>
#include <numeric>
#include <random>

namespace {

constexpr float depthOfField = 1.0f / 3.0f;

int EyeSeparation(const SymmetricScene& scene) {
  return int(std::lround(2.5 * scene.dotsPerInch));
}

// Whether both eyes see the point at x of row y: no nearer point lies on either line of sight.
bool BothEyesSee(const SymmetricScene& scene, uint32_t x, uint32_t y) {
  const float z = scene.At(x, y);
  const float eyes = float(EyeSeparation(scene));
  // The sight line nears the viewer by an equal step per pixel, about 1/15 for z = 0 at 72 dots
  // per inch, so some 15 steps reach depth 1, beyond which nothing can hide the point.
  for (uint32_t t = 1;; ++t) {
    float sight = z + 2 * (2 - depthOfField * z) * float(t) / (depthOfField * eyes);
    if (sight >= 1 || t > x || x + t >= scene.size.width) return true;
    if (scene.At(x - t, y) >= sight || scene.At(x + t, y) >= sight) return false;
  }
}

// Links the pixels left and right in the row's chains, which `same` keeps sorted: each pixel
// points at a pixel to its right it must equal, or at itself.
void Link(std::vector<uint32_t>& same, uint32_t left, uint32_t right) {
  for (uint32_t l = same[left]; l != left && l != right; l = same[left]) {
    if (l < right) {
      left = l;
    } else {
      // Puts the nearer pixel in between, then goes on to join it to the old target: with 2
      // pointing at 9, linking 2 and 5 gives 2, 5, 9.
      same[left] = right;
      left = right;
      right = l;
    }
  }
  same[left] = right;
}

}  // namespace

int SymmetricSeparation(const SymmetricScene& scene, float z) {
  return int(std::lround((1 - depthOfField * z) * EyeSeparation(scene) / (2 - depthOfField * z)));
}

RgbaPicture DrawSymmetricStereogram(const SymmetricScene& scene) {
  const uint32_t width = scene.size.width;
  RgbaPicture picture;
  picture.size = scene.size;
  picture.rgba.resize(size_t{width} * scene.size.height * 4);
  std::mt19937 dots(scene.seed);
  std::vector<uint32_t> same(width);
  std::vector<uint32_t> colours(width);
  for (uint32_t y = 0; y < scene.size.height; ++y) {
    std::iota(same.begin(), same.end(), 0u);
    for (uint32_t x = 0; x < width; ++x) {
      int separation = SymmetricSeparation(scene, scene.At(x, y));
      // The odd pixel of an odd separation goes left on odd rows and right on even ones: 75 puts
      // left 38 or 37 pixels away.
      int left = int(x) - (separation + (separation & int(y) & 1)) / 2;
      int right = left + separation;
      if (left >= 0 && right < int(width) && BothEyesSee(scene, x, y)) Link(same, left, right);
    }
    for (uint32_t x = width; x-- > 0;) {
      // Drawn for linked pixels too, so the links in a row do not shift the random numbers of
      // later pixels.
      uint32_t colour = scene.blackAndWhite ? (dots() & 1) * 0xFFFFFF : dots() & 0xFFFFFF;
      colours[x] = same[x] == x ? colour : colours[same[x]];
      uint8_t* pixel = &picture.rgba[(size_t{y} * width + x) * 4];
      pixel[0] = uint8_t(colours[x] >> 16);
      pixel[1] = uint8_t(colours[x] >> 8);
      pixel[2] = uint8_t(colours[x]);
      pixel[3] = 255;
    }
  }
  return picture;
}

SymmetricScene ShapesScene(PictureSize size) {
  SymmetricScene scene;
  scene.size = size;
  scene.depth.resize(size_t{size.width} * size.height);
  const float w = float(size.width);
  const float h = float(size.height);
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      float fx = float(x) / w;
      float fy = float(y) / h;
      float z = 0;
      float dx = fx - 0.32f;
      // Scaled to picture widths, so the cap stays round in any aspect; its centre has z = 0.2 *
      // 4.5 = 0.9.
      float dy = (fy - 0.45f) * h / w;
      float cap = 0.04f - (dx * dx + dy * dy);
      if (cap > 0) z = std::sqrt(cap) * 4.5f;
      if (fx > 0.55f && fx < 0.85f && fy > 0.2f && fy < 0.8f) z = 0.3f + 0.5f * (fy - 0.2f) / 0.6f;
      float ex = fx - 0.25f;
      float ey = (fy - 0.8f) * h / w;
      if (ex * ex + ey * ey < 0.006f) z = 0.6f;
      scene.depth[size_t{y} * size.width + x] = std::min(z, 1.0f);
    }
  }
  return scene;
}
