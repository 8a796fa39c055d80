/*
 * Checks how command-line arguments become run settings, which messages appear on the emulated
 * text screen and when a run stops early. Most tests go through a fixture that writes small PCX
 * files, runs the parser on a scripted test machine and reads back both the settings and the
 * screen rows. Two tables of cases drive the same path, one for number syntax and one for whole
 * options. Runs that end early are caught as exceptions, with the exit code and the screen
 * examined afterwards. The last tests call the string helpers directly and need no machine.
 */
#include "run/settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "display/display_modes.h"
#include "run/options.h"
#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

// A directory with a 300 x 200 drawing RABBIT.PCX, an 80 x 60 texture GRASS.PCX and a 4-bit
// PCX FOUR.PCX.
class SettingsTest : public ::testing::Test {
 protected:
  // Runs before every test, including each table case, so no case sees files left by another.
  // Width and height differ in both 256-colour pictures, so a parser that swapped them would fail
  // the size checks.
  void SetUp() override {
    dir.Write("RABBIT.PCX", EncodePcx(MakePicture(300, 200, [](auto x, auto) { return x % 7; })));
    dir.Write("GRASS.PCX", EncodePcx(MakePicture(80, 60, [](auto x, auto y) { return x ^ y; })));
    PcxFileOptions fourBit;
    // Makes a valid PCX that still has to be refused, which reaches the "not one of 256 colours"
    // reason rather than a missing-file one.
    fourBit.bitsPerPixel = 4;
    dir.Write("FOUR.PCX", EncodePcx(MakePicture(8, 8, [](auto, auto) { return 1; }), fourBit));
  }

  // Parses the arguments with Enter at the continue prompt; gives the message lines (rows 6 on
  // up to the prompt).
  std::vector<std::string> Parse(std::vector<std::string> arguments) {
    // Each call replaces the machine, so settings and screen rows belong to the latest parse, and
    // a reference kept from settings() dangles after the next call.
    machine = std::make_unique<TestMachine>(std::move(arguments));
    // One Enter is enough because all messages share a single prompt. A run that ends early throws
    // RunEnded straight through this helper, so such tests build their own machine instead.
    machine->frontend.keys = {13};
    ParseCommandLine(machine->run);
    std::vector<std::string> lines;
    // With no wait there was no prompt and therefore no message. An empty result thus means a
    // silent parse.
    if (machine->frontend.waits == 0) return lines;
    // A blank row separates the messages from the prompt, so stopping at the first empty row
    // leaves the prompt text out of the result.
    for (int row = 6; row <= 25; ++row) {
      std::string line = machine->Row(row);
      if (line.empty()) break;
      lines.push_back(line);
    }
    return lines;
  }

  // Valid only after Parse has run, since the machine pointer is null until then.
  const RunSettings& settings() const { return machine->run.settings; }

  // The arguments name files without a path, so the lookups depend on this directory being where
  // the parser searches. Declared before the machine, it is destroyed after it.
  ScopedTempDir dir;
  std::unique_ptr<TestMachine> machine;
};

// The value 1000 lies outside the 0 to 255 that D accepts, so it marks "no zero color given". The
// offset is then derived from the factor: 256 / 16 = 16, halved to 8.
TEST_F(SettingsTest, DrawingAloneKeepsEveryDefault) {
  EXPECT_TRUE(Parse({"rabbit"}).empty());
  EXPECT_EQ(settings().drawingFile, "RABBIT.PCX");
  EXPECT_EQ(settings().drawingWidth, 300);
  EXPECT_EQ(settings().drawingHeight, 200);
  EXPECT_EQ(settings().textureFile, "");
  EXPECT_EQ(settings().outputFile, "");
  EXPECT_EQ(settings().videoMode, 0x101);
  EXPECT_EQ(settings().borderWidth, 0);
  EXPECT_EQ(settings().zeroColor, 1000);
  EXPECT_EQ(settings().zFactor, 16);
  EXPECT_EQ(settings().zeroOffset, 8);
  EXPECT_FALSE(settings().blackWhiteNoise || settings().extraInfo || settings().referencePoints ||
               settings().invertedZ);
  EXPECT_TRUE(settings().withBorder);
  EXPECT_EQ(machine->frontend.waits, 0);
}

