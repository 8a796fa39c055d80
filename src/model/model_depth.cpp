#include "model/model_depth.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/MemoryIOWrapper.h>
#include <algorithm>
#include <array>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include "image/image_error.h"
#include "image/model_format.h"
#include "model/depth_buffer.h"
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

struct Point {
  double x, y, z;
};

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

struct Box {
  Point low{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
            std::numeric_limits<double>::infinity()};
  Point high{-low.x, -low.y, -low.z};

  void Add(const Point& p) {
    low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
    high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
  }
};

bool HasArea(const Point& a, const Point& b, const Point& c) {
  Point u{b.x - a.x, b.y - a.y, b.z - a.z};
  Point v{c.x - a.x, c.y - a.y, c.z - a.z};
  return u.y * v.z - u.z * v.y != 0 || u.z * v.x - u.x * v.z != 0 || u.x * v.y - u.y * v.x != 0;
}

// Calls draw(a, b, c) with the view coordinates of every triangle of some area.
template <typename Draw>
void ForEachTriangle(const SceneMeshes& scene, Draw&& draw) {
  for (const PlacedMesh& placed : scene.meshes) {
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
        if (HasArea(a, b, c)) draw(a, b, c);
      }
    }
  }
}

// The view's coordinates of the model's bounds, after the checks that need every triangle.
Box ModelBounds(const SceneMeshes& scene, const std::string& name) {
  Box box;
  uint64_t drawn = 0;
  bool finite = true;
  ForEachTriangle(scene, [&](const Point& a, const Point& b, const Point& c) {
    for (const Point& p : {a, b, c}) {
      finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
      box.Add(p);
    }
    ++drawn;
  });
  if (!finite) Refuse(name, "the model has coordinates that are not finite numbers");
  if (drawn == 0) Refuse(name, "every triangle of the model is degenerate (has no area)");
  return box;
}

// From the view's coordinates to the picture's: the projection, then the fit of its bounds.
class Projection {
 public:
  Projection(const Box& box, const ModelView& view, PictureSize size)
      : centre_{(box.low.x + box.high.x) / 2, (box.low.y + box.high.y) / 2,
                (box.low.z + box.high.z) / 2},
        perspective_(view.fieldOfView > 0) {
    if (perspective_) {
      // The viewer stands where the field of view takes in the sphere around the bounds.
      double radius =
          std::hypot(box.high.x - centre_.x, box.high.y - centre_.y, box.high.z - centre_.z);
      distance_ = radius / std::sin(view.fieldOfView * std::numbers::pi / 360) + radius * 1e-6;
    }
    Box projected;
    for (double x : {box.low.x, box.high.x}) {
      for (double y : {box.low.y, box.high.y}) {
        for (double z : {box.low.z, box.high.z}) projected.Add(Flat({x, y, z}));
      }
    }
    Fit(projected, size);
  }

  // The picture's point of a view's point; its depth larger nearer.
  ScreenPoint operator()(const Point& p) const {
    Point flat = Flat(p);
    return {width_ / 2 + (flat.x - middleX_) * scale_, height_ / 2 - (flat.y - middleY_) * scale_,
            flat.z};
  }

  // The depth of a picture's depth value, as the distance in front of the model's centre.
  double Depth(double value) const { return perspective_ ? distance_ - 1 / value : value; }

 private:
  // Orthographic: x, y and the depth in front of the centre. In perspective x and y over the
  // distance from the viewer, and the depth value its inverse, which varies linearly across the
  // picture as the depth itself does not.
  Point Flat(const Point& p) const {
    Point centred{p.x - centre_.x, p.y - centre_.y, p.z - centre_.z};
    if (!perspective_) return centred;
    double away = distance_ - centred.z;
    return {centred.x / away, centred.y / away, 1 / away};
  }

  // In perspective the projected box is a bound of the silhouette, not its own bounds; the
  // silhouette is fitted by a second pass over the points (Refit).
  void Fit(const Box& flat, PictureSize size) {
    width_ = size.width;
    height_ = size.height;
    middleX_ = (flat.low.x + flat.high.x) / 2;
    middleY_ = (flat.low.y + flat.high.y) / 2;
    double across = flat.high.x - flat.low.x, down = flat.high.y - flat.low.y;
    double sx = across > 0 ? width_ / across : std::numeric_limits<double>::infinity();
    double sy = down > 0 ? height_ / down : std::numeric_limits<double>::infinity();
    scale_ = std::min(sx, sy);
  }

 public:
  // Fits the picture to the projected points themselves.
  template <typename ForEach>
  void Refit(ForEach&& forEach, PictureSize size) {
    Box flat;
    forEach([&](const Point& a, const Point& b, const Point& c) {
      flat.Add(Flat(a));
      flat.Add(Flat(b));
      flat.Add(Flat(c));
    });
    Fit(flat, size);
  }

  bool Flattened() const { return !std::isfinite(scale_); }

