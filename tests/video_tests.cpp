/*
 * Drives an emulated VGA and VESA display adapter the way a DOS program would, through interrupt
 * 10h calls, port accesses and the 64 KiB window at A000h. The outcome is then checked through
 * accessors that go round those paths: the raw display memory, the DAC array, the character
 * generator and the text cells. Tests build their own Video, so no state passes from one to the
 * next. Within a test the order of calls matters: a mode set decides what the window reaches and
 * resets the bank, and a bank set must come before the window access it is meant for.
 */
#include "pc/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "pc/vga_ports.h"
#include "pc/vga_tables.h"

namespace {

// AL = 4Fh says that the function exists and AH gives the outcome, 0 for done and 1 for failed. An
// adapter without VESA leaves AX as it was, so "failed" and "not there" stay distinct.
constexpr uint16_t vbeSuccess = 0x004F;
constexpr uint16_t vbeFailed = 0x014F;

// Returns the registers as the call left them, so results in AX or DX can be read straight from
// the expression. CX and the buffer pointers keep their defaults; tests that need those fill a
// Registers themselves.
Registers Call(Video& video, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
  Registers registers;
  registers.ax = ax;
  registers.bx = bx;
  registers.dx = dx;
  video.Int10(registers);
  return registers;
}

// The data port follows its index port. The chosen index stays selected afterwards, which matters
// to a later access of the data port alone.
uint8_t ReadRegister(Video& video, uint16_t indexPort, uint8_t index) {
  video.Out8(indexPort, index);
  return video.In8(indexPort + 1);
}

std::vector<uint8_t> Memory(const Video& video) {
  return {video.displayMemory(), video.displayMemory() + Video::memorySize};
}

// Covers every bank, whichever one the window shows. The character plane is stored apart and is
// not looked at here.
bool AllZero(const Video& video) {
  return std::all_of(video.displayMemory(), video.displayMemory() + Video::memorySize,
                     [](uint8_t byte) { return byte == 0; });
}

// Glyph c of the character generator: the first 16 bytes of its 32-byte slot.
std::vector<uint8_t> Glyph(const Video& video, int c) {
  // Glyph 65, for example, starts at 65 * 32 = 2080; the 16 bytes after the glyph in its slot are
  // left out.
  const uint8_t* slot = video.characterGenerator().data() + c * 32;
  return {slot, slot + 16};
}

// Leaves a mark in several banks of display memory, through the window.
void Scribble(Video& video) {
  // The first, an inner and the last of the 32 banks. The window is left on bank 31, which
  // UnknownModeFailsAndChangesNothing relies on.
  for (uint16_t bank : {0, 3, 31}) {
    Call(video, 0x4F05, 0x0000, bank);
    video.WriteWindow(0x1234, 0x5A);
  }
}

TEST(VideoPalette, DefaultPaletteHoldsTheStandardColours) {
  struct Entry {
    int index;
    uint8_t red, green, blue;
  };
  // Index, then red, green and blue in the DAC's 6-bit range, 0 to 63. Entry 6 is the odd one
  // among the text colours: its green is 21, not 42, which makes brown instead of dark yellow.
  const Entry known[] = {{0, 0, 0, 0},      {1, 0, 0, 42},     {6, 42, 21, 0},   {7, 42, 42, 42},
                         {8, 21, 21, 21},   {15, 63, 63, 63},  {16, 0, 0, 0},    {17, 5, 5, 5},
                         {23, 24, 24, 24},  {31, 63, 63, 63},  {32, 0, 0, 63},   {33, 16, 0, 63},
                         {36, 63, 0, 63},   {37, 63, 0, 47},   {40, 63, 0, 0},   {43, 63, 47, 0},
                         {44, 63, 63, 0},   {45, 47, 63, 0},   {48, 0, 63, 0},   {51, 0, 63, 47},
                         {52, 0, 63, 63},   {55, 0, 16, 63},   {56, 31, 31, 63}, {57, 39, 31, 63},
                         {80, 45, 45, 63},  {81, 49, 45, 63},  {104, 0, 0, 28},  {105, 7, 0, 28},
                         {128, 14, 14, 28}, {152, 20, 20, 28}, {176, 0, 0, 16},  {200, 8, 8, 16},
                         {224, 11, 11, 16}, {247, 11, 12, 16}, {248, 0, 0, 0},   {255, 0, 0, 0}};
  Video video;
  Call(video, 0x4F02, 0x101);
  for (const Entry& entry : known) {
    SCOPED_TRACE(entry.index);
    // The DAC is one flat array of three bytes per entry, so entry 255 takes bytes 765 to 767.
    EXPECT_EQ(video.dac()[entry.index * 3], entry.red);
    EXPECT_EQ(video.dac()[entry.index * 3 + 1], entry.green);
    EXPECT_EQ(video.dac()[entry.index * 3 + 2], entry.blue);
  }
}

TEST(VideoPalette, DacIndexMovesAfterEveryThirdByteAndWrapsAfter255) {
  Video video;
  video.Out8(dacWriteIndexPort, 254);
  // Nine bytes make three entries: 254, 255 and, after the wrap, 0.
  for (uint8_t value : {1, 2, 3, 4, 5, 6, 7, 8, 9}) video.Out8(dacDataPort, value);
  EXPECT_EQ((std::array{video.dac()[762], video.dac()[763], video.dac()[764]}),
            (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_EQ((std::array{video.dac()[765], video.dac()[766], video.dac()[767]}),
            (std::array<uint8_t, 3>{4, 5, 6}));
  EXPECT_EQ((std::array{video.dac()[0], video.dac()[1], video.dac()[2]}),
            (std::array<uint8_t, 3>{7, 8, 9}));
  // The ninth byte completed entry 0, so the index has already moved on to 1.
  EXPECT_EQ(video.In8(dacWriteIndexPort), 1);

  // The read index is its own: reading does not move the write index, nor the other way round.
  video.Out8(dacReadIndexPort, 255);
  std::vector<uint8_t> read;
  // Six reads from entry 255 cross the wrap too: 4, 5, 6 from entry 255, then 7, 8, 9 from entry
  // 0.
  for (int i = 0; i < 6; ++i) read.push_back(video.In8(dacDataPort));
  EXPECT_EQ(read, (std::vector<uint8_t>{4, 5, 6, 7, 8, 9}));
  // The write index still stands at 1 after the reads, so this byte becomes the red of entry 1, at
  // 1 * 3 = 3.
  video.Out8(dacDataPort, 10);
  EXPECT_EQ(video.dac()[3], 10);
}

TEST(VideoPalette, DacKeepsOnlyTheLowSixBits) {
  Video video;
  for (int value = 0; value < 256; ++value) {
    // Both indexes are set anew in each round, because one byte written or read moves on to the
    // next component. Of the values, 63 comes back as 63, 64 as 0 and 255 as 63.
    video.Out8(dacWriteIndexPort, 9);
    video.Out8(dacDataPort, static_cast<uint8_t>(value));
    video.Out8(dacReadIndexPort, 9);
    EXPECT_EQ(video.In8(dacDataPort), value % 64) << value;
  }
}

TEST(VideoRegisters, WordWriteIsIndexThenValue) {
  Video video;
  // The low byte, 02h, goes to the index port and the high byte, 04h, to the data port after it.
  video.Out16(sequencerIndexPort, 0x0402);
  video.Out16(graphicsIndexPort, 0x0506);
  EXPECT_EQ(video.In8(sequencerIndexPort), 0x02);
  EXPECT_EQ(video.In8(sequencerDataPort), 0x04);
  EXPECT_EQ(video.In8(graphicsIndexPort), 0x06);
  EXPECT_EQ(video.In8(graphicsDataPort), 0x05);
  // Register 04h still has its text mode value, so the word write reached only the register it
  // named. This check comes last as it moves the index away from 02h.
  EXPECT_EQ(ReadRegister(video, sequencerIndexPort, 0x04), 0x02);
}

TEST(VideoRegisters, TextModeSetsTheTextRegisterValues) {
  Video video;
  // A new Video already stands in mode 03h; going through mode 13h makes the next call a real
  // change of mode.
  Call(video, 0x0013);
  Call(video, 0x0003);
  EXPECT_EQ(ReadRegister(video, sequencerIndexPort, 0x02), 0x03);
  EXPECT_EQ(ReadRegister(video, sequencerIndexPort, 0x04), 0x02);
  EXPECT_EQ(ReadRegister(video, graphicsIndexPort, 0x04), 0x00);
  EXPECT_EQ(ReadRegister(video, graphicsIndexPort, 0x05), 0x10);
  EXPECT_EQ(ReadRegister(video, graphicsIndexPort, 0x06), 0x0E);
}

// Which way round the sequencer and the graphics controller let the CPU reach plane 2 at A000h
// in text mode.
TEST(VideoCharacterPlane, SeenAtA000OnlyWhenMappedThere) {
  // Sequencer register 02h, then graphics registers 04h and 06h. The map mask has one bit per
  // plane, so plane 2 is 04h, while the read map holds the plane's number, 02h. Bits 2 and 3 of
  // misc choose the address range: 0Eh has both set, which puts the planes at B8000h, out of the
  // window's reach.
  struct Case {
    uint8_t mapMask, readMap, misc;
    bool reads, writes;
  };
  const Case cases[] = {
      {0x03, 0x00, 0x0E, false, false},  // the text mode's own values
      {0x04, 0x02, 0x00, true, true},    // A0000h-BFFFFh
      {0x04, 0x02, 0x04, true, true},    // A0000h-AFFFFh
      {0x04, 0x02, 0x08, false, false},  // B0000h-B7FFFh
      {0x04, 0x02, 0x0C, false, false},  // B8000h-BFFFFh
      {0x03, 0x02, 0x00, true, false},   // plane 2 read, planes 0 and 1 written
      {0x04, 0x00, 0x00, false, true},   // plane 0 read, plane 2 written
  };
  const uint16_t offset = 65 * 32 + 5;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << int{c.mapMask} << " " << int{c.readMap} << " " << int{c.misc});
    Video video;
    const uint8_t glyphByte = video.characterGenerator()[offset];
    // An unmapped read gives 0, so a blank font byte could not tell the two outcomes apart.
    ASSERT_NE(glyphByte, 0);
    // Value in the high byte, index in the low one: mask 04h becomes the word 0402h.
    video.Out16(sequencerIndexPort, c.mapMask << 8 | 0x02);
    video.Out16(graphicsIndexPort, c.readMap << 8 | 0x04);
    video.Out16(graphicsIndexPort, c.misc << 8 | 0x06);
    EXPECT_EQ(video.ReadWindow(offset), c.reads ? glyphByte : 0);
    // Written only after the read, which expects the font's own byte. A5h shows in the plane if
    // the write got through.
    video.WriteWindow(offset, 0xA5);
    EXPECT_EQ(video.characterGenerator()[offset], c.writes ? 0xA5 : glyphByte);
    // The plane has its own storage: even a write that reaches it leaves display memory alone.
    EXPECT_TRUE(AllZero(video));
  }
}

TEST(VideoCharacterPlane, BiosFontTellsEveryCharacterApart) {
  Video video;
  std::set<std::vector<uint8_t>> glyphs;
  // The set merges equal glyphs, so a size of 256 means that no two are alike, not even those of
  // characters 0, 32 and 255.
  for (int c = 0; c < 256; ++c) glyphs.insert(Glyph(video, c));
  EXPECT_EQ(glyphs.size(), 256u);
}

TEST(VideoCharacterPlane, UserFontGoesIntoThirtyTwoByteSlots) {
  Video video;
  // Copied before the load, to compare the untouched scan lines and the next character with
  // afterwards.
  const std::vector<uint8_t> bios[] = {Glyph(video, 65), Glyph(video, 66), Glyph(video, 67)};
  const std::vector<uint8_t> bios68 = Glyph(video, 68);
  std::vector<uint8_t> glyphs(3 * 14);
  // The 42 bytes run from 80h to A9h without a repeat, so a wrong stride or start shows up.
  for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<uint8_t>(0x80 | i);
  Registers registers;
  // Function 1110h loads a user font: BH bytes per character, BL the block, CX the count, DX the
  // first character, ES:BP the glyphs.
  registers.ax = 0x1110;
  registers.bx = 14 << 8;  // 14 bytes per character, block 0
  registers.cx = 3;
  registers.dx = 65;
  registers.esbp = glyphs.data();
  video.Int10(registers);

  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> loaded = Glyph(video, 65 + i);
    // The source is packed and the plane is not: for i = 1 the glyph comes from byte 14 of the
    // buffer and lands at 66 * 32 = 2112.
    EXPECT_TRUE(std::equal(loaded.begin(), loaded.begin() + 14, glyphs.begin() + i * 14)) << 65 + i;
    // Scan lines 14 and 15 are not part of the call and keep the BIOS font's.
    EXPECT_EQ(loaded[14], bios[i][14]) << 65 + i;
    EXPECT_EQ(loaded[15], bios[i][15]) << 65 + i;
  }
  // The first character past the three loaded.
  EXPECT_EQ(Glyph(video, 68), bios68);
}

