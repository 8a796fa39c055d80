/*
 * Writes markup blocks to a test machine's text console and checks the rows, attributes and cursor
 * they leave. The fixture resets the console before each test. The cases pin down three rules:
 * "@X" with two hex digits sets the attribute, other "@" pairs vanish, and "%" ends the whole
 * block. The last tests check centred lines and the small text helpers.
 */
#include "console/markup.h"

#include <gtest/gtest.h>

#include "console/console.h"
#include "support/test_machine.h"

namespace {

class MarkupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console.textAttribute = 0x07;
    console.ClearScreen();
  }
  // Declared before console, because the reference below is bound to a member of this machine.
  TestMachine m;
  Console& console = m.run.console;
};

TEST_F(MarkupTest, FullRowsThenPercentBlanksTheNextRow) {
  MarkupBlock block;
  // The 80 characters fill a row exactly, so the wrap alone moves on to the next row.
  for (int i = 0; i < 4; ++i) block[i] = "@X1F" + std::string(80, static_cast<char>('a' + i));
  block[3] += "%";
  // Row 5 holds old text that the "%" must blank.
  console.MoveCursor(1, 5);
  console.WriteText("old text");
  console.MoveCursor(1, 1);
  WriteMarkupBlock(console, block);
  for (int row = 1; row <= 4; ++row) {
    EXPECT_EQ(m.Row(row), std::string(80, static_cast<char>('a' + row - 1)));
    EXPECT_EQ(m.Attribute(80, row), 0x1F);
  }
  EXPECT_EQ(m.Row(5), "");
  // The blanks carry 0x07, not the 0x1F in force before the "%", so the attribute is reset before
  // they are written.
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(m.Attribute(column, 5), 0x07);
  EXPECT_EQ(console.CursorColumn(), 1);
  EXPECT_EQ(console.CursorRow(), 5);
  EXPECT_EQ(console.textAttribute, 0x07);
}

TEST_F(MarkupTest, LastLineOnBottomRowScrollsTwice) {
  console.MoveCursor(1, 24);
  console.WriteText("marker");
  console.MoveCursor(1, 25);
  MarkupBlock block;
  // The 80 characters wrap off row 25 and scroll once, then the blanks of "%" fill row 25 and
  // scroll again. The marker thus moves from row 24 to 22.
  block[0] = "@X2A" + std::string(80, 'y') + "%";
  WriteMarkupBlock(console, block);
  EXPECT_EQ(m.Row(22), "marker");
  EXPECT_EQ(m.Row(23), std::string(80, 'y'));
  EXPECT_EQ(m.Row(24), "");
  EXPECT_EQ(m.Row(25), "");
  EXPECT_EQ(m.Attribute(1, 25), 0x07);
  EXPECT_EQ(m.Attribute(1, 24), 0x07);
  EXPECT_EQ(console.CursorRow(), 24);
  EXPECT_EQ(console.CursorColumn(), 1);
}

struct InlineCase {
  std::string line;
  std::string shown;
  uint8_t attribute;  // after the block
};

void PrintTo(const InlineCase& c, std::ostream* os) {
  *os << c.line;
}

class MarkupInline : public MarkupTest, public ::testing::WithParamInterface<InlineCase> {};

TEST_P(MarkupInline, WritesAndSetsAttribute) {
  const InlineCase& c = GetParam();
  MarkupBlock block;
  // The two empty lines before it start no row, so the text still lands on row 1.
  block[2] = c.line;
  WriteMarkupBlock(console, block);
  EXPECT_EQ(m.Row(1), c.shown);
  EXPECT_EQ(console.textAttribute, c.attribute);
}

// Hex digits count in upper case only: "4e" gives 0x40, and ".." gives 0x00.
INSTANTIATE_TEST_SUITE_P(
    Codes, MarkupInline,
    ::testing::Values(InlineCase{"@x4Eab", "4Eab", 0x07}, InlineCase{"@X4eab", "ab", 0x40},
                      InlineCase{"@X4Eab", "ab", 0x4E}, InlineCase{"a@@b", "ab", 0x07},
                      InlineCase{"a@zb", "ab", 0x07}, InlineCase{"ab%cd", "ab", 0x07},
                      InlineCase{"@XF0x", "x", 0xF0}, InlineCase{"@X..x", "x", 0x00},
                      // Cut-short codes at the end of a line are dropped safely.
                      InlineCase{"ab@", "ab", 0x07}, InlineCase{"ab@X", "ab", 0x07},
                      InlineCase{"ab@X4", "ab", 0x07}));

TEST_F(MarkupTest, PercentMidLineStopsTheWholeBlock) {
  MarkupBlock block;
  block[0] = "one%two";
  block[1] = "three";
  WriteMarkupBlock(console, block);
  // "one", then 80 blanks wrap to row 2, and the cursor goes back to row 1's start.
  EXPECT_EQ(m.Row(1), "one");
  EXPECT_EQ(m.Row(2), "");
  EXPECT_EQ(console.CursorRow(), 1);
  EXPECT_EQ(console.CursorColumn(), 1);
}

TEST_F(MarkupTest, BlockWithoutPercentKeepsLastAttribute) {
  MarkupBlock block;
  block[0] = "@X1Ea";
  block[5] = "b@X2C";
  WriteMarkupBlock(console, block);
  EXPECT_EQ(m.Row(1), "ab") << "empty lines start no row";
  EXPECT_EQ(m.Attribute(1, 1), 0x1E);
  EXPECT_EQ(console.textAttribute, 0x2C);
  EXPECT_EQ(console.CursorColumn(), 3);
}

TEST_F(MarkupTest, WriteCenteredColumns) {
  // The column is (80 - length) / 2 + 2, rounded down: 17 characters give 31 + 2 = 33.
  const std::pair<std::string, int> cases[] = {
      {"Error occured!", 35}, {"Extra information", 33}, {"", 42}, {std::string(80, 'w'), 2}};
  for (const auto& [s, column] : cases) {
    console.ClearScreen();
    console.MoveCursor(1, 3);
    WriteCentered(console, s);
    if (!s.empty()) {
      EXPECT_EQ(m.pc.video.text.At(column, 3).character, static_cast<uint8_t>(s[0])) << s;
      EXPECT_EQ(m.pc.video.text.At(column - 1, 3).character, ' ') << s;
    }
    EXPECT_EQ(console.CursorColumn(), 1) << s;
    // From column 2 the 80th character wraps to row 4, and the line end then moves to row 5.
    EXPECT_EQ(console.CursorRow(), s.size() == 80 ? 5 : 4) << "80 characters wrap first";
  }
}

TEST(TextRoutines, HexPairRepeatUpper) {
  EXPECT_EQ(HexPairValue("4E"), 0x4E);
  EXPECT_EQ(HexPairValue("F0"), 0xF0);
  // A character that is no upper-case hex digit counts as 0 in its place.
  EXPECT_EQ(HexPairValue("4e"), 0x40);
  EXPECT_EQ(HexPairValue("G7"), 0x07);
  EXPECT_EQ(HexPairValue("99"), 0x99);
  EXPECT_EQ(RepeatChar('-', 0), "");
  EXPECT_EQ(RepeatChar('-', 255), std::string(255, '-'));
  EXPECT_EQ(UpperCase("az AZ {}`@ \x80\xe9\xff"), "AZ AZ {}`@ \x80\xe9\xff");
}

}  // namespace