// A missing drawing argument is reported through the return value, unlike an unreadable drawing,
// which throws RunEnded. The derived offset is filled in even on this path.
TEST_F(SettingsTest, NoArgumentsGiveOneAndNoMessage) {
  TestMachine bare;
  EXPECT_EQ(ParseCommandLine(bare.run), 1);
  EXPECT_EQ(bare.Row(1), "");
  EXPECT_EQ(bare.frontend.waits, 0);
  EXPECT_EQ(bare.run.settings.zeroOffset, 8);  // 256 / 16, halved, as if D:128 were given
}

// One W argument and its expected outcome. A zero width alone is ambiguous, since W:0 and W:abc
// both give it; the message flag tells them apart.
struct NumberCase {
  std::string argument;
  uint16_t borderWidth;  // W's value; 0 when it is not a number
  bool message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. Without it a failing case would be shown as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << c.argument;
}

class NumberRules : public SettingsTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberRules, DistanceOption) {
  const NumberCase& c = GetParam();
  std::vector<std::string> lines = Parse({"rabbit", c.argument});
  EXPECT_EQ(settings().borderWidth, c.borderWidth);
  if (c.message) {
    // Must be an ASSERT: it leaves the test when the count is wrong, before lines[0] could read
    // past the end of an empty vector.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Error parsing parameter for distance, using default distance...");
  } else {
    EXPECT_TRUE(lines.empty());
  }
}

// A value must fit 32 bits, and its low 16 bits are then kept: 65537 gives 1, -1 gives 65535, and
// 2147483647 (0x7FFFFFFF) gives 65535. Decimal input is bounded by the signed range, so 2147483648
// is an error, while $ introduces hexadecimal up to $FFFFFFFF, with leading zeros ignored. One
// sign may come before the $ or the digits. Trailing blanks, fractions, a second colon or a
// missing digit reject the whole value.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NumberRules,
    ::testing::Values(
        NumberCase{"W:120", 120, false}, NumberCase{"w120", 120, false},
        NumberCase{"W:+7", 7, false}, NumberCase{"W:-1", 65535, false},
        NumberCase{"W:$10", 16, false}, NumberCase{"W:$ff", 255, false},
        NumberCase{"W:-$1", 65535, false}, NumberCase{"W:65536", 0, false},
        NumberCase{"W:65537", 1, false}, NumberCase{"W:2147483647", 65535, false},
        NumberCase{"W:-2147483648", 0, false}, NumberCase{"W:$FFFFFFFF", 65535, false},
        NumberCase{"W:$00000000FFFFFFFF", 65535, false}, NumberCase{"W:0", 0, false},
        NumberCase{"W:2147483648", 0, true}, NumberCase{"W:-2147483649", 0, true},
        NumberCase{"W:$100000000", 0, true}, NumberCase{"W:abc", 0, true}, NumberCase{"W", 0, true},
        NumberCase{"W:", 0, true}, NumberCase{"W:$", 0, true}, NumberCase{"W:+", 0, true},
        NumberCase{"W:1 ", 0, true}, NumberCase{"W:1.5", 0, true}, NumberCase{"W:$G", 0, true},
        NumberCase{"W::5", 0, true}, NumberCase{"W:--5", 0, true}));

// The arguments follow the drawing name, which the test adds itself. The check must hold a
// callable even when there is nothing to verify, because calling an empty std::function throws.
struct OptionCase {
  std::vector<std::string> arguments;
  std::vector<std::string> lines;  // the messages, in order
  std::function<void(const RunSettings&)> check;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  for (const std::string& argument : c.arguments) *os << argument << ' ';
}

class OptionTable : public SettingsTest, public ::testing::WithParamInterface<OptionCase> {};

