/*
 * Recognises model files from a table that pairs an extension with the bytes such a file starts
 * with. Both public questions go through FindExtension: IsModelName stops at the extension, while
 * IsModelFile goes on to compare the first bytes. A format with an empty signature is accepted on
 * its extension alone.
 */
#include "image/model_format.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

struct ModelExtension {
  std::string_view extension;
  std::string_view signature;  // empty: the format has none
};

// Extensions are kept in lower case with their dot, the form FindExtension compares with.
constexpr std::array<ModelExtension, 9> modelExtensions = {{{".stl", ""},
                                                            {".obj", ""},
                                                            {".ply", "ply"},
                                                            {".off", ""},
                                                            {".gltf", ""},
                                                            {".glb", "glTF"},
                                                            {".3ds", "\x4D\x4D"},
                                                            {".dae", ""},
                                                            {".fbx", ""}}};

const ModelExtension* FindExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  size_t slash = name.rfind('/');
  // A dot before the last slash belongs to a directory: "a.obj/scene" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && slash > dot)) {
    return nullptr;
  }
  std::string extension(name.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto found =
      std::find_if(modelExtensions.begin(), modelExtensions.end(),
                   [&](const ModelExtension& entry) { return entry.extension == extension; });
  return found == modelExtensions.end() ? nullptr : &*found;
}

}  // namespace

bool IsModelName(std::string_view name) {
  return FindExtension(name) != nullptr;
}

bool IsModelFile(std::string_view name, const uint8_t* bytes, size_t size) {
  const ModelExtension* entry = FindExtension(name);
  if (entry == nullptr) return false;
  std::string_view signature = entry->signature;
  // The size test comes first so that memcmp stays within a short file: two bytes of a .glb are
  // refused.
  return size >= signature.size() && std::memcmp(bytes, signature.data(), signature.size()) == 0;
}
