#include "display/vesa_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "display/palette.h"
#include "pc/vga_tables.h"
#include "support/test_machine.h"

namespace {

class VesaScreenTest : public ::testing::Test {
 protected:
  TestMachine m;
  VesaScreen& screen = m.run.screen;
  const Video& video = m.pc.video;

  void SetMode(uint16_t mode) { screen.SetMode(mode, m.run.console); }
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

}  // namespace
