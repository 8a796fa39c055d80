#include "stereo/border.h"

#include "context/run_end.h"
#include "display/palette.h"

void CopyFromLeft(Run& run, uint16_t y, uint32_t fromX, uint32_t toX) {
  uint32_t period = run.settings.borderWidth;
  if (fromX <= toX) {
    run.screen.CopyImagePixels(static_cast<uint16_t>(fromX - period), static_cast<uint16_t>(fromX),
                               y, toX - fromX + 1);
  }
  PollEscape(run);
}

uint32_t MarkSize(uint32_t given) {
  return given != 0 ? given : 5;
}

uint32_t BorderBandRows(const ImageLayout& layout, uint32_t borderWidth) {
  return layout.bandRows != 0 ? layout.bandRows : borderWidth;
}

// Each band row copies left to right from one period back, so it comes out as the strip's row
// repeated: over the full width in the top and bottom bands, once in the left band.
void DrawBorder(Run& run) {
  uint32_t w = run.settings.borderWidth;
  uint32_t rows = BorderBandRows(run.layout, w);
  uint32_t imageWidth = run.layout.imageWidth;
  uint32_t imageHeight = run.layout.imageHeight;
  for (uint32_t y = 0; y < rows; ++y) {
    CopyFromLeft(run, static_cast<uint16_t>(y), w, imageWidth - 1);
  }
  for (uint32_t y = rows; y + rows < imageHeight; ++y) {
    CopyFromLeft(run, static_cast<uint16_t>(y), w, 2 * w - 1);
  }
  for (uint32_t y = imageHeight - rows; y < imageHeight; ++y) {
    CopyFromLeft(run, static_cast<uint16_t>(y), w, imageWidth - 1);
  }
}

void DrawRightBorder(Run& run) {
  uint32_t w = run.settings.borderWidth;
  uint32_t rows = BorderBandRows(run.layout, w);
  uint32_t imageWidth = run.layout.imageWidth;
  for (uint32_t y = rows; y + rows < run.layout.imageHeight; ++y) {
    CopyFromLeft(run, static_cast<uint16_t>(y), imageWidth - w, imageWidth - 1);
  }
}

void DrawReferenceMarks(Run& run) {
  SetPaletteEntry(run.pc, 255, 63, 63, 63);
  uint32_t centre = run.layout.imageWidth / 2;
  uint32_t halfPeriod = run.settings.borderWidth / 2u;
  const int columns = static_cast<int>(MarkSize(run.layout.markColumns));
  const uint32_t rows = MarkSize(run.layout.markRows);
  // Columns are image coordinates in 16 bits; the screen drops whatever falls outside it.
  for (int dx = -(columns / 2); dx < columns - columns / 2; ++dx) {
    for (uint32_t row = 0; row < rows; ++row) {
      run.screen.PutImagePixel(static_cast<uint16_t>(centre + halfPeriod + dx),
                               static_cast<uint16_t>(row), 255);
      run.screen.PutImagePixel(static_cast<uint16_t>(centre - halfPeriod + dx),
                               static_cast<uint16_t>(row), 255);
    }
  }
}