TEST(VideoCharacterPlane, UserFontStopsAtTheEndOfTheBlock) {
  Video video;
  const auto before = video.characterGenerator();
  std::vector<uint8_t> glyphs(8 * 16, 0xEE);
  Registers registers;
  registers.ax = 0x1110;
  registers.bx = 16 << 8;
  registers.cx = 8;
  // Eight characters from 254 would run to 261; only 254 and 255 still belong to the block.
  registers.dx = 254;
  registers.esbp = glyphs.data();
  video.Int10(registers);
  EXPECT_EQ(Glyph(video, 254), std::vector<uint8_t>(16, 0xEE));
  EXPECT_EQ(Glyph(video, 255), std::vector<uint8_t>(16, 0xEE));
  // A block is 256 * 32 = 8192 bytes, and the six glyphs too many must not spill into what
  // follows.
  EXPECT_TRUE(std::equal(before.begin() + 256 * 32, before.end(),
                         video.characterGenerator().begin() + 256 * 32));

  registers.bx = 16 << 8 | 1;  // block 1 is not the text mode's
  registers.dx = 0;
  video.Int10(registers);
  // Glyph reads block 0, which a load into block 1 must leave as it was.
  EXPECT_EQ(Glyph(video, 0), std::vector<uint8_t>(before.begin(), before.begin() + 16));
}