// Comparing the whole vector pins the order and the number of messages, so an extra or missing
// line fails as well.
TEST_P(OptionTable, SettingsAndMessages) {
  const OptionCase& c = GetParam();
  std::vector<std::string> arguments = {"rabbit"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  EXPECT_EQ(Parse(arguments), c.lines);
  c.check(settings());
}

const char* const zeroColorMessage =
    "Error parsing parameter for zero color, using standard zero color...";
const char* const factorMessage = "Error parsing parameter for factor, using default factor...";
const char* const modeMessage = "Parameter for mode not valid, using default mode 640x480...";

// A bad value resets its option to the default instead of keeping an earlier good one: F:3 then
// F:0 gives 16, and M:800x600 then an unknown mode gives 0x101. D is range-checked after the cut
// to 16 bits, so 256 is refused but 65536 becomes 0 and passes. The offset uses the final factor:
// D:200 with F:10 gives 200 / 10 = 20, whereas the default factor would give 12.
INSTANTIATE_TEST_SUITE_P(
    Options, OptionTable,
    ::testing::Values(
        OptionCase{{"D:255"}, {}, [](auto& s) { EXPECT_EQ(s.zeroOffset, 15); }},
        OptionCase{{"D:256"},
                   {zeroColorMessage},
                   [](auto& s) {
                     EXPECT_EQ(s.zeroColor, 1000);
                     // With no usable D the offset falls back to half of 256 / 16.
                     EXPECT_EQ(s.zeroOffset, 8);
                   }},
        OptionCase{{"D:65536"}, {}, [](auto& s) { EXPECT_EQ(s.zeroColor, 0); }},
        OptionCase{{"D:200", "F:10"}, {}, [](auto& s) { EXPECT_EQ(s.zeroOffset, 20); }},
        OptionCase{
            {"D:100", "D:x"}, {zeroColorMessage}, [](auto& s) { EXPECT_EQ(s.zeroColor, 1000); }},
        OptionCase{{"F:0"}, {factorMessage}, [](auto& s) { EXPECT_EQ(s.zFactor, 16); }},
        OptionCase{{"F:256"}, {factorMessage}, [](auto& s) { EXPECT_EQ(s.zFactor, 16); }},
        OptionCase{{"F:1"},
                   {},
                   [](auto& s) {
                     EXPECT_EQ(s.zFactor, 1);
                     // Without D the offset follows the factor: 256 / 1 = 256, halved to 128.
                     EXPECT_EQ(s.zeroOffset, 128);
                   }},
        OptionCase{{"F:3", "F:0"}, {factorMessage}, [](auto& s) { EXPECT_EQ(s.zFactor, 16); }},
        OptionCase{{"M:640x400"}, {}, [](auto& s) { EXPECT_EQ(s.videoMode, 0x100); }},
        OptionCase{{"m:320X200"}, {}, [](auto& s) { EXPECT_EQ(s.videoMode, 0x13); }},
        OptionCase{{"M1280x1024"}, {}, [](auto& s) { EXPECT_EQ(s.videoMode, 0x107); }},
        OptionCase{{"M:800x600", "M:1600x1200"},
                   {modeMessage},
                   [](auto& s) { EXPECT_EQ(s.videoMode, 0x101); }},
        OptionCase{{"M"}, {modeMessage}, [](auto& s) { EXPECT_EQ(s.videoMode, 0x101); }},
        OptionCase{{"t:grass.pcx"},
                   {},
                   [](auto& s) {
                     EXPECT_EQ(s.textureFile, "GRASS.PCX");
                     EXPECT_EQ(s.textureWidth, 80);
                     EXPECT_EQ(s.textureHeight, 60);
                   }},
        OptionCase{{"T:four"},
                   {"Error opening texture 'FOUR.PCX', using noise...",
                    "It is a PCX file, but not one of 256 colours."},
                   [](auto& s) {
                     // A refused texture leaves an empty name and a zero width, the same state as
                     // when no T was given.
                     EXPECT_EQ(s.textureFile, "");
                     EXPECT_EQ(s.textureWidth, 0);
                   }},
        OptionCase{{"T:"},
                   {"Error opening texture '.PCX', using noise...", "No such file or directory."},
                   [](auto& s) { EXPECT_EQ(s.textureFile, ""); }},
        OptionCase{
            {"T:grass", "T:missing"},
            {"Error opening texture 'MISSING.PCX', using noise...", "No such file or directory."},
            [](auto& s) {
              // The failed second T also wipes the texture that GRASS.PCX had already set, so its
              // width of 80 must not survive.
              EXPECT_EQ(s.textureFile, "");
              EXPECT_EQ(s.textureWidth, 0);
            }},
        OptionCase{{"P"}, {}, [](auto& s) { EXPECT_EQ(s.outputFile, ".PCX"); }},
        OptionCase{{"p:out"}, {}, [](auto& s) { EXPECT_EQ(s.outputFile, "OUT.PCX"); }},
        OptionCase{{"RABBIT.PCX", "NOBORDER", "b", "Extra", "iNVERT"},
                   {},
                   [](auto& s) {
                     // Only the first letter selects an option, in either case, and the rest of
                     // the word is ignored. The second RABBIT.PCX is therefore read as option R,
                     // not as another drawing.
                     EXPECT_TRUE(s.referencePoints);
                     EXPECT_FALSE(s.withBorder);
                     EXPECT_TRUE(s.blackWhiteNoise);
                     EXPECT_TRUE(s.extraInfo);
                     EXPECT_TRUE(s.invertedZ);
                   }},
        OptionCase{{"-B", "/b", "W:x", "zz"},
                   {"Error parsing parameter '-B', parameter ignored...",
                    "Error parsing parameter '/b', parameter ignored...",
                    "Error parsing parameter for distance, using default distance...",
                    "Error parsing parameter 'zz', parameter ignored..."},
                   [](auto& s) { EXPECT_FALSE(s.blackWhiteNoise); }},
        OptionCase{{""}, {"Error parsing parameter '', parameter ignored..."}, [](auto&) {}}));

// Row 8 is the blank row at which Parse stops collecting. The cursor check fixes where later
// output continues after the prompt.
TEST_F(SettingsTest, BadOptionsShareOneHeaderAndOnePrompt) {
  Parse({"rabbit", "X", "F:0"});
  EXPECT_NE(machine->Row(3).find("Error occured!"), std::string::npos);
  EXPECT_EQ(machine->Row(6), "Error parsing parameter 'X', parameter ignored...");
  EXPECT_EQ(machine->Row(7), factorMessage);
  EXPECT_EQ(machine->Row(8), "");
  EXPECT_EQ(machine->Row(9), "Press enter to continue or escape to quit...");
  EXPECT_EQ(machine->frontend.waits, 1);
  EXPECT_EQ(machine->run.console.CursorRow(), 11);
}

TEST_F(SettingsTest, PromptIgnoresOtherKeysAndEscEndsWithZero) {
  TestMachine m({"rabbit", "X"});
  // Neither 0 nor 0x48 may count as an answer, so each of the five keys costs one wait and only
  // the final 27 (Esc) ends the loop.
  m.frontend.keys = {'a', ' ', 0, 0x48, 27};
  try {
    ParseCommandLine(m.run);
    // FAIL records the failure and returns from the test; it is reached only if the parser comes
    // back normally instead of throwing.
    FAIL() << "Esc must end the run";
  } catch (const RunEnded& ended) {
    EXPECT_EQ(ended.exitCode, 0);
  }
  EXPECT_EQ(m.frontend.waits, 5);
  EXPECT_FALSE(m.frontend.ranDry);
}

TEST_F(SettingsTest, UnreadableDrawingEndsWithOne) {
  const std::pair<std::string, std::string> cases[] = {
      {"missing", "No such file or directory."},
      {"four", "It is a PCX file, but not one of 256 colours."},
      {".", "Is a directory."}};
  for (const auto& [drawing, reason] : cases) {
    // The malformed W:x would print a line of its own if options were still read, which is what
    // makes the empty row 8 below meaningful.
    TestMachine m({drawing, "W:x"});
    try {
      ParseCommandLine(m.run);
      FAIL() << drawing;
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.exitCode, 1);
    }
    EXPECT_EQ(m.Row(6), "Unable to open drawing '" + NormalizePcxName(drawing) + "'...");
    EXPECT_EQ(m.Row(7), reason);
    EXPECT_EQ(m.Row(8), "") << "options are not read after a bad drawing";
  }
}

