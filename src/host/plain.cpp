/*
 * Writes text screens as UTF-8 lines and passes input bytes to the keyboard. The last text written
 * and the end of input are remembered between calls, so a repeated screen is skipped and a
 * finished input is not read again.
 */
#include "host/plain.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/cp437.h"
#include "pc/keyboard.h"
#include "pc/text_screen.h"

std::string FormatPlainScreen(const TextScreen& screen) {
  std::string text;
  std::string blankRows;  // empty rows seen since the last row with text
  for (int row = 1; row <= TextScreen::rows; ++row) {
    int length = TextScreen::columns;
    while (length > 0 && screen.At(length, row).character == ' ') --length;
    if (length == 0) {
      blankRows += '\n';
      continue;
    }
    // Held-back empty rows are written only once a later row has text, which keeps inner gaps and
    // drops trailing ones.
    text += blankRows;
    blankRows.clear();
    for (int column = 1; column <= length; ++column) {
      AppendUtf8(text, Cp437ToUnicode(screen.At(column, row).character));
    }
    text += '\n';
  }
  return text;
}

void PlainText::ShowAtWait(const TextScreen& screen) {
  std::string text = FormatPlainScreen(screen);
  if (text == lastWritten_) return;
  WriteAll(outputFd_, text);
  lastWritten_ = std::move(text);
}

bool PlainText::ReadKeys(Keyboard& keyboard, int timeoutMs) {
  if (inputEnded_) return false;
  pollfd input{inputFd_, POLLIN, 0};
  // A key already waiting cuts the timeout to 0.
  if (poll(&input, 1, keyboard.Empty() ? timeoutMs : 0) <= 0) return true;
  uint8_t byte;
  ssize_t count = read(inputFd_, &byte, 1);
  if (count == 1) {
    PushByteKey(keyboard, byte);
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    // Reached at end of input or on a lasting error; EINTR and EAGAIN leave the input open.
    inputEnded_ = true;
  }
  return !inputEnded_;
}
