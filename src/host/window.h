#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Keyboard;
class Video;

// A window that shows the graphics modes of the adapter and takes keys, as the host's graphics
// back-end. Opened lazily when a graphics mode is switched on, so that a run that never reaches
// graphics never probes for a display.
class GraphicsWindow {
 public:
  virtual ~GraphicsWindow() = default;
  // Opens a desktop-sized window for the current graphics mode; false when no display can be
  // opened (the run then goes on off-screen).
  virtual bool Open(const Video& video) = 0;
  virtual void Close() = 0;
  // Shows display memory through the DAC; `force` skips the throttle that keeps it to at most
  // 60 frames a second.
  virtual void Present(const Video& video, bool force) = 0;
  // Moves the window's waiting key presses into the keyboard buffer; closing the window is Esc,
  // and so is its destruction by another program.
  virtual void PollKeys(Keyboard& keyboard) = 0;
  // Waits up to `timeoutMs` for a window event.
  virtual void WaitEvent(int timeoutMs) = 0;
  // A square tone through the audio device; false when there is none.
  virtual bool ToneOn(uint16_t hz) = 0;
  virtual void ToneOff() = 0;
  // Shows `title` in the window's title bar and the desktop's lists of windows.
  virtual void SetTitle(const std::string& title) = 0;
  // True once the display has gone away under the open window (its server ended, the connection
  // broke): nothing can be shown any more, and Open fails from then on.
  virtual bool DisplayLost() = 0;
};

// The SDL2 window, or null when the program was built without SDL2.
std::unique_ptr<GraphicsWindow> MakeSdlWindow();
