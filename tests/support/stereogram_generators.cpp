/*
 * Draws stereograms of known depth scenes. MakeScene fills a depth map from 0 (far) to 1 (near);
 * DrawGeneratorStereogram then treats each row alone. For a row, every depth point that counts as
 * visible links two pixels one separation apart, and the links are collected in `same`. Colours
 * are given out only after all links are made, from right to left, and oversampled pixels are
 * averaged at the end. The output depends only on the scene and the options, since the noise is a
 * hash of position and seed.
 */
#include "support/stereogram_generators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace {

constexpr float depthOfField = 1.0f / 3.0f;

// The eyes' separation in pixels of the picture: twice the far plane's separation.
double EyeSeparation(const GeneratorOptions& options) {
  return 2.0 * options.farSeparation;
}

// Links the pixels left and right in the row's chains, which `same` keeps sorted: each pixel
// points at a pixel to its right it must equal, or at itself.
void Link(std::vector<uint32_t>& same, uint32_t left, uint32_t right) {
  for (uint32_t l = same[left]; l != left && l != right; l = same[left]) {
    if (l < right) {
      left = l;
    } else {
      same[left] = right;
      left = right;
      right = l;
    }
  }
  same[left] = right;
}

// Unsigned arithmetic wraps by definition, so the same position and seed give the same value on
// any platform.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  return h ^ (h >> 15);
}

using Rgb = std::array<uint8_t, 3>;

uint8_t Clamped(double value) {
  // Clamping comes before the cast, because converting an out-of-range double to uint8_t is
  // undefined.
  return uint8_t(std::clamp(value, 0.0, 255.0));
}

// A tile of stripes and discs in a few flat colours.
Rgb TiledColour(uint32_t x, uint32_t y, const GeneratorOptions& options) {
  // The pattern repeats at the far plane's separation, so farSeparation must be at least 1. The
  // tests below go in order of precedence: discs of radius under 9 in 32 x 32 cells cover the
  // diagonal bands, and those cover the level stripes.
  const uint32_t tx = x % uint32_t(options.farSeparation);
  const uint32_t ty = y % 64;
  const int cx = int(tx % 32) - 16;
  const int cy = int(ty % 32) - 16;
  if (cx * cx + cy * cy < 81) return {230, 60, 40};
  if ((tx + ty) / 7 % 3 == 0) return {30, 90, 200};
  if (ty / 5 % 2 == 0) return {240, 220, 90};
  return {40, 160, 70};
}

// Soft shading, some edges and a fine grain, as a photograph of a surface has.
Rgb PhotoColour(uint32_t x, uint32_t y, const GeneratorOptions& options) {
  const uint32_t tx = x % uint32_t(options.farSeparation);
  const double shade = 40 * std::sin(tx * 0.21 + y * 0.05) * std::cos(y * 0.17 - tx * 0.09) +
                       30 * std::sin((tx + 3.0 * y) * 0.043);
  const double edge = (tx * 7 + y * 3) % 97 < 30 ? 35 : 0;
  // The remainder 0 to 40 becomes -20 to 20. Hashing tx instead of x makes the grain repeat along
  // with the tile.
  const double grain = double(Hash(tx, y, options.seed) % 41) - 20;
  return {Clamped(120 + shade + edge + grain), Clamped(100 + 0.8 * shade + grain),
          Clamped(80 + 0.5 * shade - edge + grain)};
}

