/*
 * Builds simple triangle meshes and writes them out as STL, OBJ or glTF bytes. The shapes share
 * vertices through indices and wind each triangle counterclockwise seen from outside; the writers
 * keep that order, which matters because the STL normals are left zero. Binary numbers are
 * appended as they lie in memory, so the host must be little-endian, as STL and glTF are.
 */
#include "support/model_files.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <string>

namespace {

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

void Append(std::vector<uint8_t>& bytes, const void* data, size_t size) {
  const auto* from = static_cast<const uint8_t*>(data);
  bytes.insert(bytes.end(), from, from + size);
}

// Each three bytes make a 24-bit group, written as four digits of six bits. A short last group is
// filled with zero bits and '=': the single byte 4D gives 19, 16 and two pads, "TQ==".
std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= bytes[i + 2];
    text += digits[(group >> 18) & 63];
    text += digits[(group >> 12) & 63];
    text += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? digits[group & 63] : '=';
  }
  return text;
}

}  // namespace

// Each ring has its own `segments` vertices, the poles too, where they all but coincide. With 8
// segments and 4 rings that makes 5 * 8 = 40 vertices and 48 triangles.
Mesh UvSphere(double radius, int segments, int rings) {
  Mesh mesh;
  for (int ring = 0; ring <= rings; ++ring) {
    double polar = std::numbers::pi * ring / rings;
    for (int segment = 0; segment < segments; ++segment) {
      double around = 2 * std::numbers::pi * segment / segments;
      mesh.vertices.push_back({radius * std::sin(polar) * std::cos(around),
                               radius * std::cos(polar),
                               radius * std::sin(polar) * std::sin(around)});
    }
  }
  for (int ring = 0; ring < rings; ++ring) {
    for (int segment = 0; segment < segments; ++segment) {
      uint32_t a = ring * segments + segment;
      // The modulo joins the last segment to the first, so no seam vertices are needed.
      uint32_t b = ring * segments + (segment + 1) % segments;
      uint32_t c = a + segments, d = b + segments;
      // At the first pole a and b are the same point, and at the last one c and d are, so the
      // triangle that would have no area is left out.
      if (ring != 0) mesh.triangles.push_back({a, b, c});
      if (ring != rings - 1) mesh.triangles.push_back({b, d, c});
    }
  }
  return mesh;
}

