/*
 * Finds, loads and calls the import modules with dlopen, and turns their C results back into C++
 * pictures and exceptions. A request picks a module by its bytes and name, Load gives that
 * module's functions, and the call fills a HeldResult, which Check turns into an ImageError on
 * failure. The result is then copied out before the HeldResult gives its buffer back to the
 * module. Each Module remembers its functions or its load failure, so the search through its paths
 * is made once.
 */
#include "image/import_module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>

#include "image/image_error.h"
#include "image/model_format.h"
#include "image/picture_format.h"

namespace {

template <typename Function>
bool Find(void* module, const char* name, Function& function) {
  // The type to cast to is deduced from the caller's pointer, so each symbol gets the signature
  // declared in the interface header.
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
  // Zeroed, so that the destructor passes on a null pointer when no call has filled it.
  KaldrixImportResult result{};
};

void Check(int done, const HeldResult& held) {
  // The text is copied into the exception here, before unwinding destroys the held result.
  if (!done) throw ImageError{held.result.error};
}

IndexedPicture PictureOf(const KaldrixImportResult& result) {
  IndexedPicture picture;
  picture.size = {result.width, result.height};
  // Copied, because the module's buffer goes when the caller's HeldResult does.
  picture.pixels.assign(result.bytes, result.bytes + result.size);
  std::copy(std::begin(result.palette), std::end(result.palette), picture.palette.begin());
  // strnlen stops at the array's end even if the module left no terminator.
  picture.remark.assign(result.remark, strnlen(result.remark, sizeof result.remark));
  return picture;
}

// The directory of the executable as the kernel found it, links resolved; empty when that
// cannot be learnt (no /proc), and never the current directory, where anyone may have put a file
// of the module's name beside a picture.
std::string ExecutableDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminator, so the string below is built from the length it returns.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0 || path[0] != '/') return "";
  std::string executable(path, static_cast<size_t>(length));
  // "/opt/bin/kaldrix" gives "/opt/bin"; an executable directly under "/" gives an empty string,
  // which ImportModulePaths treats as a place not learnt.
  return executable.substr(0, executable.rfind('/'));
}

std::string Listed(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) list += (list.empty() ? "" : ", ") + path;
  return list;
}

// The PNG module's place beside the general one's: "-png" before the name's ".so".
std::string PngModulePath(const std::string& path) {
  // "/a/x.so" becomes "/a/x-png.so"; a path without the suffix gets "-png.so" added to its whole
  // length.
  constexpr std::string_view suffix = ".so";
  std::string stem = path.ends_with(suffix) ? path.substr(0, path.size() - suffix.size()) : path;
  return stem + "-png.so";
}

std::vector<std::string> PngModulePaths(const std::vector<std::string>& paths) {
  std::vector<std::string> png;
  for (const std::string& path : paths) png.push_back(PngModulePath(path));
  return png;
}

}  // namespace

ImportModuleLoader::ImportModuleLoader(std::vector<std::string> paths) {
  png_.name = PngModulePath(KALDRIX_IMPORT_MODULE_NAME);
  // Must come before the move below, which takes the paths away.
  png_.paths = PngModulePaths(paths);
  general_.name = KALDRIX_IMPORT_MODULE_NAME;
  general_.paths = std::move(paths);
}

