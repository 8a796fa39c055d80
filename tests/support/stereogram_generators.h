#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/picture.h"

// Stereogram generators of other kinds than kaldrix, for the reveal's tests: the ways other
// programs link pixels, hide surfaces, oversample and texture their pictures, drawn from depth
// maps of several kinds.

// A depth map, row by row, 0 (the far plane) to 1 (nearest).
struct DepthScene {
  PictureSize size;
  std::vector<float> depth;

  float At(uint32_t x, uint32_t y) const { return depth[size_t{y} * size.width + x]; }
};

enum class SceneKind {
  Shapes,  // a sphere's cap, a raised box with a ramp on it, a flat disc
  Ramps,   // a slope across the picture, a pyramid and a ramp down it
  Thin,    // bars of one to four pixels, a wire frame and a thin ring over a far plane
  Terrain  // smooth hills and valleys everywhere, no flat part
};

DepthScene MakeScene(SceneKind kind, PictureSize size);
std::string SceneName(SceneKind kind);

// Which pixel of a linked pair a depth point is drawn at: the right one (the left copied to the
// right, as most generators draw), the left one (drawn from the right side), or the point
// midway between them.
enum class GeneratorLinking { Right, Left, Symmetric };

enum class Texture {
  ColourDots,
  BlackWhiteDots,
  Tiled,     // a small drawn pattern of stripes and discs, tiled at the far plane's separation
  PhotoLike  // soft shading with fine grain and edges, tiled at the far plane's separation
};

std::string LinkingName(GeneratorLinking linking);
std::string TextureName(Texture texture);

struct GeneratorOptions {
  GeneratorLinking linking = GeneratorLinking::Right;
  bool hiddenSurfaces = true;  // no link for a point that one eye does not see
  int oversample = 1;          // drawn this many times as wide, then averaged back
  Texture texture = Texture::ColourDots;
  int farSeparation = 100;  // the far plane's separation; the nearest is four fifths of it
  uint32_t seed = 1;
};

// The separation of depth z, in pixels of the picture (a fraction where oversampled).
double GeneratorSeparation(const GeneratorOptions& options, float z);

// Whether both eyes see the point at x of row y: no nearer point lies on either line of sight.
bool SeenByBothEyes(const DepthScene& scene, const GeneratorOptions& options, uint32_t x,
                    uint32_t y);

// The stereogram of the scene, opaque.
RgbaPicture DrawGeneratorStereogram(const DepthScene& scene, const GeneratorOptions& options);
