#include "model/model_depth.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cmath>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include "image/image_error.h"
#include "image/model_format.h"
#include "model/ply_check.h"

namespace {

std::string Extension(std::string_view name) {
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) return "";
  std::string extension(name.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

[[noreturn]] void Refuse(const std::string& name, const std::string& why) {
  throw ImageError{name + ": " + why};
}

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix product{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) product[i][j] += a[i][k] * b[k][j];
    }
  }
  return product;
}

// Turns by `degrees` about one axis, right-handed: a positive turn about y takes +x towards -z.
Matrix Turn(int axis, double degrees) {
  double radians = degrees * std::numbers::pi / 180;
  double c = std::cos(radians), s = std::sin(radians);
  // Whole quarter turns exactly, so that a side view keeps the model's planes exact.
  if (std::fmod(degrees, 90.0) == 0) {
    c = std::round(c);
    s = std::round(s);
  }
  if (axis == 0) return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
  if (axis == 1) return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
  return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}

// The model's coordinates turned into the view's: x right, y up, z towards the viewer.
Matrix ViewTurn(const ModelView& view) {
  Matrix side = Turn(1, 0);
  switch (view.side) {
    case ModelSide::Front:
      break;
    case ModelSide::Back:
      side = Turn(1, 180);
      break;
    case ModelSide::Left:  // the model's -x towards the viewer
      side = Turn(1, 90);
      break;
    case ModelSide::Right:
      side = Turn(1, -90);
      break;
    case ModelSide::Top:  // the model's +y towards the viewer, its back up
      side = Turn(0, 90);
      break;
    case ModelSide::Bottom:
      side = Turn(0, -90);
      break;
  }
  return Multiply(Turn(2, view.roll),
                  Multiply(Turn(0, view.pitch), Multiply(Turn(1, view.yaw), side)));
}

using Point = ModelPoint;

// A mesh of triangles as it stands in the scene: its node's transform into the scene's
// coordinates, and the view's turn, in one.
struct PlacedMesh {
  const aiMesh* mesh;
  std::array<std::array<double, 4>, 3> transform;
};

Point Place(const PlacedMesh& placed, const aiVector3D& v) {
  const auto& m = placed.transform;
  return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3],
          m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3],
          m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3]};
}

// Every mesh of triangles under every node, with what the scene holds besides, for the reasons a
// model is refused.
struct SceneMeshes {
  std::vector<PlacedMesh> meshes;
  uint64_t triangles = 0;
  uint64_t pointsAndLines = 0;
};

SceneMeshes GatherMeshes(const aiScene& scene, const Matrix& turn, const std::string& name) {
  SceneMeshes found;
  // A hostile file may nest nodes deeply: the tree is walked without recursion.
  std::vector<std::pair<const aiNode*, aiMatrix4x4>> pending{{scene.mRootNode, aiMatrix4x4()}};
  while (!pending.empty()) {
    auto [node, parent] = pending.back();
    pending.pop_back();
    if (node == nullptr) continue;
    aiMatrix4x4 transform = parent * node->mTransformation;
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
      pending.emplace_back(node->mChildren[i], transform);
    }
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
      if (node->mMeshes[i] >= scene.mNumMeshes) continue;
      const aiMesh* mesh = scene.mMeshes[node->mMeshes[i]];
      if (!(mesh->mPrimitiveTypes & (aiPrimitiveType_TRIANGLE | aiPrimitiveType_POLYGON))) {
        found.pointsAndLines += mesh->mNumFaces;
        continue;
      }
      for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        found.triangles += std::max(mesh->mFaces[f].mNumIndices, 2u) - 2;
      }
      if (found.triangles > maxModelTriangles) {
        Refuse(name, "more than " + std::to_string(maxModelTriangles) + " triangles");
      }
      PlacedMesh placed{mesh, {}};
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
          double sum = 0;
          for (int k = 0; k < 3; ++k) sum += turn[r][k] * transform[k][c];
          placed.transform[r][c] = sum;
        }
      }
      found.meshes.push_back(placed);
    }
  }
  return found;
}

// The scene's triangles in the view's coordinates.
class SceneTriangles final : public ModelTriangles {
 public:
  explicit SceneTriangles(const SceneMeshes& scene) : scene_(scene) {}
  void ForEach(const TriangleVisitor& draw) const override;

 private:
  const SceneMeshes& scene_;
};

