#include "console/markup.h"

#include "console/console.h"

namespace {

uint8_t HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

// Ends the block: attribute 07h, the row blanked, the cursor back at the row's start.
void EndBlock(Console& console) {
  console.SetForeground(7);
  console.SetBackground(0);
  console.WriteText(RepeatChar(' ', 80));
  console.MoveCursor(1, static_cast<uint8_t>(console.CursorRow() - 1));
}

}  // namespace

void WriteMarkupBlock(Console& console, const MarkupBlock& block) {
  for (const std::string& line : block) {
    size_t j = 0;
    while (j < line.size()) {
      char c = line[j];
      if (c == '%') {
        EndBlock(console);
        return;
      }
      if (c != '@') {
        console.WriteChar(static_cast<uint8_t>(c));
        ++j;
      } else if (j + 1 < line.size() && line[j + 1] == 'X') {
        // A colour code cut short by the line's end is dropped with the rest of the line.
        if (j + 3 >= line.size()) break;
        console.textAttribute = HexPairValue(line.substr(j + 2, 2));
        j += 4;
      } else {
        // A lone "@" at the end of a line is dropped like any "@" pair.
        j += 2;
      }
    }
  }
}

void WriteCentered(Console& console, std::string_view s) {
  int column = (80 - static_cast<int>(s.size())) / 2 + 2;
  console.MoveCursor(static_cast<uint8_t>(column), console.CursorRow());
  console.WriteText(s);
  console.EndLine();
}

uint8_t HexPairValue(std::string_view s) {
  uint8_t high = s.size() > 0 ? HexDigit(s[0]) : 0;
  uint8_t low = s.size() > 1 ? HexDigit(s[1]) : 0;
  return static_cast<uint8_t>(16 * high + low);
}

std::string RepeatChar(char c, uint8_t n) {
  return std::string(n, c);
}

std::string UpperCase(std::string_view s) {
  std::string result(s);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}
