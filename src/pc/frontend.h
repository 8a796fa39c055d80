#pragma once

#include <cstdint>

class Keyboard;
class Video;

// What the emulated PC needs from the world around it: keys, time, sound and a place to show
// itself. The host back-ends implement it; the PC and the program never see how.
class Frontend {
 public:
  virtual ~Frontend() = default;

  // Moves keys that have already arrived into the keyboard buffer; never waits. Called often
  // while drawing, so a host may also refresh what it shows here.
  virtual void PollKeys(Keyboard& keyboard, const Video& video) = 0;
  // Waits until the keyboard buffer holds a key. When no key can ever come (input has ended and
  // nothing else can give one) it queues Esc, so that a run never hangs.
  virtual void WaitKeys(Keyboard& keyboard, const Video& video) = 0;
  // Ctrl-Break (Ctrl-C) becomes an ordinary key instead of ending the program.
  virtual void IgnoreBreak() = 0;
  // The adapter has switched between text and graphics.
  virtual void ModeChanged(const Video& video) = 0;
  // Speaker tone in Hz, and off again.
  virtual void ToneOn(uint16_t hz) = 0;
  virtual void ToneOff() = 0;
  // Waits the given milliseconds.
  virtual void Pause(uint16_t ms) = 0;
  // The program has ended; the host shows the final text screen.
  virtual void RunEnded(const Video& video) = 0;
};
