/*
 * Checks the screen's pixel access against the emulated video memory behind it. A pixel's offset
 * is y * width + x; the upper part selects a 64 KB bank and the lower 16 bits the place in the
 * window, so the tests count window moves as well as compare bytes. The fixture tests cover mode
 * setting, bank changes, 16-bit wrapping and clipping with single pixels. The run tests then take
 * those single accesses as the reference: two machines are prepared alike, one works pixel by
 * pixel and the other by runs, and both must end in the same state.
 */
#include "display/vesa_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "display/palette.h"
#include "pc/vga_tables.h"
#include "support/test_machine.h"

namespace {

class VesaScreenTest : public ::testing::Test {
 protected:
  // Must stay ahead of the two references below, which bind to parts of it while the fixture is
  // being built.
  TestMachine m;
  VesaScreen& screen = m.run.screen;
  const Video& video = m.pc.video;

  void SetMode(uint16_t mode) { screen.SetMode(mode, m.run.console); }
  // Reads display memory directly instead of through the window, so a check does not disturb the
  // bank or the count of moves.
  uint8_t MemoryAt(uint32_t offset) const { return video.displayMemory()[offset]; }
  std::vector<uint8_t> Memory() const {
    return {video.displayMemory(), video.displayMemory() + Video::memorySize};
  }
};

TEST_F(VesaScreenTest, InitModeTakesTheSizeFromTheTableWithoutSwitching) {
  struct Mode {
    uint16_t number, width, height;
  };
  const Mode modes[] = {{0x13, 320, 200},  {0x100, 640, 400},  {0x101, 640, 480},
                        {0x103, 800, 600}, {0x105, 1024, 768}, {0x107, 1280, 1024}};
  for (const Mode& mode : modes) {
    screen.InitMode(mode.number);
    EXPECT_EQ(screen.width, mode.width) << mode.number;
    EXPECT_EQ(screen.height, mode.height) << mode.number;
  }
  EXPECT_FALSE(video.graphicsMode());
  EXPECT_EQ(video.windowMoves(), 0u);
}

TEST_F(VesaScreenTest, InitModeWithAnUnknownModeLeavesTheSize) {
  screen.InitMode(0x105);
  // The whole number has to match: 0x8105 is 0x105 with its top bit set and still counts as
  // unknown.
  for (uint16_t mode : {0x03, 0x102, 0x113, 0x8105, 0x0000}) {
    screen.InitMode(mode);
    EXPECT_EQ(screen.width, 1024) << mode;
    EXPECT_EQ(screen.height, 768) << mode;
  }
}

TEST(VesaPresent, AnswersWhetherTheBiosHasVesa) {
  TestMachine withVesa;
  TestMachine withoutVesa({}, false);
  EXPECT_TRUE(withVesa.run.screen.VesaPresent());
  EXPECT_FALSE(withoutVesa.run.screen.VesaPresent());
}

TEST_F(VesaScreenTest, SetModeClearsMemoryLoadsPaletteAndTellsTheFrontend) {
  const uint16_t modes[] = {0x13, 0x100, 0x101, 0x103, 0x105, 0x107};
  for (uint16_t mode : modes) {
    SCOPED_TRACE(mode);
    // The largest mode is set first, so that there is something to clear at both ends: (1279,
    // 1023) is offset 1,310,719, the last byte of its frame. The list of modes is emptied
    // afterwards, so only the switch under test is counted.
    SetMode(0x107);
    screen.PutPixel(1279, 1023, 0x44);  // bank 19
    screen.PutPixel(5, 5, 0x55);
    SetPaletteEntry(m.pc, 3, 1, 2, 3);
    m.frontend.modes.clear();

    SetMode(mode);
    EXPECT_EQ(video.mode(), mode);
    EXPECT_EQ(video.modeWidth(), screen.width);
    EXPECT_EQ(video.modeHeight(), screen.height);
    EXPECT_EQ(screen.currentBank, 0);
    EXPECT_EQ(video.windowBank(), 0);
    EXPECT_TRUE(std::all_of(video.displayMemory(), video.displayMemory() + Video::memorySize,
                            [](uint8_t byte) { return byte == 0; }));
    EXPECT_EQ(video.dac(), DefaultPalette());
    EXPECT_EQ(m.frontend.modes, std::vector<uint16_t>{mode});
  }
}

TEST_F(VesaScreenTest, Mode13NeverMovesTheWindow) {
  SetMode(0x13);
  // Taken after SetMode, so moves made by the switch itself do not count. The frame's 64,000 bytes
  // fit in one 65,536-byte bank, so no pixel needs another.
  const uint32_t moves = video.windowMoves();
  for (uint16_t y = 0; y < 200; ++y) {
    for (uint16_t x = 0; x < 320; ++x) screen.PutPixel(x, y, static_cast<uint8_t>(x * 3 + y));
  }
  for (uint32_t y = 0; y < 200; ++y) {
    for (uint32_t x = 0; x < 320; ++x) {
      ASSERT_EQ(screen.GetPixel(x, y), static_cast<uint8_t>(x * 3 + y));
      ASSERT_EQ(MemoryAt(y * 320 + x), static_cast<uint8_t>(x * 3 + y));
    }
  }
  EXPECT_EQ(screen.currentBank, 0);
  EXPECT_EQ(video.windowMoves(), moves);
}

TEST_F(VesaScreenTest, Row102OfMode101CrossesIntoBank1AtPixel256) {
  SetMode(0x101);
  const uint32_t moves = video.windowMoves();
  // Row 102 starts at 102 * 640 = 65,280, which leaves 256 pixels in bank 0. Pixel 256 is the
  // first byte of bank 1, and pixel 639 is at 65,919, or 383 in the window.
  screen.PutPixel(0, 102, 0x10);
  screen.PutPixel(255, 102, 0x11);
  EXPECT_EQ(video.windowMoves(), moves);
  screen.PutPixel(256, 102, 0x22);
  EXPECT_EQ(video.windowMoves(), moves + 1);
  EXPECT_EQ(screen.currentBank, 1);
  screen.PutPixel(639, 102, 0x33);
  EXPECT_EQ(video.windowMoves(), moves + 1);

  EXPECT_EQ(MemoryAt(65280), 0x10);
  EXPECT_EQ(MemoryAt(65535), 0x11);
  EXPECT_EQ(MemoryAt(65536), 0x22);
  EXPECT_EQ(MemoryAt(65536 + 383), 0x33);
  EXPECT_EQ(video.windowBank(), 1);
  EXPECT_EQ(video.ReadWindow(0), 0x22);
  EXPECT_EQ(video.ReadWindow(383), 0x33);
}

TEST_F(VesaScreenTest, ReadingOneBankAndWritingAnotherMovesTheWindowEveryTime) {
  SetMode(0x101);
  screen.PutPixel(7, 0, 0x70);  // bank 0
  const uint32_t moves = video.windowMoves();
  for (uint16_t x = 0; x < 10; ++x) {
    // Row 200 starts at offset 128,000, in bank 1.
    screen.PutPixel(x, 200, static_cast<uint8_t>(screen.GetPixel(7, 0) + x));
  }
  // Ten reads from bank 0 alternate with ten writes to bank 1. The first read finds bank 0 already
  // selected, so 19 of the 20 accesses move the window.
  EXPECT_EQ(video.windowMoves(), moves + 19);
  for (uint32_t x = 0; x < 10; ++x) EXPECT_EQ(MemoryAt(128000 + x), 0x70 + x);
}

TEST_F(VesaScreenTest, ImageCoordinatesWrapAt16Bits) {
  SetMode(0x13);
  m.run.layout.originX = 65000;
  m.run.layout.originY = 65535;
  screen.PutImagePixel(546, 11, 0x77);  // 65,546 and 65,546 wrap to 10, 10
  EXPECT_EQ(MemoryAt(10 * 320 + 10), 0x77);
  EXPECT_EQ(screen.GetImagePixel(546, 11), 0x77);
  EXPECT_EQ(screen.GetImagePixel(545, 11), 0);
}

TEST_F(VesaScreenTest, OutsideTheFrameReadsZeroAndWritesNothing) {
  SetMode(0x107);  // 1,310,720 bytes: display memory goes on beyond the last row
  screen.PutPixel(0, 1, 0x05);
  screen.PutPixel(1279, 1023, 0x06);
  const std::vector<uint8_t> memory = Memory();
  const uint32_t moves = video.windowMoves();
  const std::pair<uint16_t, uint16_t> outside[] = {
      {1280, 0}, {0, 1024}, {1280, 1023}, {65535, 65535}, {0, 1600}};
  // The window stands in bank 19 after the last write, so an access that chose its bank before
  // checking the bounds would show up in the count of moves.
  for (auto [x, y] : outside) {
    screen.PutPixel(x, y, 0xEE);
    EXPECT_EQ(screen.GetPixel(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(screen.GetPixel(1280, 0), 0);  // would be offset 1280, pixel (0, 1)
  EXPECT_EQ(Memory(), memory);
  EXPECT_EQ(video.windowMoves(), moves);

  m.run.layout.originX = 1000;
  m.run.layout.originY = 1000;
  EXPECT_EQ(screen.GetImagePixel(279, 23), 0x06);
  EXPECT_EQ(screen.GetImagePixel(280, 23), 0);
  screen.PutImagePixel(280, 23, 0xEE);
  EXPECT_EQ(Memory(), memory);
}

// Runs of pixels against the single accesses they stand for: two machines start alike, one is
// drawn pixel by pixel and the other a run at a time; memory, the window and its moves must end
// alike. The cases cross bank borders, overlap their source, leave the frame and wrap at 16 bits.
struct RunCase {
  std::string name;
  uint16_t mode;
  uint16_t originX, originY;
  // Image coordinates, to which the origin is added. Source and target share the row y.
  uint16_t fromX, toX, y;
  uint32_t count;
};

std::vector<RunCase> RunCases() {
  // The run longer than a row passes 65,536, so its columns come round again. At i = 65,535 the
  // source is column 65,535, outside the frame, and its 0 goes to column 0; the next steps carry
  // that 0 along the row, which ends up all 0.
  return {
      {"inside bank 0", 0x101, 0, 0, 3, 100, 10, 300},
      {"row 102 of 640x480 crosses into bank 1", 0x101, 0, 0, 0, 200, 102, 400},
      {"source in bank 0, target in bank 1", 0x101, 0, 0, 100, 250, 102, 6},
      {"overlapping its source by 3", 0x107, 0, 0, 40, 43, 700, 500},
      {"source one pixel left", 0x105, 0, 0, 9, 10, 300, 700},
      {"source right of the target", 0x103, 0, 0, 60, 20, 599, 700},
      {"running off the frame's right edge", 0x101, 0, 0, 500, 600, 479, 100},
      {"source wrapping below column 0", 0x101, 0, 0, 65530, 2, 5, 30},
      {"row below the frame", 0x101, 0, 0, 0, 5, 480, 20},
      {"with an origin, the last row of 1280x1024", 0x107, 150, 100, 0, 100, 923, 1180},
      {"origin wrapping at 16 bits", 0x13, 65000, 65535, 546, 560, 11, 250},
      {"a run longer than a row", 0x13, 0, 0, 0, 1, 3, 70000},
      {"one pixel", 0x107, 0, 0, 0, 1279, 1023, 1},
      {"no pixel", 0x107, 0, 0, 0, 1, 0, 0},
  };
}

// Every pixel of the mode's frame a different, known colour, the window left in the last bank.
void Paint(VesaScreen& screen) {
  for (uint16_t y = 0; y < screen.height; ++y) {
    for (uint16_t x = 0; x < screen.width; ++x) {
      // Neighbours differ by 7 along a row and by 3 down a column, so a copy that is off by one
      // pixel shows.
      screen.PutPixel(x, y, static_cast<uint8_t>(x * 7 + y * 3));
    }
  }
}

struct RunPair {
  TestMachine single, byRuns;

  explicit RunPair(const RunCase& c) {
    for (TestMachine* m : {&single, &byRuns}) {
      m->run.screen.SetMode(c.mode, m->run.console);
      Paint(m->run.screen);
      m->run.layout.originX = c.originX;
      m->run.layout.originY = c.originY;
    }
  }
  // The moves are compared too, so a run that gives the right pixels with fewer bank changes still
  // fails.
  void ExpectAlike() const {
    const Video& a = single.pc.video;
    const Video& b = byRuns.pc.video;
    EXPECT_TRUE(
        std::equal(a.displayMemory(), a.displayMemory() + Video::memorySize, b.displayMemory()));
    EXPECT_EQ(a.windowMoves(), b.windowMoves());
    EXPECT_EQ(a.windowBank(), b.windowBank());
    EXPECT_EQ(single.run.screen.currentBank, byRuns.run.screen.currentBank);
  }
};

TEST(VesaScreenRuns, CopyImagePixelsIsThePixelByPixelCopy) {
  for (const RunCase& c : RunCases()) {
    SCOPED_TRACE(c.name);
    RunPair pair(c);
    VesaScreen& screen = pair.single.run.screen;
    for (uint32_t i = 0; i < c.count; ++i) {
      uint8_t colour = screen.GetImagePixel(static_cast<uint16_t>(c.fromX + i), c.y);
      screen.PutImagePixel(static_cast<uint16_t>(c.toX + i), c.y, colour);
    }
    // The order is one read, then one write, from left to right. With the source one pixel to the
    // left, each step reads what the last one wrote, so the colour of column 9 fills the whole
    // run; a copy that preserved the source would differ. In the case that crosses into bank 1,
    // pixels 56 to 255 read bank 0 and write bank 1, which with the first move out of bank 4 makes
    // 400 moves.
    pair.byRuns.run.screen.CopyImagePixels(c.fromX, c.toX, c.y, c.count);
    pair.ExpectAlike();
  }
}

TEST(VesaScreenRuns, PutAndGetImagePixelsAreTheSingleAccesses) {
  for (const RunCase& c : RunCases()) {
    SCOPED_TRACE(c.name);
    RunPair pair(c);
    VesaScreen& screen = pair.single.run.screen;
    std::vector<uint8_t> colours(c.count);
    for (uint32_t i = 0; i < c.count; ++i) colours[i] = static_cast<uint8_t>(200 + i * 11);
    // The run's buffer starts at 0xAA, so pixels outside the frame must be stored as 0 and not
    // skipped.
    std::vector<uint8_t> readSingly(c.count), readByRun(c.count, 0xAA);
    for (uint32_t i = 0; i < c.count; ++i) {
      screen.PutImagePixel(static_cast<uint16_t>(c.toX + i), c.y, colours[i]);
    }
    for (uint32_t i = 0; i < c.count; ++i) {
      readSingly[i] = screen.GetImagePixel(static_cast<uint16_t>(c.fromX + i), c.y);
    }
    // All writes come before all reads, as in the loops above, because the moves and the final
    // bank depend on the order. With a count of 0 the pointers may be null and the window must
    // stay where it is.
    pair.byRuns.run.screen.PutImagePixels(c.toX, c.y, colours.data(), c.count);
    pair.byRuns.run.screen.GetImagePixels(c.fromX, c.y, readByRun.data(), c.count);
    pair.ExpectAlike();
    EXPECT_EQ(readByRun, readSingly);
  }
}

}  // namespace
