#include "image/import_module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>

#include "image/image_error.h"
#include "image/picture_format.h"

namespace {

template <typename Function>
bool Find(void* module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(module, name));
  return function != nullptr;
}

// A result that releases its bytes through the module that made them.
struct HeldResult {
  explicit HeldResult(decltype(&KaldrixReleaseImportResult) release) : release(release) {}
  ~HeldResult() { release(&result); }
  HeldResult(const HeldResult&) = delete;
  HeldResult& operator=(const HeldResult&) = delete;

  decltype(&KaldrixReleaseImportResult) release;
  KaldrixImportResult result{};
};

void Check(int done, const HeldResult& held) {
  if (!done) throw ImageError{held.result.error};
}

IndexedPicture PictureOf(const KaldrixImportResult& result) {
  IndexedPicture picture;
  picture.size = {result.width, result.height};
  picture.pixels.assign(result.bytes, result.bytes + result.size);
  std::copy(std::begin(result.palette), std::end(result.palette), picture.palette.begin());
  picture.remark.assign(result.remark, strnlen(result.remark, sizeof result.remark));
  return picture;
}

// The directory of the executable as the kernel found it, links resolved; empty when that
// cannot be learnt (no /proc), and never the current directory, where anyone may have put a file
// of the module's name beside a picture.
std::string ExecutableDirectory() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0 || path[0] != '/') return "";
  std::string executable(path, static_cast<size_t>(length));
  return executable.substr(0, executable.rfind('/'));
}

std::string Listed(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += (list.empty() ? "" : ", ") + path;
  return list;
}

}  // namespace

const ImportModuleLoader::Functions& ImportModuleLoader::Load() {
  if (functions_.release != nullptr) return functions_;
  if (!loadFailure_.empty()) throw ImageError{loadFailure_};
  // A module that is there but does not load (no memory for it, a library of its missing) says
  // more than the places where there is none.
  std::string reasons = "no " KALDRIX_IMPORT_MODULE_NAME " at " + Listed(paths_) + "; " +
                        std::string(ImportFormatNames()) + " pictures need it";
  bool reasonOfAModule = false;
  for (const std::string& path : paths_) {
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* error = dlerror();
      if (!reasonOfAModule && access(path.c_str(), F_OK) == 0) {
        reasons = error;
        reasonOfAModule = true;
      }
      continue;
    }
    Functions found;
    decltype(&KaldrixImportInterfaceVersion) version = nullptr;
    if (Find(module, "KaldrixImportInterfaceVersion", version) &&
        version() == KALDRIX_IMPORT_INTERFACE_VERSION &&
        Find(module, "KaldrixImportDepthMap", found.depthMap) &&
        Find(module, "KaldrixImportTexture", found.texture) &&
        Find(module, "KaldrixEncodePalettePng", found.palettePng) &&
        Find(module, "KaldrixReleaseImportResult", found.release)) {
      // Kept loaded for the rest of the run: the format libraries it maps are not made to be
      // unloaded and loaded again.
      functions_ = found;
      return functions_;
    }
    dlclose(module);
    if (!reasonOfAModule) reasons = path + " is not the picture import module of this kaldrix";
    reasonOfAModule = true;
  }
  loadFailure_ = "The picture import cannot be loaded: " + reasons;
  throw ImageError{loadFailure_};
}

IndexedPicture ImportModuleLoader::DepthMap(const std::vector<uint8_t>& bytes,
                                            const std::string& name, PictureSize limit) {
  const Functions& module = Load();
  HeldResult held(module.release);
  Check(module.depthMap(bytes.data(), bytes.size(), name.c_str(), limit.width, limit.height,
                        &held.result),
        held);
  return PictureOf(held.result);
}

IndexedPicture ImportModuleLoader::Texture(const std::vector<uint8_t>& bytes,
                                           const std::string& name) {
  const Functions& module = Load();
  HeldResult held(module.release);
  Check(module.texture(bytes.data(), bytes.size(), name.c_str(), &held.result), held);
  return PictureOf(held.result);
}

std::vector<uint8_t> ImportModuleLoader::PalettePng(const IndexedPicture& picture) {
  const Functions& module = Load();
  HeldResult held(module.release);
  Check(module.palettePng(picture.pixels.data(), picture.size.width, picture.size.height,
                          picture.palette.data(), &held.result),
        held);
  return std::vector<uint8_t>(held.result.bytes, held.result.bytes + held.result.size);
}

bool ImportModuleLoader::Available() {
  try {
    Load();
    return true;
  } catch (const ImageError&) {
    return false;
  }
}

std::vector<std::string> ImportModulePaths() {
  std::string directory = ExecutableDirectory();
  if (directory.empty()) return {KALDRIX_IMPORT_MODULE_INSTALLED_PATH};
  return {directory + "/" KALDRIX_IMPORT_MODULE_NAME,
          directory + "/" KALDRIX_IMPORT_MODULE_INSTALLED};
}