// A texture without pixels never reaches the tile grid: with W its width no longer matters and
// it is dropped like an unreadable one; without W a width of 0 stays for the layout to refuse.
TEST_F(SettingsTest, TextureWithoutPixels) {
  // A PCX header stores the last column and row, low byte first, at bytes 8 to 11, so a size is
  // that value plus one. A width of 0 is written as FF FF, and 65535 + 1 wraps to 0 in 16 bits; a
  // width of 4 is written as 03 00. The pixel data remains that of the 4 x 4 picture.
  auto emptyTexture = [&](const std::string& name, uint16_t width, uint16_t height) {
    std::vector<uint8_t> bytes = EncodePcx(MakePicture(4, 4, [](auto, auto) { return 3; }));
    bytes[8] = static_cast<uint8_t>(width - 1);
    bytes[9] = static_cast<uint8_t>((width - 1) >> 8);
    bytes[10] = static_cast<uint8_t>(height - 1);
    bytes[11] = static_cast<uint8_t>((height - 1) >> 8);
    dir.Write(name, bytes);
  };
  emptyTexture("NOCOLS.PCX", 0, 4);
  emptyTexture("NOROWS.PCX", 4, 0);
  const std::string dropped = "Error opening texture 'NOCOLS.PCX', using noise...";

  // T comes before W here, yet W still decides the outcome, so the width cannot be judged from the
  // arguments read up to T alone.
  EXPECT_EQ(Parse({"rabbit", "T:nocols", "W:50"}),
            (std::vector<std::string>{dropped, "It has no pixels."}));
  EXPECT_EQ(settings().textureFile, "");

  EXPECT_TRUE(Parse({"rabbit", "T:nocols"}).empty());
  EXPECT_EQ(settings().textureFile, "NOCOLS.PCX");
  EXPECT_EQ(settings().textureWidth, 0);

  // Zero rows are refused even without W, unlike zero columns.
  EXPECT_EQ(Parse({"rabbit", "T:norows"}),
            (std::vector<std::string>{"Error opening texture 'NOROWS.PCX', using noise...",
                                      "It has no pixels."}));
  EXPECT_EQ(settings().textureFile, "");
}

