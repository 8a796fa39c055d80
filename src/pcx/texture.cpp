#include "pcx/texture.h"

#include <algorithm>
#include <array>

#include "display/palette.h"
#include "pcx/pcx_format.h"
#include "run/run_end.h"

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
  reader.Decode(
      rowsWanted,
      [&](uint32_t column, uint32_t row, uint8_t value) {
        if (column <= maxDx) {
          run.screen.PutImagePixel(static_cast<uint16_t>(left + column),
                                   static_cast<uint16_t>(top + row), value);
        }
      },
      [&](uint32_t) { PollEscape(run); });
  reader.Close();
}
