/*
 * Puts a text console on the PC's text cells, keyboard and host front end. Text passes through
 * WriteChar, which stores a cell, moves the cursor and leaves wrapping to EndLine and scrolling to
 * AdvanceRow. The cursor is kept in the PC's text screen, while the attribute in force and the
 * values recorded at start are kept here.
 */
#include "console/console.h"

#include <algorithm>
#include <string>

#include "pc/pc.h"

namespace {

void SetVideoMode(Pc& pc, uint8_t mode) {
  Registers registers;
  // The high byte of AX stays 0, which is the video BIOS's function for setting a mode.
  registers.ax = mode;
  pc.video.Int10(registers);
}

}  // namespace

Console::Console(Pc& pc) : pc_(pc) {
  // Switched before the mode is read, so that startMode_ is never the graphics mode found.
  if (pc_.video.graphicsMode()) SetVideoMode(pc_, Video::textMode);
  startMode_ = pc_.video.mode();
  const TextScreen& text = pc_.video.text;
  startAttribute_ = text.At(text.cursorColumn, text.cursorRow).attribute;
  textAttribute = startAttribute_;
}

void Console::IgnoreBreak() {
  pc_.frontend.IgnoreBreak();
}

void Console::ClearScreen() {
  pc_.video.text.Fill(textAttribute);
  pc_.video.text.cursorColumn = 1;
  pc_.video.text.cursorRow = 1;
}

void Console::MoveCursor(uint8_t column, uint8_t row) {
  if (column < 1 || column > TextScreen::columns || row < 1 || row > TextScreen::rows) return;
  pc_.video.text.cursorColumn = column;
  pc_.video.text.cursorRow = row;
}

uint8_t Console::CursorColumn() const {
  return pc_.video.text.cursorColumn;
}

uint8_t Console::CursorRow() const {
  return pc_.video.text.cursorRow;
}

void Console::SetForeground(uint8_t c) {
  // Mask 0x70 drops the blink bit with the old foreground: 0xCF with c = 7 becomes 0x47.
  if (c < 16) textAttribute = static_cast<uint8_t>((textAttribute & 0x70) | c);
}

void Console::SetBackground(uint8_t c) {
  textAttribute = static_cast<uint8_t>((textAttribute & 0x8F) | ((c & 7) << 4));
}

void Console::WriteText(std::string_view s) {
  for (char c : s) WriteChar(static_cast<uint8_t>(c));
}

void Console::WriteChar(uint8_t c) {
  TextScreen& text = pc_.video.text;
  text.At(text.cursorColumn, text.cursorRow) = Cell{c, textAttribute};
  // Wraps as soon as column 80 is filled, so a line of exactly 80 characters needs no EndLine
  // after it.
  if (++text.cursorColumn > TextScreen::columns) EndLine();
}

void Console::WriteNumber(int32_t n) {
  WriteText(std::to_string(n));
}

void Console::WriteFlag(bool b) {
  WriteText(b ? "TRUE" : "FALSE");
}

void Console::EndLine() {
  pc_.video.text.cursorColumn = 1;
  AdvanceRow();
}

void Console::AdvanceRow() {
  TextScreen& text = pc_.video.text;
  if (text.cursorRow < TextScreen::rows) {
    ++text.cursorRow;
    return;
  }
  // Every row moves up by one and the first is lost; the cursor stays on the last row.
  std::copy(text.cells.begin() + TextScreen::columns, text.cells.end(), text.cells.begin());
  std::fill(text.cells.end() - TextScreen::columns, text.cells.end(), Cell{' ', textAttribute});
}

bool Console::KeyWaiting() {
  if (pc_.keyboard.Empty()) pc_.frontend.PollKeys(pc_.keyboard, pc_.video);
  return !pc_.keyboard.Empty();
}

uint8_t Console::NextKey() {
  while (pc_.keyboard.Empty()) pc_.frontend.WaitKeys(pc_.keyboard, pc_.video);
  return pc_.keyboard.Pop();
}

void Console::RestoreTextMode() {
  SetVideoMode(pc_, static_cast<uint8_t>(startMode_));
  textAttribute = startAttribute_ & 0x7F;
  NotifyModeChanged();
}

void Console::ToneOn(uint16_t hz) {
  // The PC's timer divides about 1.19 MHz by at most 65536, so it cannot sound below about 18.2
  // Hz.
  if (hz > 18) pc_.frontend.ToneOn(hz);
}

void Console::ToneOff() {
  pc_.frontend.ToneOff();
}

void Console::Pause(uint16_t ms) {
  pc_.frontend.Pause(ms);
}

void Console::NotifyModeChanged() {
  pc_.frontend.ModeChanged(pc_.video);
}
