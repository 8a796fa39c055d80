/*
 * Holds the program's fixed text screens and the prompts that go with them. The boxes are
 * converted from UTF-8 to marked-up code page 437 lines when the program starts, and
 * WriteMarkupBlock draws them at the cursor. The screen functions rely on where that leaves the
 * cursor: the title box drawn from row 1 ends with it on row 5, and the headings are placed by
 * counting back from there.
 */
#include "console/screens.h"

#include <initializer_list>
#include <string_view>

#include "console/console.h"

namespace {

// The blocks are written below in UTF-8 so that they read like the screen; the console shows
// code page 437, whose single-line box-drawing characters are all the blocks use beyond ASCII.
std::string ToCodePage437(std::string_view utf8) {
  // Each glyph is three bytes in UTF-8 and must become one, because the console gives every byte a
  // cell of its own.
  static constexpr std::pair<std::string_view, char> boxCharacters[] = {
      {"┌", '\xDA'}, {"─", '\xC4'}, {"┐", '\xBF'}, {"│", '\xB3'},
      {"├", '\xC3'}, {"┤", '\xB4'}, {"└", '\xC0'}, {"┘", '\xD9'}};
  std::string bytes;
  size_t i = 0;
  while (i < utf8.size()) {
    bool matched = false;
    for (auto [glyph, code] : boxCharacters) {
      // Near the end substr gives fewer bytes, which simply do not match.
      if (utf8.substr(i, glyph.size()) == glyph) {
        bytes += code;
        i += glyph.size();
        matched = true;
        break;
      }
    }
    if (!matched) bytes += utf8[i++];
  }
  return bytes;
}

MarkupBlock FromBoxText(std::initializer_list<std::string_view> lines) {
  // Lines not given stay empty. The block holds 17, which the help box fills, and the index is not
  // checked, so a longer list would write past the array.
  MarkupBlock block;
  size_t index = 0;
  for (std::string_view line : lines) block[index++] = ToCodePage437(line);
  return block;
}

const char* const promptText = "Press enter to continue or escape to quit...";

}  // namespace

// The title box names the release that both programs print; another one needs another box.
static_assert(std::string_view(KALDRIX_VERSION) == "1.0b");

// Without its colour codes each line is 80 characters wide, so the cursor wraps to the next row by
// itself and no line ends are needed. The "%" then blanks the row below the box and sets attribute
// 07h.
const MarkupBlock TitleBlock = FromBoxText({
    "@X40 ┌────────────────────────────────────────────────────────────────────────────┐ ",
    "@X40 │                                @X4EKALDRIX 1.0b                                @X4C│ ",
    "@X40 │                                                                            @X4C│ ",
    "@X40 └@X4C────────────────────────────────────────────────────────────────────────────┘ %",
});

// A line that does not begin with a colour code goes on in the attribute the line before it ended
// with, so lines cannot be moved about freely.
const MarkupBlock HelpBlock = FromBoxText({
    "@X70 ┌────────────────────────────────────────────────────────────────────────────┐ ",
    " │ KALDRIX  file [T:file] [P:file] [M:mode] [W:n] [D:n] [F:n] [B] [R] [I] [N] │ ",
    "@X70 ├────────────────────────────────────────────────────────────────────────────┤ ",
    " │                         [optional] {default value}                         │ ",
    " │         file   @X78pcx-file to show in 3d@X70 │ M:mode @X78vesa-mode {640x480} @X70        "
    "│ ",
    "@X70 │         T:file @X78texture file    {none}@X70 │ E      @X78extra information   @X70    "
    "    │ ",
    "@X70 │         P:file @X78output pcx-file {none}@X70 │ R      @X78reference points    @X70    "
    "    │ ",
    "@X70 │         F:n    @X78z-factor          {16}@X70 │ I      @X78inverted z-axis     @X70    "
    "    │ ",
    "@X70 │         W:n    @X78border width     {100}@X70 │ B      @X78black/white noise   @X70    "
    "    │ ",
    "@X70 │         D:n    @X78border depth     {128}@X70 │ N      @X78no border           @X70    "
    "    │ ",
    "@X70 │             e.g. KALDRIX rabbit.pcx T:grass.pcx M:800x600 E R              │ ",
    "@X70 │                                                                            │ ",
    "@X70 │             In KALDRIX, press P to save screen to a pcx-file               │ ",
    "@X70 ├────────────────────────────────────────────────────────────────────────────┤ ",
    " │        @X74Do not forget to load a vesa-driver before running KALDRIX!@X70         │ ",
    " │ @X78Supported vesa-modes: 320x200, 640x480, 800x600, 1024x768, 1280x1024 (256)@X70 │ ",
    " └────────────────────────────────────────────────────────────────────────────┘ %",
});

void ShowErrorHeader(Console& console) {
  ShowHeading(console, 1, "Error occured!");
}

bool AskContinue(Console& console) {
  console.EndLine();
  if (!PromptForEnter(console)) return false;
  // The first line end leaves the prompt's row and the second leaves an empty row below it.
  console.EndLine();
  console.EndLine();
  return true;
}

bool PromptForEnter(Console& console) {
  console.WriteText(promptText);
  for (;;) {
    uint8_t key = console.NextKey();
    if (key == 13) return true;
    if (key == 27) {
      console.EndLine();
      return false;
    }
  }
}

void ShowHeading(Console& console, uint8_t column, std::string_view heading) {
  console.ClearScreen();
  WriteMarkupBlock(console, TitleBlock);
  // From row 5, two rows up is the box's third row. WriteCentered ends on row 4, and the two line
  // ends below bring the cursor to row 6.
  console.MoveCursor(column, static_cast<uint8_t>(console.CursorRow() - 2));
  console.textAttribute = 0x4F;
  WriteCentered(console, heading);
  // Foreground then background take 0x4F to 0x47 and then to 0x07.
  console.SetForeground(7);
  console.SetBackground(0);
  console.EndLine();
  console.EndLine();
}

void ShowHelp(Console& console) {
  // From row 3, where ShowClosingBanner leaves the cursor, this reaches row 6; the 17 lines then
  // fill rows 6 to 22 without scrolling.
  console.EndLine();
  console.EndLine();
  console.EndLine();
  WriteMarkupBlock(console, HelpBlock);
}

void ShowClosingBanner(Console& console) {
  console.ClearScreen();
  WriteMarkupBlock(console, TitleBlock);
  console.MoveCursor(10, static_cast<uint8_t>(console.CursorRow() - 2));
  console.SetForeground(7);
  console.SetBackground(0);
}
