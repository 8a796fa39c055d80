/*
 * Puts a machine into a graphics mode, lets a test place the image and fill the screen, and reads
 * back what was drawn, from display memory or from a PCX file. Filling goes through PutPixel,
 * while reading takes display memory itself. ImagePixel adds the layout's origin, so its answers
 * follow the latest PlaceImage.
 */
#include "support/drawing_bench.h"

#include <algorithm>
#include <stdexcept>

DrawingBench::DrawingBench(uint16_t mode, FileServices* files)
    : machine({}, true, files), run(machine.run) {
  run.screen.SetMode(mode, run.console);
}

void DrawingBench::PlaceImage(uint32_t width, uint32_t height, uint16_t originX, uint16_t originY) {
  run.layout.imageWidth = width;
  run.layout.imageHeight = height;
  run.layout.originX = originX;
  run.layout.originY = originY;
}

void DrawingBench::FillScreen(uint8_t colour) {
  for (uint16_t y = 0; y < run.screen.height; ++y) {
    for (uint16_t x = 0; x < run.screen.width; ++x) run.screen.PutPixel(x, y, colour);
  }
}

uint8_t DrawingBench::ScreenPixel(uint32_t x, uint32_t y) const {
  return machine.pc.video.displayMemory()[y * run.screen.width + x];
}

uint8_t DrawingBench::ImagePixel(uint32_t x, uint32_t y) const {
  return ScreenPixel(x + run.layout.originX, y + run.layout.originY);
}

PcxReadBack ReadPcxFile(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 128 + 769) throw std::runtime_error("too short for a PCX file");
  PcxReadBack file;
  std::copy_n(bytes.begin(), 128, file.header.begin());
  // The corners are inclusive: 0 to 319 gives 319 - 0 + 1 = 320.
  file.width = static_cast<uint16_t>(file.Word(8) - file.Word(4) + 1);
  file.height = static_cast<uint16_t>(file.Word(10) - file.Word(6) + 1);
  file.bytesPerLine = file.Word(66);
  file.rows.assign(size_t{file.height} * file.bytesPerLine, 0);

  file.trailerStart = bytes.size() - 769;
  size_t at = 128;
  for (uint32_t y = 0; y < file.height && at < file.trailerStart; ++y) {
    uint32_t x = 0;
    while (x < file.bytesPerLine && at < file.trailerStart) {
      uint32_t count = 1;
      uint8_t value = bytes[at++];
      // Both top bits set mark a run, so C5 07 gives five sevens; other bytes are one pixel.
      if ((value & 0xC0) == 0xC0) {
        count = value & 0x3F;
        value = bytes[at++];
      }
      // A run longer than the rest of the row is cut there and flagged, not carried into the next
      // row.
      if (x + count > file.bytesPerLine) file.runCrossesRow = true;
      for (uint32_t i = 0; i < count && x < file.bytesPerLine; ++i, ++x) {
        file.rows[size_t{y} * file.bytesPerLine + x] = value;
      }
    }
  }
  file.dataEnd = at;
  file.paletteMarker = bytes[file.trailerStart];
  std::copy_n(bytes.begin() + static_cast<long>(file.trailerStart) + 1, 768, file.palette.begin());
  return file;
}
