#include "host/sdl_library.h"

#include <dlfcn.h>

namespace {

// The run-time name of SDL2's library: the one its development package links against, so that a
// program linked with SDL2 and this loader share one copy.
constexpr const char* sdlSoname = "libSDL2-2.0.so.0";

}  // namespace

std::optional<SdlLibrary> LoadSdlLibrary() {
  void* library = dlopen(sdlSoname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;
  SdlLibrary sdl;
  bool found = true;
#define KALDRIX_SDL_FIND(name) found = FindSymbol(library, #name, sdl.name) && found;
  KALDRIX_SDL_FUNCTIONS(KALDRIX_SDL_FIND)
  KALDRIX_SDL_FIND(SDL_GetWindowWMInfo)
#undef KALDRIX_SDL_FIND
  if (!found) {
    // Nothing of it has run yet: it can go again.
    dlclose(library);
    return std::nullopt;
  }
  // Kept open once found: SDL is not made to be unloaded (SDL_Quit leaves loaded the libraries it
  // opened for itself, X11, Mesa, D-Bus and the sound servers, some with exit handlers of their
  // own), and a window opened again later only finds it loaded. The process's end unmaps it.
  return sdl;
}
