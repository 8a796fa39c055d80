#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/text_backend.h"
#include "pc/text_screen.h"

class Keyboard;

// Turns the bytes a terminal sends for typed keys into PC key codes. Function and cursor keys
// come as escape sequences in the forms of xterm, tmux/screen, rxvt and the Linux console (CSI
// and SS3); they become 0 and the key's scan code. Modifiers in a sequence are ignored; a
// sequence for any other key is dropped whole. Characters beyond ASCII arrive as UTF-8 and
// become their code page 437 byte, or nothing when the code page lacks them.
class KeyDecoder {
 public:
  // Decodes `bytes`; what is complete goes into `keyboard`, an unfinished sequence is kept for
  // the next call (a read may split a sequence anywhere).
  void Feed(std::string_view bytes, Keyboard& keyboard);
  // No more bytes came in time: a lone Esc kept back is the Esc key, any other unfinished
  // sequence is dropped.
  void Flush(Keyboard& keyboard);
  // True while the bytes of an unfinished sequence are kept back.
  bool Pending() const { return !pending_.empty(); }

 private:
  void Take(uint8_t byte, Keyboard& keyboard);
  void TakeEscapeByte(uint8_t byte, Keyboard& keyboard);
  void TakeUtf8Byte(uint8_t byte, Keyboard& keyboard);

  std::string pending_;
};

// The terminal's size in character cells.
struct TerminalSize {
  int columns = TextScreen::columns;
  int rows = TextScreen::rows;
  bool operator==(const TerminalSize&) const = default;
};

// Brings a terminal from what it shows to a new text screen with ANSI escape codes, writing only
// the cells that changed, and puts the terminal's cursor where the console's is. The first
// paint, and the first after the terminal changed its size, clears the terminal and draws it
// all. Cells beyond a smaller terminal's edge are left out.
class ScreenPainter {
 public:
  // The bytes to write to the terminal; empty when nothing changed.
  std::string Paint(const TextScreen& screen, TerminalSize size);

 private:
  std::optional<TextScreen> shown_;
  TerminalSize shownSize_;
  int placedColumn_ = 0;  // where the last paint left the terminal's cursor
  int placedRow_ = 0;
};

// The select graphic rendition that shows a text attribute: foreground bits 0-3 as the 16 ANSI
// colours, background bits 4-6, bit 7 as blink. Light grey on black (07h) is the terminal's own
// default colours, so that blank screen and the prompt after the run look alike.
std::string AttributeSgr(uint8_t attribute);

// Raw key input on the terminal `fd` (no echo, no line editing, Ctrl-C still a signal until
// IgnoreBreak) for the life of the object. The modes found at start come back when it ends, on
// every signal that ends the program, and when exit() is called while it lives (by a library,
// too); a signal then takes its usual course, so the exit status still tells it. Only one may
// exist at a time.
class TerminalModes {
 public:
  // `found` are the terminal's modes as read before.
  TerminalModes(int fd, const termios& found);
  TerminalModes(const TerminalModes&) = delete;
  TerminalModes& operator=(const TerminalModes&) = delete;
  ~TerminalModes() { Restore(); }

  // Ctrl-C is read as the byte 3 from now on.
  void IgnoreBreak();
  // Shows the cursor, resets the colours and sets the modes found at start; later calls do nothing.
  void Restore();

 private:
  int fd_;
  termios raw_;
  termios found_;
  bool active_ = true;
};

// The text back-end on the user's terminal (/dev/tty, so that the screen shows even when standard
// output is redirected). The console is painted on the normal screen, not the alternate one: the
// screen the program leaves stays visible, with the shell's prompt below it at the console's
// cursor.
class Terminal final : public TextBackEnd {
 public:
  // The terminal of this session in raw mode, or null when there is none.
  static std::unique_ptr<Terminal> Open();
  // Gives the terminal back in the modes it was found in, if End has not.
  ~Terminal() override;

  void ShowAtWait(const TextScreen& screen) override { Paint(screen); }
  void ShowNotice(const TextScreen& notice) override { Paint(notice); }
  // Paints at most every `busyPaintMs`.
  void ShowWhileBusy(const TextScreen& screen) override;
  // A lone Esc is told from the start of a sequence by `escapeTimeoutMs` of silence after it.
  // Input ends when the terminal hangs up; its modes are restored then.
  bool ReadKeys(Keyboard& keyboard, int timeoutMs) override;
  void IgnoreBreak() override { modes_.IgnoreBreak(); }
  void Bell() override;
  void End(const TextScreen& screen) override;

  // Longer than the gap inside a sequence sent by a terminal, even over a slow link; shorter
  // than a person pressing two keys.
  static constexpr int escapeTimeoutMs = 50;
  // Twenty paints a second keep up with the eye and cost a busy program next to nothing.
  static constexpr int busyPaintMs = 50;

 private:
  using Clock = std::chrono::steady_clock;
  Terminal(int fd, const termios& found);
  void Paint(const TextScreen& screen);
  TerminalSize Size() const;
  void ReadInput(Keyboard& keyboard);

  int fd_;
  TerminalModes modes_;
  KeyDecoder decoder_;
  ScreenPainter painter_;
  Clock::time_point lastPaint_;
  Clock::time_point lastByte_;
  bool inputEnded_ = false;
};
