#include "stereo/depth_map.h"

#include "context/run_end.h"
#include "pcx/pcx_format.h"
#include "stereo/border.h"

namespace {

// Each pixel is copied from its separation to the left. Neighbours of one separation copy from
// neighbouring columns, so they are gathered and copied as one run, each pixel still read and
// written in the order it was decoded.
class PendingCopy {
 public:
  explicit PendingCopy(VesaScreen& screen) : screen_(screen) {}

  void Add(uint16_t fromX, uint16_t toX, uint16_t y, uint32_t count) {
    if (count_ != 0 && y == y_ && toX == static_cast<uint16_t>(toX_ + count_) &&
        fromX == static_cast<uint16_t>(fromX_ + count_)) {
      count_ += count;
      return;
    }
    Flush();
    fromX_ = fromX;
    toX_ = toX;
    y_ = y;
    count_ = count;
  }
  void Flush() {
    screen_.CopyImagePixels(fromX_, toX_, y_, count_);
    count_ = 0;
  }

 private:
  VesaScreen& screen_;
  uint16_t fromX_ = 0;
  uint16_t toX_ = 0;
  uint16_t y_ = 0;
  uint32_t count_ = 0;
};

}  // namespace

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
  uint16_t startRow =
      static_cast<uint16_t>(withBorder ? BorderBandRows(run.layout, borderWidth) : 0);
  SeparationTable separation = BuildSeparationTable(borderWidth, run.settings);
  PendingCopy pending(run.screen);
  // Image coordinates are 16-bit, so a source left of image column 0 wraps as the pixel access
  // wraps it; a source off the screen reads as 0.
  reader.Decode(
      reader.header().height(),
      [&](uint32_t column, uint32_t row, uint8_t depth, uint32_t count) {
        uint16_t x = static_cast<uint16_t>(startColumn + column);
        uint16_t y = static_cast<uint16_t>(startRow + row);
        pending.Add(static_cast<uint16_t>(x - separation[depth]), x, y, count);
      },
      [&](uint32_t) {
        pending.Flush();
        PollEscape(run);
      },
      [&] { pending.Flush(); });
  reader.Close();
}
