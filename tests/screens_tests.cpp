/*
 * Compares the program's text screens with what a person would see: characters, colour attributes,
 * cursor position and the number of key waits. The first tests call the screen functions directly
 * on a test machine's console; the ExtraInfo tests run the whole program with arguments and queued
 * keys, then read the screen it left behind. Both kinds go through ExpectTitleBox for the banner
 * in rows 1 to 5, so whatever a screen prints below starts at row 6.
 */
#include "console/screens.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

// The title box as a person sees it, rows 1 to 4, trailing blanks removed.
const std::vector<std::string> titleRows = {
    " ┌────────────────────────────────────────────────────────────────────────────┐",
    " │                                KALDRIX 1.0b                                │",
    " │                                                                            │",
    " └────────────────────────────────────────────────────────────────────────────┘"};

// These 17 lines belong to screen rows 6 to 22, so the line for a row is at index row - 6.
const std::vector<std::string> helpRows = {
    " ┌────────────────────────────────────────────────────────────────────────────┐",
    " │ KALDRIX  file [T:file] [P:file] [M:mode] [W:n] [D:n] [F:n] [B] [R] [I] [N] │",
    " ├────────────────────────────────────────────────────────────────────────────┤",
    " │                         [optional] {default value}                         │",
    " │         file   pcx-file to show in 3d │ M:mode vesa-mode {640x480}         │",
    " │         T:file texture file    {none} │ E      extra information           │",
    " │         P:file output pcx-file {none} │ R      reference points            │",
    " │         F:n    z-factor          {16} │ I      inverted z-axis             │",
    " │         W:n    border width     {100} │ B      black/white noise           │",
    " │         D:n    border depth     {128} │ N      no border                   │",
    " │             e.g. KALDRIX rabbit.pcx T:grass.pcx M:800x600 E R              │",
    " │                                                                            │",
    " │             In KALDRIX, press P to save screen to a pcx-file               │",
    " ├────────────────────────────────────────────────────────────────────────────┤",
    " │        Do not forget to load a vesa-driver before running KALDRIX!         │",
    " │ Supported vesa-modes: 320x200, 640x480, 800x600, 1024x768, 1280x1024 (256) │",
    " └────────────────────────────────────────────────────────────────────────────┘",
};

// The screen row in UTF-8, trailing blanks removed; code page 437's box characters are the only
// ones beyond ASCII that the screens use.
std::string Shown(const TestMachine& m, int row) {
  static const std::map<uint8_t, std::string> box = {{0xDA, "┌"}, {0xC4, "─"}, {0xBF, "┐"},
                                                     {0xB3, "│"}, {0xC3, "├"}, {0xB4, "┤"},
                                                     {0xC0, "└"}, {0xD9, "┘"}};
  std::string utf8;
  for (char c : m.Row(row)) {
    auto glyph = box.find(static_cast<uint8_t>(c));
    // A box character becomes three bytes of UTF-8, so the result's size is not its width in
    // columns; compare whole strings rather than positions.
    utf8 += glyph == box.end() ? std::string(1, c) : glyph->second;
  }
  return utf8;
}

void ExpectTitleBox(const TestMachine& m, const std::string& heading) {
  for (int row = 1; row <= 4; ++row) {
    std::string expected = titleRows[row - 1];
    if (row == 3 && !heading.empty()) {
      // The heading replaces blanks of the box's third row, centred.
      size_t column = (80 - heading.size()) / 2 + 2;
      // For "Error occured!", 14 characters, column is (80 - 14) / 2 + 2 = 35: two cells of margin
      // and frame, 32 blanks, the heading, 30 blanks and the right edge in column 79. A heading
      // may have at most 75 characters, since at 76 the unsigned count of blanks on the right
      // would wrap.
      expected = " │" + std::string(column - 3, ' ') + heading +
                 std::string(79 - column - heading.size(), ' ') + "│";
    }
    EXPECT_EQ(Shown(m, row), expected) << "row " << row;
  }
  // Black on red frame, yellow title, light red right and bottom edges.
  EXPECT_EQ(m.Attribute(1, 1), 0x40);
  // Attribute takes the column before the row, both counted from 1. The high hex digit is the
  // background and the low one the foreground, so 0x4E is yellow on red.
  EXPECT_EQ(m.Attribute(2, 1), 0x40);
  EXPECT_EQ(m.Attribute(35, 2), 0x4E);
  EXPECT_EQ(m.Attribute(79, 2), 0x4C);
  EXPECT_EQ(m.Attribute(80, 2), 0x4C);
  EXPECT_EQ(m.Attribute(2, 4), 0x40);
  EXPECT_EQ(m.Attribute(3, 4), 0x4C);
  EXPECT_EQ(Shown(m, 5), "");
  EXPECT_EQ(m.Attribute(1, 5), 0x07);
}