void SceneTriangles::ForEach(const TriangleVisitor& draw) const {
  for (const PlacedMesh& placed : scene_.meshes) {
    const aiMesh& mesh = *placed.mesh;
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
      const aiFace& face = mesh.mFaces[f];
      const unsigned* index = face.mIndices;
      // A polygon left whole (see ReadScene) as a fan of triangles.
      for (unsigned corner = 2; corner < face.mNumIndices; ++corner) {
        unsigned i0 = index[0], i1 = index[corner - 1], i2 = index[corner];
        if (i0 >= mesh.mNumVertices || i1 >= mesh.mNumVertices || i2 >= mesh.mNumVertices) {
          continue;
        }
        Point a = Place(placed, mesh.mVertices[i0]);
        Point b = Place(placed, mesh.mVertices[i1]);
        Point c = Place(placed, mesh.mVertices[i2]);
        draw(a, b, c);
      }
    }
  }
}

// The files a model names besides itself (an OBJ's materials, a glTF's buffers and textures) are
// not read: a model is its own bytes, as every file the programs read is one file, and a hostile
// one reads nothing else of the disk.
class NoOtherFiles final : public Assimp::IOSystem {
 public:
  bool Exists(const char*) const override { return false; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char*, const char*) override { return nullptr; }
  void Close(Assimp::IOStream*) override {}
};

const aiScene* ReadScene(Assimp::Importer& importer, FileBytes bytes, const std::string& name) {
  importer.SetIOHandler(new NoOtherFiles);  // the importer owns it
  if (bytes.empty()) Refuse(name, "the file is empty");
  std::string hint = Extension(name);
  if (!hint.empty()) hint.erase(0, 1);
  // Assimp's PLY reader loops on a header that breaks the format's grammar, crashes on a body
  // that ends early or names vertices that are not there, and leaves faces behind that its
  // triangulation then aborts on: a PLY file is held to the format here, and its polygons are
  // cut into fans. Assimp takes a file
  // for PLY by its first bytes where its name names no format.
  static constexpr std::string_view plySignature = "ply";
  bool ply = hint == "ply" || (!IsModelName(name) && bytes.size() >= plySignature.size() &&
                               std::equal(plySignature.begin(), plySignature.end(), bytes.begin()));
  if (ply) {
    if (std::string fault = PlyFault(bytes); !fault.empty()) {
      Refuse(name, "not a model that can be read: " + fault);
    }
  }
  // Points and lines are kept apart from the triangles, to tell a model of no triangles.
  unsigned flags = aiProcess_SortByPType | (ply ? 0u : unsigned{aiProcess_Triangulate});
  const aiScene* scene = nullptr;
  try {
    scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), flags, hint.c_str());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    Refuse(name, "not a model that can be read");
  }
  if (scene == nullptr || scene->mRootNode == nullptr) {
    std::string why = importer.GetErrorString();
    // Assimp catches running out of memory itself and keeps the exception's own text, which a
    // reason taken from the file's words can hold as well: only that text alone is taken for it.
    if (why == std::bad_alloc().what()) throw std::bad_alloc();
    Refuse(name, "not a model that can be read" + (why.empty() ? "" : ": " + why));
  }
  return scene;
}

}  // namespace

DecodedPicture ModelDepthPicture(FileBytes bytes, const std::string& name, const ModelView& view,
                                 PictureSize size, const DepthRange& range) {
  // Before the file is read, as TriangleDepthPicture checks it again.
  PictureBytes(name, size, sizeof(float));
  CheckDecodedSize(name, size);
  Assimp::Importer importer;
  const aiScene* scene = ReadScene(importer, bytes, name);
  SceneMeshes meshes = GatherMeshes(*scene, ViewTurn(view), name);
  if (meshes.triangles == 0) {
    Refuse(name, meshes.pointsAndLines > 0 ? "the model has only points or lines, no triangles"
                                           : "the model holds no triangles");
  }
  return TriangleDepthPicture(SceneTriangles(meshes), name, view.fieldOfView, size, range);
}

IndexedPicture ModelDepthMap(FileBytes bytes, const std::string& name, PictureSize limit) {
  if (limit.width == 0 || limit.height == 0) limit = defaultModelDepthSize;
  return MakeDepthMap(LuminanceOf(ModelDepthPicture(bytes, name, {}, limit)), false);
}
