/*
 * Runs the palette and text font routines on a simulated VGA and compares what they leave behind.
 * The palette tests load a known palette, read or change it through the routines and compare the
 * components. The font tests load a user font through the video BIOS, save it, and look at the
 * registers and the character generator afterwards.
 */
#include "display/palette.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/vga_tables.h"
#include "support/test_machine.h"

namespace {

class PaletteTest : public ::testing::Test {
 protected:
  TestMachine m;

  // A palette in which every component differs from its neighbours, so that a skipped byte, a
  // swapped channel or an entry off by one shows.
  static PaletteData Pattern() {
    PaletteData entries;
    // Values stay in 0 to 63, the range that reads back unchanged. As 7 and 64 share no factor,
    // they repeat only after 64 components: 3, 10, 17 and so on, with i = 9 giving 66 % 64 = 2.
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = static_cast<uint8_t>((i * 7 + 3) % 64);
    return entries;
  }
};

TEST_F(PaletteTest, ReadPaletteGivesBackWhatWritePaletteLoaded) {
  const PaletteData written = Pattern();
  WritePalette(m.pc, written);
  // Looking at the DAC directly keeps a wrong write from being hidden by a read that is wrong in
  // the same way.
  EXPECT_EQ(m.pc.video.dac(), written);
  PaletteData read{};
  ReadPalette(m.pc, read);
  EXPECT_EQ(read, written);
}

TEST_F(PaletteTest, ComponentsAboveSixBitsReadBackModulo64) {
  PaletteData written;
  for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(i);
  WritePalette(m.pc, written);
  PaletteData read{};
  ReadPalette(m.pc, read);
  for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], static_cast<int>(i % 256 % 64)) << i;
}

TEST_F(PaletteTest, SetPaletteEntryChangesThatEntryAlone) {
  for (uint8_t index : {255, 0, 128}) {
    SCOPED_TRACE(int{index});
    // Reloading the pattern undoes the entry changed in the round before, which would otherwise
    // show up as a difference.
    WritePalette(m.pc, Pattern());
    SetPaletteEntry(m.pc, index, 63, 62, 61);
    PaletteData expected = Pattern();
    expected[index * 3] = 63;
    expected[index * 3 + 1] = 62;
    expected[index * 3 + 2] = 61;
    PaletteData read{};
    ReadPalette(m.pc, read);
    EXPECT_EQ(read, expected);
  }
}

TEST_F(PaletteTest, WhiteMarksLeaveTheOther765Bytes) {
  WritePalette(m.pc, Pattern());
  SetPaletteEntry(m.pc, 255, 63, 63, 63);
  PaletteData read{};
  ReadPalette(m.pc, read);
  const PaletteData pattern = Pattern();
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.begin() + 765, read.begin()));
  EXPECT_EQ(read[765], 63);
  EXPECT_EQ(read[766], 63);
  EXPECT_EQ(read[767], 63);
}

// A font of the user's, as some other program might have left it: every glyph differs from
// the BIOS font's.
TextFont UserFont() {
  TextFont font;
  // A byte can equal the BIOS font's only where the low byte of i is 0xFF, which is the last row
  // of every sixteenth glyph, so the other 15 rows still differ there.
  for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<uint8_t>(~BiosFont()[i] ^ i);
  return font;
}

void LoadFont(Pc& pc, const TextFont& font) {
  Registers registers;
  registers.ax = 0x1110;
  registers.bx = 16 << 8;
  registers.cx = 256;
  registers.esbp = font.data();
  pc.video.Int10(registers);
}

std::vector<uint8_t> Glyph(const Video& video, int c) {
  // The character generator gives each glyph 32 bytes, of which a 16-row font fills the first 16:
  // 'A' (65) starts at 65 * 32 = 2080.
  const uint8_t* slot = video.characterGenerator().data() + c * 32;
  return {slot, slot + 16};
}

std::vector<uint8_t> Glyph(const TextFont& font, int c) {
  return {font.begin() + c * 16, font.begin() + c * 16 + 16};
}

uint8_t ReadRegister(Video& video, uint16_t indexPort, uint8_t index) {
  video.Out8(indexPort, index);
  return video.In8(indexPort + 1);
}

TEST_F(PaletteTest, SaveTextFontCopiesTheLoadedFontAndRestoresTextRegisters) {
  const TextFont userFont = UserFont();
  LoadFont(m.pc, userFont);
  SaveTextFont(m.pc, m.run.savedFont);
  EXPECT_EQ(m.run.savedFont, userFont);

  EXPECT_TRUE(m.pc.interruptsEnabled);
  Video& video = m.pc.video;
  EXPECT_EQ(ReadRegister(video, 0x3C4, 0x02), 0x03);
  EXPECT_EQ(ReadRegister(video, 0x3C4, 0x04), 0x03);
  EXPECT_EQ(ReadRegister(video, 0x3CE, 0x04), 0x00);
  EXPECT_EQ(ReadRegister(video, 0x3CE, 0x05), 0x10);
  EXPECT_EQ(ReadRegister(video, 0x3CE, 0x06), 0x0E);
  // The byte must be nonzero in the generator, or the zero read through the window below would
  // prove nothing.
  ASSERT_NE(video.characterGenerator()[65 * 32 + 4], 0);
  EXPECT_EQ(video.ReadWindow(65 * 32 + 4), 0);  // plane 2 no longer at A000h
}

TEST(TextFont, SurvivesAGraphicsMode) {
  for (uint16_t mode : {0x13, 0x107}) {
    SCOPED_TRACE(mode);
    TestMachine machine;
    const TextFont userFont = UserFont();
    LoadFont(machine.pc, userFont);
    // The save has to come before the mode change, which clears the glyphs, as the check on 'A'
    // shows.
    SaveTextFont(machine.pc, machine.run.savedFont);

    machine.run.screen.SetMode(mode, machine.run.console);
    EXPECT_EQ(Glyph(machine.pc.video, 'A'), std::vector<uint8_t>(16, 0));
    machine.run.console.RestoreTextMode();
    // Returning to text mode alone does not bring the user's glyphs back, so the match further
    // down can only come from RestoreTextFont.
    for (int c = 0; c < 256; ++c) ASSERT_NE(Glyph(machine.pc.video, c), Glyph(userFont, c)) << c;

    RestoreTextFont(machine.pc, machine.run.savedFont);
    for (int c = 0; c < 256; ++c) EXPECT_EQ(Glyph(machine.pc.video, c), Glyph(userFont, c)) << c;
  }
}

}  // namespace