TEST(Screens, BlocksHoldEightyVisibleCharactersPerLine) {
  for (const MarkupBlock* block : {&TitleBlock, &HelpBlock}) {
    for (const std::string& line : *block) {
      if (line.empty()) continue;
      std::string visible = std::regex_replace(line, std::regex("@X.."), "");
      // A closing % does not count towards the eighty characters, so it is taken off before
      // measuring.
      if (visible.back() == '%') visible.pop_back();
      EXPECT_EQ(visible.size(), 80u) << line;
      EXPECT_LE(line.size(), 100u) << line;
    }
  }
  // Eighty visible characters and five colour codes of four characters each make exactly 100, the
  // longest line allowed above.
  for (int line = 5; line <= 9; ++line) EXPECT_EQ(HelpBlock[line].size(), 100u) << line + 1;
}

TEST(Screens, ClosingBannerLeavesCursorInTheBox) {
  TestMachine m;
  // Anything other than 0x07 will do here: it lets the last check tell cells cleared in the
  // caller's attribute from the 0x07 that the banner leaves in force.
  m.run.console.textAttribute = 0x1F;
  ShowClosingBanner(m.run.console);
  ExpectTitleBox(m, "");
  EXPECT_EQ(m.run.console.CursorColumn(), 10);
  EXPECT_EQ(m.run.console.CursorRow(), 3);
  EXPECT_EQ(m.run.console.textAttribute, 0x07);
  EXPECT_EQ(m.Attribute(1, 10), 0x1F) << "the screen is cleared in the attribute in force";
}

TEST(Screens, HelpScreenBelowTheBanner) {
  TestMachine m;
  ShowClosingBanner(m.run.console);
  ShowHelp(m.run.console);
  ExpectTitleBox(m, "");
  // The help has to start at row 6 although the banner left the cursor inside its box at row 3.
  for (int row = 6; row <= 22; ++row) EXPECT_EQ(Shown(m, row), helpRows[row - 6]) << row;
  EXPECT_EQ(Shown(m, 23), "");
  EXPECT_EQ(m.run.console.CursorColumn(), 1);
  EXPECT_EQ(m.run.console.CursorRow(), 23);
  // Explanations dark grey, the warning red, the frame black on light grey.
  EXPECT_EQ(m.Attribute(2, 6), 0x70);
  // Columns 18 and 19 lie on either side of a colour change: in row 10 the explanation "pcx-file
  // to show in 3d" starts at column 19.
  EXPECT_EQ(m.Attribute(18, 10), 0x70);
  EXPECT_EQ(m.Attribute(19, 10), 0x78);
  EXPECT_EQ(m.Attribute(20, 20), 0x74);
  EXPECT_EQ(m.Attribute(20, 21), 0x78);
  EXPECT_EQ(m.Attribute(79, 22), 0x70);
}

TEST(Screens, ErrorHeader) {
  TestMachine m;
  // ExpectTitleBox compares rows 1 to 5 whole, so any of this text left there would fail the test.
  m.run.console.WriteText("stale");
  ShowErrorHeader(m.run.console);
  ExpectTitleBox(m, "Error occured!");
  EXPECT_EQ(m.Attribute(35, 3), 0x4F);
  // Column 35 is where the centring in ExpectTitleBox puts the first letter of this heading.
  EXPECT_EQ(m.pc.video.text.At(35, 3).character, 'E');
  EXPECT_EQ(m.run.console.CursorColumn(), 1);
  EXPECT_EQ(m.run.console.CursorRow(), 6);
  EXPECT_EQ(m.run.console.textAttribute, 0x07);
}

TEST(Screens, AskContinueWaitsForEnter) {
  TestMachine m;
  ShowErrorHeader(m.run.console);
  m.run.console.WriteText("message");
  m.run.console.EndLine();
  // Only the final 13 may end the prompt. The pair 0, 0x50 is one arrow key sent as two bytes, and
  // each byte costs a wait, which makes five.
  m.frontend.keys = {'x', 0, 0x50, ' ', 13};
  AskContinue(m.run.console);
  // The message stands in row 6, where the header left the cursor, so the prompt keeps one blank
  // row above it.
  EXPECT_EQ(m.Row(8), "Press enter to continue or escape to quit...");
  EXPECT_EQ(m.frontend.waits, 5);
  // Enter moves on two rows, from 8 to 10, whereas Esc moves on one, as the information screen's
  // test shows with 21 to 22.
  EXPECT_EQ(m.run.console.CursorRow(), 10);
}