// Just one colon is removed, so "T::X" keeps its second one; this is also why W::5 fails as a
// number. An argument of one letter or none yields an empty value.
TEST(OptionValue, StripsLetterAndOneColon) {
  const std::pair<std::string, std::string> cases[] = {{"T:GRASS.PCX", "GRASS.PCX"},
                                                       {"TGRASS.PCX", "GRASS.PCX"},
                                                       {"T:", ""},
                                                       {"T", ""},
                                                       {"T::X", ":X"},
                                                       {"", ""}};
  for (const auto& [argument, value] : cases) EXPECT_EQ(OptionValue(argument), value) << argument;
}

// A name with an accepted extension is only upper-cased; otherwise .PCX is appended. Four-letter
// endings such as .JPEG, .TIFF, .WEBP and .GLTF are kept, but .TEXT is not, and a dot in the
// folder part does not count. Upper-casing leaves bytes such as 0xE9 unchanged. When adding cases,
// note that a hex escape swallows any hex digits that follow it.
TEST(NormalizePcxName, SuppliesExtension) {
  const std::pair<std::string, std::string> cases[] = {{"rabbit", "RABBIT.PCX"},
                                                       {"rabbit.pcx", "RABBIT.PCX"},
                                                       {"pic.bmp", "PIC.BMP"},
                                                       {"a.b", "A.B"},
                                                       {"pics.x\\rabbit", "PICS.X\\RABBIT.PCX"},
                                                       {"", ".PCX"},
                                                       {"abc", "ABC.PCX"},
                                                       {"photo.jpeg", "PHOTO.JPEG"},
                                                       {"scan.Tiff", "SCAN.TIFF"},
                                                       {"d.webp", "D.WEBP"},
                                                       {"duck.glTF", "DUCK.GLTF"},
                                                       {"notes.text", "NOTES.TEXT.PCX"},
                                                       {"r\xe9sum\xe9", "R\xe9SUM\xe9.PCX"}};
  for (const auto& [name, normal] : cases) EXPECT_EQ(NormalizePcxName(name), normal) << name;
}

// An empty name does not mean the mode is unusable: M:640x400 selects 0x100, which has no name
// here. A failure prints the mode in decimal, so 0x101 shows as 257.
TEST(ModeName, NamedModesOnly) {
  const std::pair<uint16_t, std::string> cases[] = {{0x13, "320x200x256"},
                                                    {0x100, ""},
                                                    {0x101, "640x480x256"},
                                                    {0x103, "800x600x256"},
                                                    {0x105, "1024x768x256"},
                                                    {0x107, "1280x1024x256"},
                                                    {0x102, ""}};
  for (const auto& [mode, name] : cases) EXPECT_EQ(ModeName(mode), name) << mode;
}

}  // namespace