TEST(VideoModes, TextModeBlanksTheScreenAndReloadsFontAndPalette) {
  Video video;
  Call(video, 0x0013);
  // Column first, then row, both counted from 1.
  video.text.At(10, 5) = Cell{'x', 0x1E};
  video.text.cursorColumn = 40;
  video.text.cursorRow = 20;
  video.Out8(dacWriteIndexPort, 0);
  // One byte changes only the red of entry 0, enough for the comparison with the default palette
  // to fail unless it is loaded again.
  video.Out8(dacDataPort, 33);

  Call(video, 0x0003);
  EXPECT_EQ(video.mode(), 0x03);
  EXPECT_FALSE(video.graphicsMode());
  EXPECT_EQ(video.modeWidth(), 0);
  for (const Cell& cell : video.text.cells) ASSERT_EQ(cell, (Cell{' ', 0x07}));
  EXPECT_EQ(video.text.cursorColumn, 1);
  EXPECT_EQ(video.text.cursorRow, 1);
  EXPECT_EQ(video.dac(), DefaultPalette());
  for (int c = 0; c < 256; ++c) {
    // BiosFont is packed at 16 bytes per character, unlike the 32-byte slots that Glyph reads.
    const auto glyph = BiosFont().begin() + c * 16;
    ASSERT_EQ(Glyph(video, c), std::vector<uint8_t>(glyph, glyph + 16)) << c;
  }
}

