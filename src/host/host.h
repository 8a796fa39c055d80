#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pc/frontend.h"

class GraphicsWindow;
class TextBackEnd;

// The name of the file the run saves its picture in without asking (its P: option), or empty when
// it asks for a key: the window's title tells it. Asked when the window opens, once the command
// line has been read.
using CaptureName = std::function<std::string()>;

// The host of a run started from a shell or a desktop: text on the terminal (/dev/tty) when one
// can be opened, else plain lines on standard output with keys from standard input; graphics in
// an SDL2 window when a display can be opened, else off-screen, and off-screen from the moment
// the display goes away. Restores the terminal on every way out, signals and exit() included.
std::unique_ptr<Frontend> MakeFrontend(CaptureName captureName);

// The same host on a given text back-end; `makeWindow` is called once, at the first switch to a
// graphics mode, and may give null (off-screen).
std::unique_ptr<Frontend> MakeFrontend(std::unique_ptr<TextBackEnd> text,
                                       std::function<std::unique_ptr<GraphicsWindow>()> makeWindow,
                                       CaptureName captureName = {});
