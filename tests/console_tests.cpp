/*
 * Checks the text console against the simulated machine: cursor movement, wrapping, scrolling,
 * colours, number output, keys, sound and the return to text mode. Most tests write through the
 * console and then inspect the cells of the screen or the log of the scripted front end. The
 * start-up tests build the machine by hand instead, because its state must be set before the
 * console is constructed.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_machine.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  // The machine must come first: the two references below point into it and are bound in the order
  // of declaration.
  TestMachine m;
  Console& console = m.run.console;
  const TextScreen& text = m.pc.video.text;
};

TEST_F(ConsoleTest, WrapsAfterColumn80) {
  console.ClearScreen();
  // Filling the last column moves the cursor on at once, without waiting for another character.
  console.WriteText(std::string(80, 'a'));
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 2);
  console.WriteText("bc");
  EXPECT_EQ(m.Row(2), "bc");
  EXPECT_EQ(console.CursorColumn(), 3);
}

TEST_F(ConsoleTest, ScrollsBelowLastRowInTextAttribute) {
  console.ClearScreen();
  console.WriteText("top");
  console.MoveCursor(1, 2);
  console.WriteText("second");
  console.MoveCursor(1, 25);
  console.textAttribute = 0x1E;
  // The 80th character wraps past row 25 and scrolls the screen by one: "top" is lost, "second"
  // moves to row 1 and the new bottom row takes the current attribute, not the one of the cleared
  // screen.
  console.WriteText(std::string(80, 'z'));
  EXPECT_EQ(m.Row(1), "second");
  EXPECT_EQ(m.Row(24), std::string(80, 'z'));
  EXPECT_EQ(m.Row(25), "");
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(m.Attribute(column, 25), 0x1E);
  EXPECT_EQ(console.CursorRow(), 25);
  EXPECT_EQ(console.CursorColumn(), 1);

  console.EndLine();
  EXPECT_EQ(m.Row(23), std::string(80, 'z'));
  EXPECT_EQ(console.CursorRow(), 25);
}

TEST_F(ConsoleTest, ClearScreenUsesAttributeAndHomesCursor) {
  console.MoveCursor(40, 12);
  console.textAttribute = 0x4F;
  console.ClearScreen();
  for (const Cell& cell : text.cells) EXPECT_EQ(cell, (Cell{' ', 0x4F}));
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 1);
}

TEST_F(ConsoleTest, MoveCursorOffTheScreenLeavesIt) {
  console.MoveCursor(10, 5);
  // Columns run from 1 to 80 and rows from 1 to 25. The pairs lie just past each edge, and the
  // last is the largest a byte can hold.
  const std::pair<int, int> offScreen[] = {{0, 5}, {81, 5}, {10, 0}, {10, 26}, {255, 255}};
  for (auto [column, row] : offScreen) {
    console.MoveCursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
    EXPECT_EQ(console.CursorColumn(), 10);
    EXPECT_EQ(console.CursorRow(), 5);
  }
  console.MoveCursor(80, 25);
  EXPECT_EQ(console.CursorColumn(), 80);
  EXPECT_EQ(console.CursorRow(), 25);
}

TEST_F(ConsoleTest, ColourRules) {
  // From any starting attribute these two calls must give plain grey on black. SetForeground
  // clears the blink bit, which SetBackground alone would keep.
  for (int start = 0; start < 256; ++start) {
    console.textAttribute = static_cast<uint8_t>(start);
    console.SetForeground(7);
    console.SetBackground(0);
    EXPECT_EQ(console.textAttribute, 0x07) << start;
  }
  console.textAttribute = 0x9A;
  console.SetForeground(0x0C);
  EXPECT_EQ(console.textAttribute, 0x1C) << "blink cleared, background kept";
  console.SetForeground(16);
  EXPECT_EQ(console.textAttribute, 0x1C) << "16 and above are no foreground";
  console.textAttribute = 0x8C;
  // Only the low three bits count for a background: 0x0D becomes 5, placed as 0x50, and with the
  // 0x8C already there gives 0xDC.
  console.SetBackground(0x0D);
  EXPECT_EQ(console.textAttribute, 0xDC) << "background 5, blink and foreground kept";
}

TEST_F(ConsoleTest, NumbersAndFlags) {
  console.ClearScreen();
  console.WriteNumber(0);
  console.WriteChar(' ');
  // The smallest 32-bit number is written as a subtraction because 2147483648 does not fit an int.
  // It has no positive counterpart either, so output that simply negates the value would fail.
  console.WriteNumber(-2147483647 - 1);
  console.WriteChar(' ');
  console.WriteNumber(65535);
  console.WriteChar(' ');
  console.WriteFlag(true);
  console.WriteFlag(false);
  EXPECT_EQ(m.Row(1), "0 -2147483648 65535 TRUEFALSE");
}

TEST_F(ConsoleTest, KeysWithoutCharacterComeAsZeroThenScanCode) {
  m.pc.keyboard.Push('p');
  m.pc.keyboard.PushExtended(0x48);
  EXPECT_TRUE(console.KeyWaiting());
  EXPECT_TRUE(console.KeyWaiting()) << "KeyWaiting consumes nothing";
  EXPECT_EQ(console.NextKey(), 'p');
  EXPECT_EQ(console.NextKey(), 0);
  EXPECT_EQ(console.NextKey(), 0x48);
  EXPECT_FALSE(console.KeyWaiting());
  EXPECT_EQ(m.frontend.waits, 0);
  m.frontend.keys = {13};
  EXPECT_EQ(console.NextKey(), 13) << "an empty buffer waits for the host";
  EXPECT_EQ(m.frontend.waits, 1);
}

TEST(ConsoleStart, RestoreTextModeTakesStartAttributeWithoutBlink) {
  HostFiles files;
  ScriptedFrontend frontend;
  Pc pc(files, frontend, {});
  pc.video.text.cursorColumn = 5;
  pc.video.text.cursorRow = 3;
  // The console takes its start attribute from the cell under the cursor when it is constructed,
  // so this must be set first. Dropping the blink bit turns 0x9E into 0x1E.
  pc.video.text.At(5, 3).attribute = 0x9E;
  Console console(pc);
  console.textAttribute = 0x4F;
  console.RestoreTextMode();
  EXPECT_EQ(console.textAttribute, 0x1E);
  EXPECT_EQ(pc.video.mode(), Video::textMode);
  EXPECT_EQ(frontend.modes, std::vector<uint16_t>{Video::textMode});
}

TEST(ConsoleStart, GraphicsFoundAtStartIsSwitchedToText) {
  HostFiles files;
  ScriptedFrontend frontend;
  Pc pc(files, frontend, {});
  Registers registers;
  // Function 0 in the high byte sets a video mode, and 0x13 in the low byte is 320x200 graphics.
  registers.ax = 0x0013;
  pc.video.Int10(registers);
  ASSERT_TRUE(pc.video.graphicsMode());
  Console console(pc);
  EXPECT_EQ(pc.video.mode(), Video::textMode);
  console.RestoreTextMode();
  EXPECT_EQ(pc.video.mode(), Video::textMode) << "the mode recorded is the text mode";
}

TEST_F(ConsoleTest, ToneBelow19HzIsSilent) {
  // This call must leave no trace in the log, which therefore starts with 19.
  console.ToneOn(18);
  console.ToneOn(19);
  console.Pause(20);
  console.ToneOff();
  EXPECT_EQ(m.frontend.speaker, (std::vector<std::string>{"on 19", "pause 20", "off"}));
}

}  // namespace
