#pragma once

#include <functional>
#include <memory>

#include "pc/frontend.h"

class GraphicsWindow;
class TextBackEnd;

// The host of a run started from a shell or a desktop: text on the terminal (/dev/tty) when one
// can be opened, else plain lines on standard output with keys from standard input; graphics in
// an SDL2 window when a display can be opened, else off-screen. Restores the terminal on every
// way out, signals included.
std::unique_ptr<Frontend> MakeFrontend();

// The same host on a given text back-end; `makeWindow` is called once, at the first switch to a
// graphics mode, and may give null (off-screen).
std::unique_ptr<Frontend> MakeFrontend(std::unique_ptr<TextBackEnd> text,
                                       std::function<std::unique_ptr<GraphicsWindow>()> makeWindow);
