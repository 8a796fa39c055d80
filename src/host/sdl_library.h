#pragma once

#include <SDL.h>
#include <dlfcn.h>

#include <optional>

// The SDL2 functions the window calls.
#define KALDRIX_SDL_FUNCTIONS(X) \
  X(SDL_CloseAudioDevice)        \
  X(SDL_CreateRenderer)          \
  X(SDL_CreateTexture)           \
  X(SDL_CreateWindow)            \
  X(SDL_DestroyRenderer)         \
  X(SDL_DestroyTexture)          \
  X(SDL_DestroyWindow)           \
  X(SDL_EventState)              \
  X(SDL_GetCurrentVideoDriver)   \
  X(SDL_GetDesktopDisplayMode)   \
  X(SDL_GetRendererOutputSize)   \
  X(SDL_GetTicks64)              \
  X(SDL_InitSubSystem)           \
  X(SDL_LockTexture)             \
  X(SDL_OpenAudioDevice)         \
  X(SDL_PauseAudioDevice)        \
  X(SDL_PollEvent)               \
  X(SDL_Quit)                    \
  X(SDL_QuitSubSystem)           \
  X(SDL_RenderClear)             \
  X(SDL_RenderCopy)              \
  X(SDL_RenderPresent)           \
  X(SDL_SetHint)                 \
  X(SDL_SetRenderDrawColor)      \
  X(SDL_SetWindowFullscreen)     \
  X(SDL_SetWindowTitle)          \
  X(SDL_ShowCursor)              \
  X(SDL_ShowWindow)              \
  X(SDL_StartTextInput)          \
  X(SDL_UnlockTexture)           \
  X(SDL_WaitEventTimeout)

// SDL2 as loaded at run time, so that a run that never shows a window does not map it and the
// dozens of libraries it needs. Each member bears the name of the SDL function it points to and
// the type of that function's declaration in SDL's header.
struct SdlLibrary {
#define KALDRIX_SDL_POINTER(name) decltype(&::name) name = nullptr;
  KALDRIX_SDL_FUNCTIONS(KALDRIX_SDL_POINTER)
#undef KALDRIX_SDL_POINTER
  // Declared in SDL_syswm.h, which brings in the X11 headers and their macros: only the code
  // that reads the window's system information includes it.
  SDL_bool(SDLCALL* SDL_GetWindowWMInfo)(SDL_Window*, struct SDL_SysWMinfo*) = nullptr;
};

// Loads SDL2 (or takes the copy the process has loaded already) and finds every function above;
// empty, silently, when the library or one of its functions is missing.
std::optional<SdlLibrary> LoadSdlLibrary();

// Points `function` at the symbol `name` of a library opened with dlopen; false when it has none.
template <typename Function>
bool FindSymbol(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}
