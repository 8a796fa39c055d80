// The markup writer on any block: up to 17 lines cut from the input at its newlines, of any
// length, written from a cursor position and an attribute that the input's first three bytes
// choose. Afterwards the cursor must be on the screen, and no "@" or "%" may have been written:
// both are markup, never text.

#include <cstddef>
#include <cstdint>

#include "console/console.h"
#include "console/markup.h"
#include "fuzz_support.h"

namespace {

constexpr size_t setupSize = 3;

MarkupBlock BlockOf(const uint8_t* data, size_t size) {
  MarkupBlock block;
  size_t line = 0;
  for (size_t i = 0; i < size && line < block.size(); ++i) {
    if (data[i] == '\n') {
      ++line;
    } else {
      block[line] += static_cast<char>(data[i]);
    }
  }
  return block;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzMachine machine;
  if (size < setupSize) return 0;
  machine.Reset({});
  TestMachine& m = *machine;
  Console& console = m.run.console;
  console.textAttribute = data[0];
  console.MoveCursor(static_cast<uint8_t>(1 + data[1] % TextScreen::columns),
                     static_cast<uint8_t>(1 + data[2] % TextScreen::rows));

  WriteMarkupBlock(console, BlockOf(data + setupSize, size - setupSize));

  const TextScreen& text = m.pc.video.text;
  Require(text.cursorColumn >= 1 && text.cursorColumn <= TextScreen::columns &&
              text.cursorRow >= 1 && text.cursorRow <= TextScreen::rows,
          "cursor on the screen");
  for (const Cell& cell : text.cells) {
    Require(cell.character != '@' && cell.character != '%', "markup written as text");
  }
  return 0;
}
