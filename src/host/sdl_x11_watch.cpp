#include "host/sdl_x11_watch.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>
#include <type_traits>

static_assert(
    std::is_same_v<decltype(&::SDL_GetWindowWMInfo), decltype(SdlLibrary::SDL_GetWindowWMInfo)>);

namespace {

// The soname that SDL's X11 driver opens, so that both reach the same copy and its handlers.
constexpr const char* x11Soname = "libX11.so.6";

// Xlib's handlers get no pointer of their own to reach an object, so what they note is static,
// as little as they need; they run on the thread that called into Xlib.
struct X11Watch {
  bool loaded = false;
  decltype(&::XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&::XSetIOErrorHandler) setIoErrorHandler = nullptr;
  decltype(&::XSetIOErrorExitHandler) setIoErrorExitHandler = nullptr;
  decltype(&::XInternAtom) internAtom = nullptr;
  decltype(&::XGetWindowProperty) getWindowProperty = nullptr;
  decltype(&::XChangeProperty) changeProperty = nullptr;
  decltype(&::XFree) free = nullptr;
  bool connectionBroken = false;
  bool windowDestroyed = false;
} watch;

int NoteError(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    watch.windowDestroyed = true;
  }
  // Any other error that SDL did not catch for itself has cost a request, not the window.
  return 0;
}

int NoteBrokenConnection(Display*) {
  watch.connectionBroken = true;
  return 0;
}

// Returning marks the connection dead: every later call on it returns at once.
void KeepRunning(Display*, void*) {}

// Finds both handler setters and the per-connection exit step, which came with libX11 1.7; an
// older library would exit after the I/O handler whatever it did, so it is left as it is.
bool Load() {
  void* library = dlopen(x11Soname, RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  bool found = FindSymbol(library, "XSetErrorHandler", watch.setErrorHandler) &&
               FindSymbol(library, "XSetIOErrorHandler", watch.setIoErrorHandler) &&
               FindSymbol(library, "XSetIOErrorExitHandler", watch.setIoErrorExitHandler) &&
               FindSymbol(library, "XInternAtom", watch.internAtom) &&
               FindSymbol(library, "XGetWindowProperty", watch.getWindowProperty) &&
               FindSymbol(library, "XChangeProperty", watch.changeProperty) &&
               FindSymbol(library, "XFree", watch.free);
  // Kept loaded when found, as SDL keeps it once it has started its video.
  if (!found) dlclose(library);
  return found;
}

// An EWMH window manager names its check window in a property of the root window; a server on
// which none ever ran does not even know the atom.
bool WindowManagerRuns(Display* display) {
  Atom check = watch.internAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* value = nullptr;
  bool found =
      watch.getWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                              &type, &format, &count, &after, &value) == Success &&
      value != nullptr && count == 1;
  if (value != nullptr) watch.free(value);
  return found;
}

}  // namespace

void WatchX11() {
  const char* display = std::getenv("DISPLAY");
  if (!watch.loaded && display && *display) watch.loaded = Load();
  watch.connectionBroken = false;
  watch.windowDestroyed = false;
  if (!watch.loaded) return;
  // Again each time: SDL's handler may still be in place from its last start, and would then
  // pass errors on to itself.
  watch.setErrorHandler(NoteError);
  watch.setIoErrorHandler(NoteBrokenConnection);
}

void KeepX11Running(const SdlLibrary& sdl, SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!watch.loaded || !sdl.SDL_GetWindowWMInfo(window, &info)) return;
  if (info.subsystem == SDL_SYSWM_X11) {
    watch.setIoErrorExitHandler(info.info.x11.display, KeepRunning, nullptr);
  }
}

bool X11ConnectionBroken() {
  return watch.connectionBroken;
}

bool TakeX11WindowDestroyed() {
  bool destroyed = watch.windowDestroyed;
  watch.windowDestroyed = false;
  return destroyed;
}

// A window not yet shown states the state it wants in its own _NET_WM_STATE, which the window
// manager reads as it first shows it.
bool AskX11FullScreen(const SdlLibrary& sdl, SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!watch.loaded || !sdl.SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  Display* display = info.info.x11.display;
  if (!WindowManagerRuns(display)) return true;
  Atom state = watch.internAtom(display, "_NET_WM_STATE", False);
  Atom fullScreen = watch.internAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  watch.changeProperty(display, info.info.x11.window, state, XA_ATOM, 32, PropModeAppend,
                       reinterpret_cast<unsigned char*>(&fullScreen), 1);
  return true;
}