TEST(VideoModes, TextModeWithBit7KeepsTheTextButNotTheFont) {
  Video video;
  video.text.At(10, 5) = Cell{'x', 0x1E};
  Call(video, 0x0013);
  // Mode 03h with bit 7 set. The cells survive the trip through mode 13h, whereas the font, which
  // mode 13h clears, has to be loaded again.
  Call(video, 0x0083);
  EXPECT_EQ(video.mode(), 0x03);
  EXPECT_EQ(video.text.At(10, 5), (Cell{'x', 0x1E}));
  EXPECT_EQ(Glyph(video, 'A'), std::vector<uint8_t>(BiosFont().begin() + 'A' * 16,
                                                    BiosFont().begin() + 'A' * 16 + 16));
}

TEST(VideoModes, Mode13ClearsDisplayMemoryAndTheCharacterPlane) {
  Video video;
  Call(video, 0x4F02, 0x101);
  Scribble(video);
  // Text mode in between loads the font, so the character plane has something to lose when mode
  // 13h is set.
  Call(video, 0x0003);
  Call(video, 0x0013);
  EXPECT_EQ(video.mode(), 0x13);
  EXPECT_TRUE(video.graphicsMode());
  EXPECT_EQ(video.modeWidth(), 320);
  EXPECT_EQ(video.modeHeight(), 200);
  EXPECT_TRUE(AllZero(video));
  for (uint8_t byte : video.characterGenerator()) ASSERT_EQ(byte, 0);
  // Scribble left the window on bank 31; the mode set brings it back to 0.
  EXPECT_EQ(video.windowBank(), 0);
}

