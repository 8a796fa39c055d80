#pragma once

#include <string>

#include "host/text_backend.h"

struct TextScreen;

// The text screen as plain UTF-8 lines: each row without its trailing blanks, the empty rows at
// the bottom left out, no escape codes.
std::string FormatPlainScreen(const TextScreen& screen);

// The text back-end where there is no terminal (scripts, CI): every screen the program waits on
// goes to `outputFd` as plain lines, so a log holds every message a person would have seen; keys
// are the bytes of `inputFd`, one per read, so that each key wait in the script shows its screen.
class PlainText final : public TextBackEnd {
 public:
  explicit PlainText(int inputFd = 0, int outputFd = 1) : inputFd_(inputFd), outputFd_(outputFd) {}

  // Writes the screen unless it is the one written last.
  void ShowAtWait(const TextScreen& screen) override;
  // Writes nothing: a log gets the screens that were waited on, not the ones drawn in passing.
  void ShowWhileBusy(const TextScreen&) override {}
  // A log holds the program's own screens only.
  void ShowNotice(const TextScreen&) override {}
  // Writes the notice like a screen waited on: whoever reads the lines must now type the key.
  void ShowDisplayLost(const TextScreen& notice) override { ShowAtWait(notice); }
  // Takes at most one byte of input; the end of input is not a key.
  bool ReadKeys(Keyboard& keyboard, int timeoutMs) override;
  // Nothing to do: without a terminal there is no Ctrl-C key.
  void IgnoreBreak() override {}
  // No terminal to ring.
  void Bell() override {}
  // Writes the final screen unless it is the one written last.
  void End(const TextScreen& screen) override { ShowAtWait(screen); }

 private:
  int inputFd_;
  int outputFd_;
  bool inputEnded_ = false;
  std::string lastWritten_;
};
