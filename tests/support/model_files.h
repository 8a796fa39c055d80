#pragma once

#include <array>
#include <cstdint>
#include <vector>

// A triangle mesh as the tests write it into model files.
struct Mesh {
  std::vector<std::array<double, 3>> vertices;
  std::vector<std::array<uint32_t, 3>> triangles;
};

// A sphere about the origin of `segments` around (a multiple of 4, so that its bounds are the
// sphere's) and `rings` from pole to pole (even).
Mesh UvSphere(double radius, int segments, int rings);
// A box about the origin of half sides hx, hy, hz.
Mesh Box(double hx, double hy, double hz);
// A closed cylinder about the origin, its axis along y, of `segments` around (a multiple of 4).
Mesh Cylinder(double radius, double halfHeight, int segments);
// The mesh turned by `degrees` about y, right-handed (+x towards -z).
Mesh TurnedAboutY(Mesh mesh, double degrees);

std::vector<uint8_t> BinaryStl(const Mesh& mesh);
std::vector<uint8_t> AsciiStl(const Mesh& mesh);
std::vector<uint8_t> WavefrontObj(const Mesh& mesh);
// A glTF file with its buffer inside, as a data URI.
std::vector<uint8_t> EmbeddedGltf(const Mesh& mesh);
