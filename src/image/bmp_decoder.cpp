#include "image/bmp_decoder.h"

#include <SDL.h>
#include <dlfcn.h>

#include <climits>
#include <cstring>

#include "image/image_error.h"

// No library of its own reads BMP; SDL2's reader reads every kind that programs write, the
// run-length encoded palettes that ImageMagick saves included. SDL2 is loaded at the first BMP
// only, so that other pictures do not map it and the libraries it needs, and a BMP can be read
// without a display: the reader needs no part of SDL initialised.

namespace {

// SDL2's run-time name, as the window loads it: one copy for both.
constexpr const char* sdlSoname = "libSDL2-2.0.so.0";

struct SdlBmpReader {
  decltype(&::SDL_RWFromConstMem) rwFromConstMem = nullptr;
  decltype(&::SDL_LoadBMP_RW) loadBmp = nullptr;
  decltype(&::SDL_ConvertSurfaceFormat) convertSurface = nullptr;
  decltype(&::SDL_FreeSurface) freeSurface = nullptr;
  decltype(&::SDL_GetError) getError = nullptr;
};

[[noreturn]] void FailBmp(const std::string& name, const std::string& reason) {
  throw ImageError{"'" + name + "' is not a readable BMP file: " + reason};
}

template <typename Function>
bool Find(void* library, const char* symbol, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, symbol));
  return function != nullptr;
}

// Kept loaded once found, as the window keeps it: SDL2 is not made to be unloaded.
SdlBmpReader LoadReader(const std::string& name) {
  void* library = dlopen(sdlSoname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) FailBmp(name, std::string("BMP is read with SDL2: ") + dlerror());
  SdlBmpReader sdl;
  if (!Find(library, "SDL_RWFromConstMem", sdl.rwFromConstMem) ||
      !Find(library, "SDL_LoadBMP_RW", sdl.loadBmp) ||
      !Find(library, "SDL_ConvertSurfaceFormat", sdl.convertSurface) ||
      !Find(library, "SDL_FreeSurface", sdl.freeSurface) ||
      !Find(library, "SDL_GetError", sdl.getError)) {
    FailBmp(name, "the SDL2 library found lacks its BMP reader");
  }
  return sdl;
}

int32_t Little(FileBytes bytes, size_t at, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i-- > 0;) value = value << 8 | bytes[at + i];
  return count == 2 ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
}

// The size the header declares, checked before SDL2 takes the memory for it. The oldest header
// (12 bytes) has 16-bit sides; every later one 32-bit sides, a negative height meaning a picture
// stored top row first.
PictureSize DeclaredSize(FileBytes bytes, const std::string& name) {
  if (bytes.size() < 26) FailBmp(name, "the file ends early");
  size_t side = Little(bytes, 14, 4) == 12 ? 2 : 4;
  int32_t width = Little(bytes, 18, side);
  int32_t height = Little(bytes, 18 + side, side);
  if (width <= 0 || height == 0 || height == INT32_MIN) FailBmp(name, "its size is not a size");
  return {static_cast<uint32_t>(width), static_cast<uint32_t>(height < 0 ? -height : height)};
}

// The surface's rows as RGB, or RGBA when the file has alpha.
DecodedPicture SamplesOf(const SDL_Surface& rgba, bool alpha, const std::string& name) {
  DecodedPicture picture;
  picture.size = {static_cast<uint32_t>(rgba.w), static_cast<uint32_t>(rgba.h)};
  picture.channels = alpha ? 4 : 3;
  picture.samples.resize(PictureBytes(name, picture.size, picture.channels));
  uint8_t* out = picture.samples.data();
  for (int y = 0; y < rgba.h; ++y) {
    const uint8_t* row =
        static_cast<const uint8_t*>(rgba.pixels) + static_cast<size_t>(y) * rgba.pitch;
    for (int x = 0; x < rgba.w; ++x) {
      std::memcpy(out, row + x * 4, picture.channels);
      out += picture.channels;
    }
  }
  return picture;
}

}  // namespace

DecodedPicture DecodeBmp(FileBytes bytes, const std::string& name) {
  CheckDecodedSize(name, DeclaredSize(bytes, name));
  if (bytes.size() > INT_MAX) FailBmp(name, "the file is too large");
  SdlBmpReader sdl = LoadReader(name);
  SDL_Surface* loaded =
      sdl.loadBmp(sdl.rwFromConstMem(bytes.data(), static_cast<int>(bytes.size())), SDL_TRUE);
  if (loaded == nullptr) FailBmp(name, sdl.getError());
  bool alpha = loaded->format->Amask != 0;
  SDL_Surface* rgba = sdl.convertSurface(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  sdl.freeSurface(loaded);
  if (rgba == nullptr) FailBmp(name, sdl.getError());
  struct Release {
    SdlBmpReader& sdl;
    SDL_Surface* surface;
    ~Release() { sdl.freeSurface(surface); }
  } release{sdl, rgba};
  return SamplesOf(*rgba, alpha, name);
}
