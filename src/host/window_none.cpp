#include "host/window.h"

// Built without SDL2: graphics stays off-screen.
std::unique_ptr<GraphicsWindow> MakeSdlWindow() {
  return nullptr;
}
