#include "pcx/texture.h"

#include <algorithm>
#include <array>
#include <vector>

#include "context/run_end.h"
#include "display/palette.h"
#include "pcx/pcx_format.h"

namespace {

// Loads the palette trailer at the end of the file into the display. A marked trailer holds
// 8-bit intensities and the DAC takes 6; an unmarked one goes in as it stands. A file too short
// to hold a trailer leaves the display's palette as it is.
void LoadTrailerPalette(Run& run, PcxReader& reader) {
  uint64_t size = reader.Size();
  if (size < pcxPaletteSize) return;
  std::array<uint8_t, pcxPaletteSize> trailer{};
  reader.ReadAt(size - pcxPaletteSize, trailer.data(), trailer.size());
  int shift = trailer[0] == pcxPaletteMarker ? 2 : 0;
  PaletteData entries;
  for (size_t i = 0; i < entries.size(); ++i) entries[i] = trailer[i + 1] >> shift;
  WritePalette(run.pc, entries);
}

// A tile's row is gathered from the decoder's runs and drawn as one run of pixels, in the order
// they were decoded.
class PendingRow {
 public:
  explicit PendingRow(VesaScreen& screen) : screen_(screen) {}

  void Add(uint16_t x, uint16_t y, uint8_t value, uint32_t count) {
    if (colours_.empty() || y != y_ || x != static_cast<uint16_t>(x_ + colours_.size())) {
      Flush();
      x_ = x;
      y_ = y;
    }
    colours_.insert(colours_.end(), count, value);
  }
  void Flush() {
    screen_.PutImagePixels(x_, y_, colours_.data(), static_cast<uint32_t>(colours_.size()));
    colours_.clear();
  }

 private:
  VesaScreen& screen_;
  uint16_t x_ = 0;
  uint16_t y_ = 0;
  std::vector<uint8_t> colours_;
};

}  // namespace

void DrawPcxTile(Run& run, uint16_t left, uint16_t top, uint16_t maxDx, uint16_t maxDy,
                 const std::string& name) {
  PcxReader reader(run, name);
  if (!reader.Open()) return;
  LoadTrailerPalette(run, reader);
  if (!reader.ReadHeader()) {
    reader.Close();
    return;
  }
  uint32_t rowsWanted = std::min<uint32_t>(uint32_t{maxDy} + 1, reader.header().height());
  // The decoder hands out only columns inside the texture's width, so maxDx is the one limit
  // left to apply.
  PendingRow pending(run.screen);
  reader.Decode(
      rowsWanted,
      [&](uint32_t column, uint32_t row, uint8_t value, uint32_t count) {
        if (column > maxDx) return;
        pending.Add(static_cast<uint16_t>(left + column), static_cast<uint16_t>(top + row), value,
                    std::min<uint32_t>(count, uint32_t{maxDx} - column + 1));
      },
      [&](uint32_t) {
        pending.Flush();
        PollEscape(run);
      },
      [&] { pending.Flush(); });
  reader.Close();
}
