#pragma once

#include <cstdint>
#include <string_view>

struct Pc;

// The 80x25 colour text console: text memory, cursor, attribute, keyboard and speaker.
// Positions are 1-based. Bytes are characters of code page 437.
class Console {
 public:
  // Starts the console on the PC: a screen found in a graphics mode is switched to 80x25 colour
  // text, and that mode and the attribute under the cursor are recorded for RestoreTextMode.
  explicit Console(Pc& pc);

  // Attribute of every character written, cleared or scrolled in: bits 0-3 foreground, 4-6
  // background, 7 blink.
  uint8_t textAttribute = 0x07;

  // Ctrl-Break no longer ends the program.
  void IgnoreBreak();
  // Every cell becomes a space in textAttribute; the cursor goes to column 1, row 1.
  void ClearScreen();
  // A position off the screen leaves the cursor where it is.
  void MoveCursor(uint8_t column, uint8_t row);
  uint8_t CursorColumn() const;
  uint8_t CursorRow() const;
  // For c below 16: foreground := c, blink cleared, background kept.
  void SetForeground(uint8_t c);
  // Background (bits 4-6) := c and 7; foreground and blink kept.
  void SetBackground(uint8_t c);
  // Characters at the cursor; the cursor advances, wraps after column 80 and scrolls the screen
  // up below the last row.
  void WriteText(std::string_view s);
  void WriteChar(uint8_t c);
  // A signed 32-bit number in decimal, no leading spaces.
  void WriteNumber(int32_t n);
  // "TRUE" or "FALSE".
  void WriteFlag(bool b);
  // Cursor to column 1 of the next row, scrolling below the last row.
  void EndLine();
  // True while a key is waiting; consumes nothing.
  bool KeyWaiting();
  // Waits for a key: its character code, or 0 and then (next call) its scan code.
  uint8_t NextKey();
  // Back to the text mode recorded at start, direct writing, and the attribute found under the
  // cursor at start with blink cleared.
  void RestoreTextMode();
  // Speaker tone (18 Hz and below: none), off, and a pause in milliseconds.
  void ToneOn(uint16_t hz);
  void ToneOff();
  void Pause(uint16_t ms);
  // Tells the host that the adapter has switched between text and graphics.
  void NotifyModeChanged();

 private:
  void AdvanceRow();

  Pc& pc_;
  uint16_t startMode_;
  uint8_t startAttribute_;
};