TEST(VideoModes, GraphicsModeWithKeepFlagKeepsMemoryAndFont) {
  Video video;
  Call(video, 0x4F02, 0x101);
  Scribble(video);
  const std::vector<uint8_t> memory = Memory(video);
  // Puts the font into the character plane without clearing the marks, so the next switch has both
  // to keep.
  Call(video, 0x0083);
  const auto font = video.characterGenerator();
  Call(video, 0x0093);
  EXPECT_EQ(video.mode(), 0x13);
  EXPECT_EQ(Memory(video), memory);
  EXPECT_EQ(video.characterGenerator(), font);
  // A VESA mode number carries its keep flag in bit 15: 8105h is mode 105h, and mode() reports it
  // without the flag.
  Call(video, 0x4F02, 0x8105);
  EXPECT_EQ(video.mode(), 0x105);
  EXPECT_EQ(Memory(video), memory);
}

// Display memory is cleared bank by bank, only where a window could have written since the last
// clear: banks written before a switch that keeps memory, and in every mode, must still go.
TEST(VideoModes, ClearingSwitchClearsEveryBankWrittenSinceTheLastClear) {
  Video video;
  Call(video, 0x4F02, 0x107);
  for (uint16_t bank = 0; bank < 32; ++bank) {
    Call(video, 0x4F05, 0x0000, bank);
    // A different offset and a nonzero value in each bank. Bank 31 gets 32 at 31 * 0801h = F81Fh,
    // still inside the window.
    video.WriteWindow(static_cast<uint16_t>(bank * 0x0801), static_cast<uint8_t>(bank + 1));
  }
  // Three switches in a row that all keep memory, across VESA, mode 13h and text. The record of
  // written banks must outlive them.
  Call(video, 0x4F02, 0x8101);
  Call(video, 0x0093);
  Call(video, 0x0083);
  EXPECT_EQ(video.displayMemory()[31 * 0x10000 + 31 * 0x0801], 32);
  Call(video, 0x0013);
  EXPECT_TRUE(AllZero(video));
  // A second round, after a clear: a write made since then has to be noticed afresh.
  Call(video, 0x4F05, 0x0000, 7);
  video.WriteWindow(0xFFFF, 0x44);
  Call(video, 0x4F02, 0x105);
  EXPECT_TRUE(AllZero(video));
}

TEST(VideoVesa, ControllerInformation) {
  Video video;
  std::array<uint8_t, 512> buffer;
  // A filler other than zero, so a field the call leaves out cannot pass for one it wrote.
  buffer.fill(0xCC);
  Registers registers;
  registers.ax = 0x4F00;
  registers.esdi = buffer.data();
  video.Int10(registers);
  EXPECT_EQ(registers.ax, vbeSuccess);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "VESA");
  // Version 1.2, low byte first.
  EXPECT_EQ(buffer[4], 0x02);
  EXPECT_EQ(buffer[5], 0x01);
  // 32 blocks of 64 KiB are 2 MiB, the same 32 banks that the window can show.
  EXPECT_EQ(buffer[18] | buffer[19] << 8, 32);  // 64 KiB blocks of display memory

  EXPECT_EQ(Call(video, 0x4F00).ax, vbeSuccess);  // no buffer given: nothing written
}

TEST(VideoVesa, WithoutVesaTheFunctionsAreNotThere) {
  Video video(false);
  std::array<uint8_t, 512> buffer{};
  Registers registers;
  registers.ax = 0x4F00;
  registers.esdi = buffer.data();
  video.Int10(registers);
  // AX comes back as it went in, which is how a program learns that there is no VESA BIOS.
  EXPECT_EQ(registers.ax, 0x4F00);
  EXPECT_EQ(buffer, (std::array<uint8_t, 512>{}));
  EXPECT_EQ(Call(video, 0x4F02, 0x101).ax, 0x4F02);
  EXPECT_EQ(video.mode(), 0x03);
  EXPECT_EQ(Call(video, 0x4F05, 0, 1).ax, 0x4F05);
  // The ignored bank call is not counted as a move either.
  EXPECT_EQ(video.windowMoves(), 0u);
}

TEST(VideoVesa, SetModeClearsMemoryAndLoadsTheDefaultPalette) {
  struct Mode {
    uint16_t number, width, height;
  };
  const Mode modes[] = {{0x100, 640, 400},
                        {0x101, 640, 480},
                        {0x103, 800, 600},
                        {0x105, 1024, 768},
                        {0x107, 1280, 1024}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.number);
    Video video;
    Call(video, 0x0013);
    Scribble(video);
    video.Out8(dacWriteIndexPort, 0);
    video.Out8(dacDataPort, 33);
    EXPECT_EQ(Call(video, 0x4F02, mode.number).ax, vbeSuccess);
    EXPECT_EQ(video.mode(), mode.number);
    EXPECT_EQ(video.modeWidth(), mode.width);
    EXPECT_EQ(video.modeHeight(), mode.height);
    EXPECT_TRUE(AllZero(video));
    EXPECT_EQ(video.dac(), DefaultPalette());
    EXPECT_EQ(video.windowBank(), 0);
    // The offset at which Scribble left 5Ah in bank 0, now seen through the window.
    EXPECT_EQ(video.ReadWindow(0x1234), 0);
  }
}

