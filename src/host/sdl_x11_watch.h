#pragma once

#include "host/sdl_library.h"

// Xlib ends the process itself (exit(1)) when its connection to the X server breaks, and at any
// protocol error that no handler takes, such as a request on a window that another client has
// destroyed; SDL's X11 driver leaves both to it. The handlers installed here note what happened
// and return instead, so that the window can tell the host and the run can go on.

// Loads the X11 library that SDL's X11 driver will use, when the environment names an X display,
// installs the handlers and forgets what they noted before. Called before SDL starts its video,
// so that SDL's own error handler, which passes each error on, passes it on to this one.
void WatchX11();
// Keeps Xlib from exiting once the connection that shows `window` has broken, when SDL shows it
// through X11: besides the handler, each connection has an exit step of its own.
void KeepX11Running(const SdlLibrary& sdl, SDL_Window* window);
// Whether the connection has broken since WatchX11: nothing can be shown through it any more.
bool X11ConnectionBroken();
// Whether a request found a window or drawable gone since the last call: another client has
// destroyed the window.
bool TakeX11WindowDestroyed();
// Asks for full screen where SDL shows `window` through X11, before the window is first shown:
// of the window manager, where one runs (a bare server such as Xvfb has none, and the window
// made at the screen's size covers it already). False where the window is not shown through
// X11, for SDL to ask.
bool AskX11FullScreen(const SdlLibrary& sdl, SDL_Window* window);
