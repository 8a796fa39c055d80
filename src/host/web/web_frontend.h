#pragma once

#include <cstdint>

#include "host/web/web_screen.h"
#include "pc/frontend.h"

// The host of a run in the browser page: the adapter's picture goes to the page's canvas, keys
// come from the page's key queue, the beep is a Web Audio tone. The program's waits for a key
// and its pause become sleeps of the module (suspending_js.h), which hand the browser its event
// loop; while the program draws, it is handed back at most every few frames, so that the page
// shows the drawing's progress and Esc can stop it.
class WebFrontend final : public Frontend {
 public:
  explicit WebFrontend(const TextFont& font) : font_(font) {}

  void PollKeys(Keyboard& keyboard, const Video& video) override;
  void WaitKeys(Keyboard& keyboard, const Video& video) override;
  // In the page Ctrl-C is an ordinary key already: the browser keeps it.
  void IgnoreBreak() override {}
  void ModeChanged(const Video& video) override;
  void ToneOn(uint16_t hz) override;
  void ToneOff() override;
  void Pause(uint16_t ms) override;
  void RunEnded(const Video& video) override;

  // Milliseconds the run has spent handing the browser its event loop, waiting for keys and in
  // pauses: the rest of its time is the program's own work.
  double WaitedMs() const { return waitedMs_; }
  // Milliseconds spent drawing the adapter's picture for the page and handing it over.
  double ShownMs() const { return shownMs_; }

 private:
  void Show(const Video& video);
  void ShowLast();
  void Yield(int ms);
  bool TakeKeys(Keyboard& keyboard);

  const TextFont& font_;
  ScreenImage image_;
  // The adapter of the run, once it has been seen: the pause knows no adapter, yet the beep it
  // times comes when the drawing is complete, which should then be seen.
  const Video* video_ = nullptr;
  double lastShownMs_ = 0;
  int pollsSinceClock_ = 0;
  double waitedMs_ = 0;
  double shownMs_ = 0;
};
