#include "stereo/depth_map.h"

#include "pcx/pcx_format.h"
#include "run/run_end.h"

SeparationTable BuildSeparationTable(uint16_t borderWidth, const RunSettings& settings) {
  SeparationTable table;
  for (int colour = 0; colour < 256; ++colour) {
    int level = colour / settings.zFactor;
    int shift = settings.invertedZ ? level - settings.zeroOffset : settings.zeroOffset - level;
    table[colour] = static_cast<int16_t>(borderWidth + shift);
  }
  return table;
}

void RenderDepthMap(Run& run, uint16_t borderWidth, const std::string& drawingFile) {
  PcxReader reader(run, drawingFile);
  if (!reader.Open()) return;
  if (!reader.ReadHeader()) {
    reader.Close();
    return;
  }
  bool withBorder = run.settings.withBorder;
  uint16_t startColumn = static_cast<uint16_t>(withBorder ? 2 * borderWidth : borderWidth);
  uint16_t startRow = withBorder ? borderWidth : 0;
  SeparationTable separation = BuildSeparationTable(borderWidth, run.settings);
  VesaScreen& screen = run.screen;
  // Image coordinates are 16-bit, so a source left of image column 0 wraps as the pixel access
  // wraps it; a source off the screen reads as 0.
  reader.Decode(
      reader.header().height(),
      [&](uint32_t column, uint32_t row, uint8_t depth) {
        uint16_t x = static_cast<uint16_t>(startColumn + column);
        uint16_t y = static_cast<uint16_t>(startRow + row);
        uint16_t source = static_cast<uint16_t>(x - separation[depth]);
        screen.PutImagePixel(x, y, screen.GetImagePixel(source, y));
      },
      [&](uint32_t) { PollEscape(run); });
  reader.Close();
}