 private:
  Point centre_;
  bool perspective_;
  double distance_ = 0;
  double width_ = 0, height_ = 0, middleX_ = 0, middleY_ = 0, scale_ = 1;
};

DecodedPicture GreyLevels(const DepthBuffer& buffer, const Projection& projection, double halfDepth,
                          const DepthRange& range) {
  const std::vector<float>& values = buffer.depths();
  double nearest = -std::numeric_limits<double>::infinity();
  double farthest = std::numeric_limits<double>::infinity();
  for (float value : values) {
    if (value == DepthBuffer::empty) continue;
    double depth = projection.Depth(value);
    nearest = std::max(nearest, depth);
    farthest = std::min(farthest, depth);
  }
  if (range.nearest) nearest = *range.nearest * halfDepth;
  if (range.farthest) farthest = *range.farthest * halfDepth;
  DecodedPicture picture{buffer.size(), 1, false, std::vector<uint8_t>(values.size(), 0), {}};
  double span = nearest - farthest;
  double steps = double(nearestLevel) - farthestLevel;
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] == DepthBuffer::empty) continue;
    // A surface of one depth lies at the nearest level.
    double share = span > 0 ? (projection.Depth(values[i]) - farthest) / span : 1;
    share = std::clamp(share, 0.0, 1.0);
    picture.samples[i] = static_cast<uint8_t>(std::lround(farthestLevel + share * steps));
  }
  return picture;
}

// The most memory reading a model may take.
constexpr uint64_t maxReadingBytes = 256 * 1024 * 1024;

// What Assimp takes at most while it reads a model, per byte of its files, by the model's kind:
// measured on models of tens of megabytes (kaldrix-pcx depth, the peak resident set less the
// program's own 15 MB) as binary STL 4.3, OBJ 7.3, binary PLY 3.8, OFF 3.4, glTF 3.8 (its
// buffers embedded or beside it), ASCII STL 3.1 and ASCII PLY 2.5, with some room above. The
// kinds not measured are taken as the costliest.
double ReadingCostPerByte(std::string_view kind) {
  if (kind == "stl") return 4.6;
  if (kind == "ply" || kind == "gltf" || kind == "glb") return 4.2;
  if (kind == "off") return 3.8;
  return 7.8;
}

std::string MiB(double bytes) {
  return std::to_string(static_cast<uint64_t>(bytes / (1024 * 1024) + 0.5)) + " MiB";
}

// The files a model names besides itself (a glTF's buffers, an OBJ's materials, textures) are
// read only from the model's own folder and below it, by plain relative names: a hostile model
// reads nothing else of the disk, neither by an absolute path, nor by "..", nor through a link
// that leads out of the folder. Without a folder nothing else is read. Why a name was refused is
// kept for the message, as Assimp says only that the file could not be opened.
class FolderFiles final : public Assimp::IOSystem {
 public:
  // `namesMatter`: the files are the model's geometry (a glTF's buffers), not what it may go
  // without (an OBJ's materials, which are not drawn).
  FolderFiles(const std::string& folder, bool namesMatter, uint64_t modelBytes, double costPerByte)
      : folder_(folder),
        namesMatter_(namesMatter),
        bytesRead_(modelBytes),
        costPerByte_(costPerByte) {}

  bool Exists(const char* file) const override { return Find(file).has_value(); }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* file, const char* mode) override;
  void Close(Assimp::IOStream* stream) override { delete stream; }
  const std::string& refusal() const { return refusal_; }
  // Whether the model is refused whatever Assimp makes of it: it named a file of its geometry
  // outside its folder (Assimp then looks for a file of that name in the folder instead, which is
  // not the file the model names), or one that would take reading it beyond its memory.
  bool mustRefuse() const { return mustRefuse_; }

 private:
  std::optional<std::filesystem::path> Find(std::string_view file) const;
  bool Refuse(std::string_view file, const std::string& why, bool must) const {
    if (refusal_.empty() || (must && !mustRefuse_)) {
      refusal_ = "its file '" + std::string(file) + "' is not read: " + why;
    }
    mustRefuse_ = mustRefuse_ || must;
    return false;
  }

  std::string folder_;
  bool namesMatter_;
  uint64_t bytesRead_;
  double costPerByte_;
  mutable std::string refusal_;
  mutable bool mustRefuse_ = false;
};

