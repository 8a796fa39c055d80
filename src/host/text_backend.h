#pragma once

#include <cstdint>
#include <string_view>

class Keyboard;
struct TextScreen;

// Where the host shows the 80x25 text screen and reads typed keys: the terminal, or plain lines
// on standard output with keys from standard input.
class TextBackEnd {
 public:
  virtual ~TextBackEnd() = default;
  // The program waits for a key: what it shows now must be visible.
  virtual void ShowAtWait(const TextScreen& screen) = 0;
  // The program is busy; a back-end may show the screen now or skip it to save time.
  virtual void ShowWhileBusy(const TextScreen& screen) = 0;
  // The program waits for a key in a graphics mode that no window shows: a back-end a person
  // looks at shows this notice in place of the text screen.
  virtual void ShowNotice(const TextScreen& notice) = 0;
  // The same wait once the display has gone away under the window: the key it would have given
  // must now be typed here, so every back-end shows the notice that says so.
  virtual void ShowDisplayLost(const TextScreen& notice) { ShowNotice(notice); }
  // Moves typed keys into the keyboard buffer, waiting up to `timeoutMs` for them (0: not at
  // all; -1: until a key has come or input has ended). False once input has ended for good.
  virtual bool ReadKeys(Keyboard& keyboard, int timeoutMs) = 0;
  // Ctrl-C becomes the key 3 instead of ending the program.
  virtual void IgnoreBreak() = 0;
  // An audible signal where the back-end has one.
  virtual void Bell() = 0;
  // The run is over: shows the final screen and gives the terminal back as it was found.
  virtual void End(const TextScreen& screen) = 0;
};

// Queues a key typed as a single byte. CR and LF are both Enter; NUL (Ctrl-@) becomes the PC's
// extended key 0,03h, since a bare 0 in the buffer is the prefix of an extended key.
void PushByteKey(Keyboard& keyboard, uint8_t byte);

// Writes all of `bytes` to `fd`, resuming after signals; gives up silently on an error (a
// vanished terminal or reader must not end the run).
void WriteAll(int fd, std::string_view bytes);