Mesh Box(double hx, double hy, double hz) {
  Mesh mesh;
  for (int i = 0; i < 8; ++i) {
    // The bits of i choose the signs of x, y and z: corner 5, binary 101, is (hx, -hy, hz). The
    // triangle table below relies on this numbering.
    mesh.vertices.push_back({i & 1 ? hx : -hx, i & 2 ? hy : -hy, i & 4 ? hz : -hz});
  }
  mesh.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                    {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  return mesh;
}

Mesh Cylinder(double radius, double halfHeight, int segments) {
  Mesh mesh;
  for (double y : {-halfHeight, halfHeight}) {
    for (int segment = 0; segment < segments; ++segment) {
      double around = 2 * std::numbers::pi * segment / segments;
      mesh.vertices.push_back({radius * std::cos(around), y, radius * std::sin(around)});
    }
  }
  // The two rims take indices 0 to 2 * segments - 1, so the bottom centre comes next and the top
  // centre is bottom + 1.
  uint32_t bottom = mesh.vertices.size();
  mesh.vertices.push_back({0, -halfHeight, 0});
  mesh.vertices.push_back({0, halfHeight, 0});
  for (int segment = 0; segment < segments; ++segment) {
    uint32_t a = segment, b = (segment + 1) % segments;
    uint32_t c = a + segments, d = b + segments;
    mesh.triangles.push_back({a, c, b});
    mesh.triangles.push_back({b, c, d});
    mesh.triangles.push_back({bottom, a, b});
    mesh.triangles.push_back({bottom + 1, d, c});
  }
  return mesh;
}

Mesh TurnedAboutY(Mesh mesh, double degrees) {
  double radians = degrees * std::numbers::pi / 180;
  double c = std::cos(radians), s = std::sin(radians);
  // The new triple is complete before it is assigned, so z is still computed from the old x. At 90
  // degrees (1, 0, 0) becomes (0, 0, -1).
  for (auto& v : mesh.vertices) v = {c * v[0] + s * v[2], v[1], -s * v[0] + c * v[2]};
  return mesh;
}

// The layout is 80 header bytes, a 4-byte count and 50 bytes a triangle (12 normal, 36 corners, 2
// attributes), so a box takes 84 + 12 * 50 = 684. Fields are appended one by one, since a struct
// could bring padding.
std::vector<uint8_t> BinaryStl(const Mesh& mesh) {
  std::vector<uint8_t> bytes(80, 0);
  uint32_t count = mesh.triangles.size();
  Append(bytes, &count, 4);
  for (const auto& triangle : mesh.triangles) {
    float normal[3] = {0, 0, 0};
    Append(bytes, normal, sizeof normal);
    for (uint32_t index : triangle) {
      float corner[3];
      for (int k = 0; k < 3; ++k) corner[k] = float(mesh.vertices[index][k]);
      Append(bytes, corner, sizeof corner);
    }
    uint16_t attributes = 0;
    Append(bytes, &attributes, 2);
  }
  return bytes;
}

std::vector<uint8_t> AsciiStl(const Mesh& mesh) {
  std::ostringstream text;
  // Nine significant digits are enough to tell any two floats apart.
  text.precision(9);
  text << "solid test\n";
  for (const auto& triangle : mesh.triangles) {
    text << " facet normal 0 0 0\n  outer loop\n";
    for (uint32_t index : triangle) {
      const auto& v = mesh.vertices[index];
      text << "   vertex " << v[0] << " " << v[1] << " " << v[2] << "\n";
    }
    text << "  endloop\n endfacet\n";
  }
  text << "endsolid test\n";
  return Bytes(text.str());
}

std::vector<uint8_t> WavefrontObj(const Mesh& mesh) {
  std::ostringstream text;
  text.precision(9);
  for (const auto& v : mesh.vertices) text << "v " << v[0] << " " << v[1] << " " << v[2] << "\n";
  for (const auto& t : mesh.triangles) {
    // OBJ counts vertices from 1, so triangle {0, 2, 1} becomes "f 1 3 2".
    text << "f " << t[0] + 1 << " " << t[1] + 1 << " " << t[2] + 1 << "\n";
  }
  return Bytes(text.str());
}

std::vector<uint8_t> EmbeddedGltf(const Mesh& mesh) {
  std::vector<uint8_t> buffer;
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  for (const auto& v : mesh.vertices) {
    for (int k = 0; k < 3; ++k) {
      // The bounds are taken after the conversion to float, so that min and max agree with the
      // stored positions and not with the doubles.
      float value = float(v[k]);
      low[k] = std::min(low[k], value);
      high[k] = std::max(high[k], value);
      Append(buffer, &value, 4);
    }
  }
  // The indices start where the positions end. For a box that is 8 * 12 = 96, followed by 144
  // index bytes; a multiple of 12 also keeps the 4-byte indices aligned.
  size_t positionBytes = buffer.size();
  for (const auto& t : mesh.triangles) Append(buffer, t.data(), 12);
  std::ostringstream json;
  json.precision(9);
  json << R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
       << R"("nodes":[{"mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0},)"
       << R"("indices":1}]}],"accessors":[{"bufferView":0,"componentType":5126,"count":)"
       << mesh.vertices.size() << R"(,"type":"VEC3","min":[)" << low[0] << "," << low[1] << ","
       << low[2] << "],\"max\":[" << high[0] << "," << high[1] << "," << high[2] << "]},"
       << R"({"bufferView":1,"componentType":5125,"count":)" << mesh.triangles.size() * 3
       << R"(,"type":"SCALAR"}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)"
       << positionBytes << R"(},{"buffer":0,"byteOffset":)" << positionBytes << R"(,"byteLength":)"
       << buffer.size() - positionBytes << R"(}],"buffers":[{"byteLength":)" << buffer.size()
       << R"(,"uri":"data:application/octet-stream;base64,)" << Base64(buffer) << "\"}]}";
  return Bytes(json.str());
}
