#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/test_machine.h"

// A machine with the graphics mode on and the 3-D image placed where a test wants it, for tests
// of the drawing modules without a whole run; the current directory is a temporary one.
struct DrawingBench {
  explicit DrawingBench(uint16_t mode = 0x101, FileServices* files = nullptr);

  ScopedTempDir dir;
  TestMachine machine;
  Run& run;

  // Sets the layout; the screen is not touched.
  void PlaceImage(uint32_t width, uint32_t height, uint16_t originX, uint16_t originY);
  // Every pixel of the screen becomes the colour.
  void FillScreen(uint8_t colour);
  // Straight from display memory, past the adapter's window.
  uint8_t ScreenPixel(uint32_t x, uint32_t y) const;
  // The screen pixel at image position (x, y) of the current layout.
  uint8_t ImagePixel(uint32_t x, uint32_t y) const;
  std::array<uint8_t, 768> Dac() const { return machine.pc.video.dac(); }
};

// A PCX file read by a decoder of the tests' own, independent of the program's: rows of
// BytesPerLine bytes, the pad bytes kept.
struct PcxReadBack {
  std::array<uint8_t, 128> header{};
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bytesPerLine = 0;
  std::vector<uint8_t> rows;  // height x bytesPerLine
  bool runCrossesRow = false;
  size_t dataEnd = 0;       // offset just past the last row's codes
  size_t trailerStart = 0;  // the file's size - 769
  uint8_t paletteMarker = 0;
  std::array<uint8_t, 768> palette{};

  uint8_t At(uint32_t x, uint32_t y) const { return rows[size_t{y} * bytesPerLine + x]; }
  uint16_t Word(size_t offset) const {
    return static_cast<uint16_t>(header[offset] | (header[offset + 1] << 8));
  }
};

// Reads a whole file of at least 128 + 769 bytes; rows missing from the data stay 0.
PcxReadBack ReadPcxFile(const std::vector<uint8_t>& bytes);