const ImportModuleLoader::Functions& ImportModuleLoader::Load(Module& module) {
  // `release` is looked up last and the functions are stored together, so a non-null one means
  // that the whole set was found.
  if (module.functions.release != nullptr) return module.functions;
  // A failed load is not tried again; the same message is thrown each time.
  if (!module.loadFailure.empty()) throw ImageError{module.loadFailure};
  // A module that is there but does not load (no memory for it, a library of its missing) says
  // more than the places where there is none.
  std::string reasons = "no " + module.name + " at " + Listed(module.paths) + "; " +
                        std::string(ImportFormatNames()) + " pictures need it";
  bool reasonOfAModule = false;
  for (const std::string& path : module.paths) {
    // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
    // the module's symbols from serving libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* error = dlerror();
      // Only a file that exists replaces the default message, and the first such file's reason is
      // kept over those of later paths.
      if (!reasonOfAModule && access(path.c_str(), F_OK) == 0) {
        reasons = error;
        reasonOfAModule = true;
      }
      continue;
    }
    Functions found;
    decltype(&KaldrixImportInterfaceVersion) version = nullptr;
    if (Find(library, "KaldrixImportInterfaceVersion", version) &&
        version() == KALDRIX_IMPORT_INTERFACE_VERSION &&
        Find(library, "KaldrixImportDepthMap", found.depthMap) &&
        Find(library, "KaldrixImportTexture", found.texture) &&
        Find(library, "KaldrixEncodePalettePng", found.palettePng) &&
        Find(library, "KaldrixReleaseImportResult", found.release)) {
      // Kept loaded for the rest of the run: the format libraries it maps are not made to be
      // unloaded and loaded again.
      module.functions = found;
      return module.functions;
    }
    dlclose(library);
    if (!reasonOfAModule) reasons = path + " is not the picture import module of this kaldrix";
    reasonOfAModule = true;
  }
  module.loadFailure = "The picture import cannot be loaded: " + reasons;
  throw ImageError{module.loadFailure};
}

const ImportModuleLoader::Functions& ImportModuleLoader::ForPng() {
  try {
    return Load(png_);
  } catch (const ImageError&) {
    // The PNG module's failure is dropped here, so when both fail the caller sees the general
    // module's message.
    return Load(general_);
  }
}

const ImportModuleLoader::Functions& ImportModuleLoader::For(const std::vector<uint8_t>& bytes,
                                                             const std::string& name) {
  // A model goes to the general module without its bytes being sniffed as a picture.
  bool png = !IsModelFile(name, bytes.data(), bytes.size()) &&
             SniffPictureFormat(bytes.data(), bytes.size(), name) == PictureFormat::Png;
  return png ? ForPng() : Load(general_);
}

IndexedPicture ImportModuleLoader::DepthMap(const std::vector<uint8_t>& bytes,
                                            const std::string& name, PictureSize limit) {
  const Functions& module = For(bytes, name);
  // Made before the call, so that the buffer is released both when Check throws and after the
  // picture is copied.
  HeldResult held(module.release);
  Check(module.depthMap(bytes.data(), bytes.size(), name.c_str(), limit.width, limit.height,
                        &held.result),
        held);
  return PictureOf(held.result);
}

IndexedPicture ImportModuleLoader::Texture(const std::vector<uint8_t>& bytes,
                                           const std::string& name) {
  const Functions& module = For(bytes, name);
  HeldResult held(module.release);
  Check(module.texture(bytes.data(), bytes.size(), name.c_str(), &held.result), held);
  return PictureOf(held.result);
}

std::vector<uint8_t> ImportModuleLoader::PalettePng(const IndexedPicture& picture) {
  const Functions& module = ForPng();
  HeldResult held(module.release);
  Check(module.palettePng(picture.pixels.data(), picture.size.width, picture.size.height,
                          picture.palette.data(), &held.result),
        held);
  // The vector is built before `held` is destroyed, so it copies the bytes while the buffer still
  // exists.
  return std::vector<uint8_t>(held.result.bytes, held.result.bytes + held.result.size);
}

bool ImportModuleLoader::Available() {
  try {
    // Loading is the test itself: on success the module stays loaded for the PalettePng that
    // follows, and on failure the reason is kept in each Module.
    ForPng();
    return true;
  } catch (const ImageError&) {
    return false;
  }
}

std::vector<std::string> ImportModulePaths() {
  std::string directory = ExecutableDirectory();
  if (directory.empty()) return {KALDRIX_IMPORT_MODULE_INSTALLED_PATH};
  // The order matters: Load takes the first path whose module loads and matches the interface
  // version.
  return {directory + "/" KALDRIX_IMPORT_MODULE_NAME,
          directory + "/" KALDRIX_IMPORT_MODULE_INSTALLED};
}