// The file a model names, as a path in its folder; none when it may not be read.
std::optional<std::filesystem::path> FolderFiles::Find(std::string_view file) const {
  namespace fs = std::filesystem;
  if (folder_.empty()) {
    return Refuse(file, "a model is read from its own file alone", false), std::nullopt;
  }
  const fs::path named(file);
  if (file.find("://") != std::string_view::npos) {
    return Refuse(file, "it is a URL; only files beside the model are read", namesMatter_),
           std::nullopt;
  }
  if (named.is_absolute()) {
    return Refuse(file, "an absolute path; only files beside the model are read", namesMatter_),
           std::nullopt;
  }
  for (const fs::path& part : named) {
    if (part == "..")
      return Refuse(file, "it names a folder above the model's", namesMatter_), std::nullopt;
  }
  std::error_code error;
  const fs::path root = fs::canonical(folder_, error);
  const fs::path found = fs::canonical(root / named, error);
  if (error) return Refuse(file, "there is no such file beside the model", false), std::nullopt;
  const auto [rootEnd, foundAt] =
      std::mismatch(root.begin(), root.end(), found.begin(), found.end());
  if (rootEnd != root.end()) {
    return Refuse(file, "a link that leads out of the model's folder", namesMatter_), std::nullopt;
  }
  if (!fs::is_regular_file(found) || fs::file_size(found, error) > maxPictureFileBytes) {
    return Refuse(file, "not a file of at most 64 MiB", false), std::nullopt;
  }
  return found;
}

Assimp::IOStream* FolderFiles::Open(const char* file, const char* mode) {
  if (mode == nullptr || mode[0] != 'r') return nullptr;
  std::optional<std::filesystem::path> found = Find(file);
  if (!found) return nullptr;
  std::ifstream in(*found, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) return Refuse(file, "it cannot be read", false), nullptr;
  bytesRead_ += bytes.size();
  if (bytesRead_ * costPerByte_ > maxReadingBytes) {
    return Refuse(file,
                  "reading the model with it would take more than " + MiB(maxReadingBytes) +
                      " (about " + MiB(bytesRead_ * costPerByte_) + ")",
                  true),
           nullptr;
  }
  auto* owned = new uint8_t[bytes.size() + 1];
  std::copy(bytes.begin(), bytes.end(), owned);
  return new Assimp::MemoryIOStream(owned, bytes.size(), true);
}

const aiScene* ReadScene(Assimp::Importer& importer, FileBytes bytes, const std::string& name,
                         const std::string& folder) {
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
  const double costPerByte = ReadingCostPerByte(ply ? "ply" : hint);
  if (bytes.size() * costPerByte > maxReadingBytes) {
    Refuse(name, "reading the model would take more than " + MiB(maxReadingBytes) + " (about " +
                     MiB(bytes.size() * costPerByte) + " for " + MiB(bytes.size()) +
                     " of its kind)");
  }
  const bool gltf = hint == "gltf" || hint == "glb";
  auto* files = new FolderFiles(folder, gltf, bytes.size(), costPerByte);
  importer.SetIOHandler(files);  // the importer owns it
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
  if (files->mustRefuse()) Refuse(name, files->refusal());
  if (scene == nullptr || scene->mRootNode == nullptr) {
    std::string why = importer.GetErrorString();
    // Assimp catches running out of memory itself and keeps the exception's own text, which a
    // reason taken from the file's words can hold as well: only that text alone is taken for it.
    if (why == std::bad_alloc().what()) throw std::bad_alloc();
    if (!files->refusal().empty()) Refuse(name, files->refusal());
    Refuse(name, "not a model that can be read" + (why.empty() ? "" : ": " + why));
  }
  return scene;
}

}  // namespace

DecodedPicture ModelDepthPicture(FileBytes bytes, const std::string& name, const ModelView& view,
                                 PictureSize size, const DepthRange& range,
                                 const std::string& folder) {
  PictureBytes(name, size, sizeof(float));
  CheckDecodedSize(name, size);
  Assimp::Importer importer;
  const aiScene* scene = ReadScene(importer, bytes, name, folder);
  SceneMeshes meshes = GatherMeshes(*scene, ViewTurn(view), name);
  if (meshes.triangles == 0) {
    Refuse(name, meshes.pointsAndLines > 0 ? "the model has only points or lines, no triangles"
                                           : "the model holds no triangles");
  }
  Box box = ModelBounds(meshes, name);
  Projection projection(box, view, size);
  auto forEach = [&](auto&& draw) { ForEachTriangle(meshes, draw); };
  if (view.fieldOfView > 0) projection.Refit(forEach, size);
  if (projection.Flattened()) Refuse(name, "the model is a single point");
  DepthBuffer buffer(size);
  ForEachTriangle(meshes, [&](const Point& a, const Point& b, const Point& c) {
    buffer.Draw(projection(a), projection(b), projection(c));
  });
  const std::vector<float>& depths = buffer.depths();
  if (std::all_of(depths.begin(), depths.end(),
                  [](float depth) { return depth == DepthBuffer::empty; })) {
    Refuse(name, "seen from this side the model covers no pixel (it is flat, seen edge-on)");
  }
  return GreyLevels(buffer, projection, (box.high.z - box.low.z) / 2, range);
}

IndexedPicture ModelDepthMap(FileBytes bytes, const std::string& name, PictureSize limit) {
  if (limit.width == 0 || limit.height == 0) limit = defaultModelDepthSize;
  return MakeDepthMap(LuminanceOf(ModelDepthPicture(bytes, name, {}, limit)), false);
}