// Gives each test a 300 by 200 picture to name on the command line. Show builds a new machine for
// each run and keeps it afterwards, so that the test can inspect the final screen.
class ExtraInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.Write("RABBIT.PCX", EncodePcx(MakePicture(300, 200, [](auto, auto) { return 9; })));
  }
  // Runs the program to the information screen and answers it with the keys.
  int Show(std::vector<std::string> arguments, std::deque<uint8_t> keys) {
    machine = std::make_unique<TestMachine>(std::move(arguments));
    machine->frontend.keys = std::move(keys);
    return machine->RunToEnd();
  }
  // Declared before the machine so that it is destroyed after it.
  ScopedTempDir dir;
  std::unique_ptr<TestMachine> machine;
};

TEST_F(ExtraInfo, RabbitExampleCellForCell) {
  EXPECT_EQ(Show({"rabbit", "E"}, {27}), 0);
  ExpectTitleBox(*machine, "Extra information");
  // The numbers follow from the picture and the defaults. The depth shown is the border depth
  // divided by the z-factor, 128 / 16 = 8. The width is 300 + 3 * 100 = 600 and the height 200 + 2
  // * 100 = 400, with 100 as the border width.
  const std::vector<std::string> expected = {"Drawing file      : RABBIT.PCX (300,200)",
                                             "Texture file      : -",
                                             "Output file       : -",
                                             "Vesa-mode         : 257 (640x480x256)",
                                             "Border width      : 100",
                                             "Border depth      : 8",
                                             "Z-factor          : 16",
                                             "Error checking    : TRUE",
                                             "Reference points  : FALSE",
                                             "Inverted z-axis   : FALSE",
                                             "Black/white noise : FALSE",
                                             "No border         : FALSE",
                                             "3D image width    : 600",
                                             "3D image height   : 400",
                                             "",
                                             "Press enter to continue or escape to quit..."};
  for (int row = 6; row <= 21; ++row) EXPECT_EQ(machine->Row(row), expected[row - 6]) << row;
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(machine->Attribute(column, 6), 0x07);
  EXPECT_EQ(machine->run.console.CursorRow(), 22) << "Esc ends the prompt's line";
  EXPECT_TRUE(machine->frontend.modes.empty()) << "the display is never touched";
}

TEST_F(ExtraInfo, ValuesFollowTheOptions) {
  // Here the depth is 200 / 10 = 20. Without a border the width keeps a single 100, 300 + 100 =
  // 400, and the height stays at the picture's 200. Mode 256 is accepted but has no description,
  // hence the empty brackets.
  Show({"rabbit", "E", "M:640x400", "D:200", "F:10", "N", "P:out", "R", "I", "B"}, {27});
  EXPECT_EQ(machine->Row(8), "Output file       : OUT.PCX");
  EXPECT_EQ(machine->Row(9), "Vesa-mode         : 256 ()");
  EXPECT_EQ(machine->Row(11), "Border depth      : 20");
  EXPECT_EQ(machine->Row(12), "Z-factor          : 10");
  EXPECT_EQ(machine->Row(14), "Reference points  : TRUE");
  EXPECT_EQ(machine->Row(15), "Inverted z-axis   : TRUE");
  EXPECT_EQ(machine->Row(16), "Black/white noise : TRUE");
  EXPECT_EQ(machine->Row(17), "No border         : TRUE");
  EXPECT_EQ(machine->Row(18), "3D image width    : 400");
  EXPECT_EQ(machine->Row(19), "3D image height   : 200");
}

TEST_F(ExtraInfo, TooBigPictureShowsItsSizeThenTheRefusal) {
  dir.Write("WIDE.PCX", EncodePcx(MakePicture(700, 10, [](auto, auto) { return 1; })));
  // The 700 columns exceed the 640 of the default mode. The q is ignored and Enter goes on to the
  // refusal, which replaces the information in row 6, waits for no further key and makes the exit
  // code 1.
  EXPECT_EQ(Show({"wide", "E", "T:rabbit"}, {'q', 13}), 1);
  EXPECT_EQ(machine->frontend.waits, 2);
  EXPECT_EQ(machine->Row(6), "The picture is too big for this resolution: use a smaller picture,");
}

TEST_F(ExtraInfo, TextureLineAndBadOptionsFirst) {
  // Enter answers the prompt about the bad options and Esc the one on the information screen. Two
  // waits in all mean that X and Y share one prompt, and leaving by Esc still gives exit code 0.
  EXPECT_EQ(Show({"rabbit", "X", "Y", "E", "T:rabbit"}, {13, 27}), 0);
  EXPECT_EQ(machine->Row(7), "Texture file      : RABBIT.PCX (300,200)");
  EXPECT_EQ(machine->Row(10), "Border width      : 113") << "the texture width, narrowed";
  EXPECT_EQ(machine->frontend.waits, 2);
}

}  // namespace