TEST(VideoVesa, UnknownModeFailsAndChangesNothing) {
  // 013h is a mode of the plain BIOS call, not of this one, and 4101h is mode 101h with bit 14,
  // the VBE request for a linear frame buffer.
  for (uint16_t mode : {0x102, 0x013, 0x4101, 0x0000}) {
    SCOPED_TRACE(mode);
    Video video;
    Call(video, 0x4F02, 0x101);
    Scribble(video);
    const std::vector<uint8_t> memory = Memory(video);
    video.Out8(dacWriteIndexPort, 0);
    video.Out8(dacDataPort, 33);
    const auto dac = video.dac();
    EXPECT_EQ(Call(video, 0x4F02, mode).ax, vbeFailed);
    EXPECT_EQ(video.mode(), 0x101);
    EXPECT_EQ(video.modeWidth(), 640);
    EXPECT_EQ(Memory(video), memory);
    EXPECT_EQ(video.dac(), dac);
    // Still the bank that Scribble chose last, as a refused call moves nothing.
    EXPECT_EQ(video.windowBank(), 31);
  }
}

TEST(VideoVesa, WindowShowsTheBankAndCountsEveryMove) {
  Video video;
  Call(video, 0x4F02, 0x107);
  EXPECT_EQ(Call(video, 0x4F05, 0x0000, 5).ax, vbeSuccess);
  video.WriteWindow(0xFFFF, 0x42);
  EXPECT_EQ(video.displayMemory()[5 * 0x10000 + 0xFFFF], 0x42);
  // BH = 1 asks for the bank instead of setting it and gets the answer in DX.
  EXPECT_EQ(Call(video, 0x4F05, 0x0100).dx, 5);
  Call(video, 0x4F05, 0x0000, 5);
  EXPECT_EQ(video.ReadWindow(0xFFFF), 0x42);
  // Setting bank 5 a second time counts although nothing changes; asking for it does not.
  EXPECT_EQ(video.windowMoves(), 2u);

  // There is no window B.
  EXPECT_EQ(Call(video, 0x4F05, 0x0001, 6).ax, vbeFailed);
  EXPECT_EQ(video.windowBank(), 5);
  EXPECT_EQ(video.windowMoves(), 2u);
}

TEST(VideoVesa, BanksBeyondDisplayMemoryReadZeroAndDropWrites) {
  Video video;
  Call(video, 0x4F02, 0x107);
  Call(video, 0x4F05, 0x0000, 31);
  video.WriteWindow(0xFFFF, 0x77);  // the last byte of display memory
  // The first bank past the end, its neighbour and the largest number DX can hold.
  for (uint16_t bank : {32, 33, 0xFFFF}) {
    SCOPED_TRACE(bank);
    const std::vector<uint8_t> memory = Memory(video);
    Call(video, 0x4F05, 0x0000, bank);
    // Steps of 1111h meet both ends of the window, 0 and FFFFh. The counter is wider than an
    // offset because 16 bits would wrap after FFFFh and the loop would not end.
    for (uint32_t offset = 0; offset < Video::windowSize; offset += 0x1111) {
      video.WriteWindow(static_cast<uint16_t>(offset), 0x99);
    }
    video.WriteWindow(0, 0x99);
    EXPECT_EQ(video.ReadWindow(0), 0);
    EXPECT_EQ(video.ReadWindow(0xFFFF), 0);
    EXPECT_EQ(Memory(video), memory);
  }
  // The byte just before the end is the one a clamped or wrapped bank would have overwritten.
  EXPECT_EQ(video.displayMemory()[Video::memorySize - 1], 0x77);
}

TEST(VideoVesa, TextModeIgnoresTheBank) {
  Video video;
  Call(video, 0x4F05, 0x0000, 3);
  video.WriteWindow(0x10, 0x12);
  // The text registers do not map A000h, so the write is dropped and the read gives 0, whatever
  // the bank.
  EXPECT_EQ(video.ReadWindow(0x10), 0);
  EXPECT_TRUE(AllZero(video));
}

}  // namespace