// The colour of a pixel that copies no other: x in the oversampled row's pixels.
Rgb FreeColour(uint32_t x, uint32_t y, const GeneratorOptions& options) {
  // All oversampled pixels of one column get the same free colour, so averaging does not wash out
  // the dots.
  const uint32_t column = x / uint32_t(options.oversample);
  const uint32_t h = Hash(column, y, options.seed);
  switch (options.texture) {
    case Texture::ColourDots:
      return {uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
    case Texture::BlackWhiteDots:
      return (h >> 7 & 1) != 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    case Texture::Tiled:
      return TiledColour(column, y, options);
    case Texture::PhotoLike:
      return PhotoColour(column, y, options);
  }
  return {};
}

// The pair of oversampled pixels that the depth point at oversampled x links, by the linking.
std::pair<int, int> LinkedPair(const GeneratorOptions& options, int x, int separation, int y) {
  switch (options.linking) {
    case GeneratorLinking::Right:
      return {x - separation, x};
    case GeneratorLinking::Left:
      return {x, x + separation};
    case GeneratorLinking::Symmetric:
      break;
  }
  // An odd separation cannot be halved evenly, so the spare pixel changes side with the row: 81
  // puts left at x - 40 in even rows and x - 41 in odd ones.
  const int left = x - (separation + (separation & y & 1)) / 2;
  return {left, left + separation};
}

void DrawRow(const DepthScene& scene, const GeneratorOptions& options, uint32_t y,
             RgbaPicture& picture) {
  const int k = options.oversample;
  const uint32_t wide = scene.size.width * uint32_t(k);
  std::vector<uint32_t> same(wide);
  // Each pixel starts out pointing at itself, which means it copies no other.
  std::iota(same.begin(), same.end(), 0u);
  std::vector<uint8_t> seen(scene.size.width);
  for (uint32_t x = 0; x < scene.size.width; ++x) {
    // Visibility is found once per picture column and serves all k oversampled pixels in it.
    seen[x] = !options.hiddenSurfaces || SeenByBothEyes(scene, options, x, y);
  }
  for (uint32_t x = 0; x < wide; ++x) {
    const uint32_t column = x / uint32_t(k);
    if (!seen[column]) continue;
    // Rounding after the scaling by k gives finer depth steps: with k = 4 the separation moves in
    // quarters of a picture pixel.
    const int separation = int(std::lround(k * GeneratorSeparation(options, scene.At(column, y))));
    auto [left, right] = LinkedPair(options, int(x), separation, int(y));
    // A pair that reaches beyond either end of the row is dropped, and its pixels stay free unless
    // another link takes them.
    if (left >= 0 && right < int(wide)) Link(same, uint32_t(left), uint32_t(right));
  }
  std::vector<Rgb> colours(wide);
  // Links point only to the right, so going from the right end finds the colour to copy already
  // set.
  for (uint32_t x = wide; x-- > 0;) {
    colours[x] = same[x] == x ? FreeColour(x, y, options) : colours[same[x]];
  }
  for (uint32_t x = 0; x < scene.size.width; ++x) {
    uint8_t* pixel = &picture.rgba[(size_t{y} * scene.size.width + x) * 4];
    for (int channel = 0; channel < 3; ++channel) {
      int sum = 0;
      for (int i = 0; i < k; ++i) sum += colours[x * k + i][channel];
      // Adding k / 2 rounds the average to nearest.
      pixel[channel] = uint8_t((sum + k / 2) / k);
    }
    pixel[3] = 255;
  }
}

float Smooth(float edge0, float edge1, float v) {
  float t = std::clamp((v - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// Later shapes replace earlier ones where they overlap. The dome peaks at sqrt(0.04) * 4.5 = 0.9,
// the slab runs from 0.3 at its top to 0.8 at its bottom, and the small disc is flat at 0.6.
// Scaling dy by the aspect keeps the circles round.
float ShapesDepth(float fx, float fy, float aspect) {
  float z = 0;
  float dx = fx - 0.32f;
  float dy = (fy - 0.45f) * aspect;
  float cap = 0.04f - (dx * dx + dy * dy);
  if (cap > 0) z = std::sqrt(cap) * 4.5f;
  if (fx > 0.55f && fx < 0.85f && fy > 0.2f && fy < 0.8f) z = 0.3f + 0.5f * (fy - 0.2f) / 0.6f;
  float ex = fx - 0.25f;
  float ey = (fy - 0.8f) * aspect;
  if (ex * ex + ey * ey < 0.006f) z = 0.6f;
  return z;
}

float RampsDepth(float fx, float fy) {
  float z = 0.5f * fx;
  // The pyramid is 1 at its centre and reaches 0 a quarter of the picture away; the maximum lets
  // it rise out of the ramp.
  float pyramid = 1 - 4 * std::max(std::abs(fx - 0.35f), std::abs(fy - 0.5f));
  z = std::max(z, pyramid);
  if (fx > 0.65f && fx < 0.9f && fy > 0.15f && fy < 0.85f) z = 0.9f - 0.8f * (fy - 0.15f) / 0.7f;
  return z;
}

float ThinDepth(uint32_t x, uint32_t y, PictureSize size) {
  const float fx = float(x) / size.width;
  const float fy = float(y) / size.height;
  // Upright bars one to four pixels wide, nearer from left to right.
  for (uint32_t bar = 0; bar < 4; ++bar) {
    // At a width of 640 the bars start at columns 192, 243, 294 and 345.
    uint32_t left = size.width * (30 + 8 * bar) / 100;
    if (x >= left && x < left + bar + 1 && fy > 0.1f && fy < 0.45f) return 0.4f + 0.15f * bar;
  }
  // A wire frame three pixels wide.
  const uint32_t frameLeft = size.width * 70 / 100, frameRight = size.width * 90 / 100;
  const uint32_t frameTop = size.height * 15 / 100, frameBottom = size.height * 45 / 100;
  const bool inFrame = x >= frameLeft && x < frameRight && y >= frameTop && y < frameBottom;
  const bool onFrame =
      x < frameLeft + 3 || x + 3 >= frameRight || y < frameTop + 3 || y + 3 >= frameBottom;
  if (inFrame && onFrame) return 0.8f;
  // A thin ring and a thin rising line.
  float dx = (fx - 0.45f) * size.width;
  float dy = (fy - 0.72f) * size.height;
  // The distance is measured in pixels, so the ring stays round and about four pixels thick at any
  // picture shape.
  float r = std::sqrt(dx * dx + dy * dy);
  if (std::abs(r - 0.18f * size.height) < 2.0f) return 0.7f;
  if (y > size.height * 55 / 100 && y < size.height * 90 / 100 && x % 40 < 2 &&
      x > size.width * 70 / 100)
    return 0.3f + 0.6f * fy;
  return 0.1f;
}

float TerrainDepth(float fx, float fy) {
  // The waves reach at most 0.25 + 0.2 from the middle, so z stays within 0.05 to 0.95. Smooth
  // fades the second wave in from the left.
  float z = 0.5f + 0.25f * std::sin(fx * 9.0f) * std::cos(fy * 7.0f) +
            0.2f * std::sin((fx + 2 * fy) * 5.0f) * Smooth(0.1f, 0.9f, fx);
  return std::clamp(z, 0.0f, 1.0f);
}

}  // namespace

double GeneratorSeparation(const GeneratorOptions& options, float z) {
  // Nearer points get smaller separations. With farSeparation 100 the eyes are 200 apart, so z = 0
  // gives 200 / 2 = 100 and z = 1 gives (2/3 * 200) / (5/3) = 80.
  return (1 - depthOfField * z) * EyeSeparation(options) / (2 - depthOfField * z);
}

bool SeenByBothEyes(const DepthScene& scene, const GeneratorOptions& options, uint32_t x,
                    uint32_t y) {
  const float z = scene.At(x, y);
  const float eyes = float(EyeSeparation(options));
  for (uint32_t t = 1;; ++t) {
    // The height of the line of sight t columns to either side. With z = 0 and eyes 200 apart it
    // rises 0.06 a column, so it passes the nearest depth at t = 17 and the search ends.
    float sight = z + 2 * (2 - depthOfField * z) * float(t) / (depthOfField * eyes);
    // This must come before the reads below, as it also stops t from leaving the row on either
    // side.
    if (sight >= 1 || t > x || x + t >= scene.size.width) return true;
    if (scene.At(x - t, y) >= sight || scene.At(x + t, y) >= sight) return false;
  }
}

RgbaPicture DrawGeneratorStereogram(const DepthScene& scene, const GeneratorOptions& options) {
  RgbaPicture picture;
  picture.size = scene.size;
  picture.rgba.resize(size_t{scene.size.width} * scene.size.height * 4);
  for (uint32_t y = 0; y < scene.size.height; ++y) DrawRow(scene, options, y, picture);
  return picture;
}

DepthScene MakeScene(SceneKind kind, PictureSize size) {
  DepthScene scene;
  scene.size = size;
  scene.depth.resize(size_t{size.width} * size.height);
  const float aspect = float(size.height) / float(size.width);
  for (uint32_t y = 0; y < size.height; ++y) {
    for (uint32_t x = 0; x < size.width; ++x) {
      const float fx = float(x) / size.width;
      const float fy = float(y) / size.height;
      float z = 0;
      switch (kind) {
        case SceneKind::Shapes:
          z = ShapesDepth(fx, fy, aspect);
          break;
        case SceneKind::Ramps:
          z = RampsDepth(fx, fy);
          break;
        case SceneKind::Thin:
          z = ThinDepth(x, y, size);
          break;
        case SceneKind::Terrain:
          z = TerrainDepth(fx, fy);
          break;
      }
      // The separation formula and the sight test count on depths from 0 to 1.
      scene.depth[size_t{y} * size.width + x] = std::clamp(z, 0.0f, 1.0f);
    }
  }
  return scene;
}

std::string SceneName(SceneKind kind) {
  switch (kind) {
    case SceneKind::Shapes:
      return "shapes";
    case SceneKind::Ramps:
      return "ramps";
    case SceneKind::Thin:
      return "thin";
    case SceneKind::Terrain:
      return "terrain";
  }
  return "";
}

std::string LinkingName(GeneratorLinking linking) {
  switch (linking) {
    case GeneratorLinking::Right:
      return "right";
    case GeneratorLinking::Left:
      return "left";
    case GeneratorLinking::Symmetric:
      return "symmetric";
  }
  return "";
}

// Without a default case, a compiler that checks enum switches can warn when a new texture has no
// name here.
std::string TextureName(Texture texture) {
  switch (texture) {
    case Texture::ColourDots:
      return "colour dots";
    case Texture::BlackWhiteDots:
      return "b/w dots";
    case Texture::Tiled:
      return "tiled";
    case Texture::PhotoLike:
      return "photo-like";
  }
  return "";
}
