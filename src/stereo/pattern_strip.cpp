#include "stereo/pattern_strip.h"

#include <vector>

#include "context/run_end.h"
#include "pcx/texture.h"

namespace {

// The tile grid is anchored at the image's top-left corner; each tile is cut at the strip's last
// column and the image's last row.
void FillWithTiles(Run& run) {
  const RunSettings& settings = run.settings;
  uint32_t stripWidth = settings.borderWidth;
  uint32_t imageHeight = run.layout.imageHeight;
  for (uint32_t top = 0; top < imageHeight; top += settings.textureHeight) {
    for (uint32_t left = 0; left < stripWidth; left += settings.textureWidth) {
      DrawPcxTile(run, static_cast<uint16_t>(left), static_cast<uint16_t>(top),
                  static_cast<uint16_t>(stripWidth - left - 1),
                  static_cast<uint16_t>(imageHeight - top - 1), settings.textureFile);
    }
    PollEscape(run);
  }
}

// One random draw per pixel, rows top to bottom, each row left to right. Black-and-white noise
// uses the colours 0 and 15, black and white in the palette the mode starts with.
void FillWithNoise(Run& run) {
  Random& random = run.pc.random;
  if (run.settings.seed) {
    random.Seed(*run.settings.seed);
  } else {
    random.SeedFromClock();
  }
  std::vector<uint8_t> row(run.settings.borderWidth);
  for (uint32_t y = 0; y < run.layout.imageHeight; ++y) {
    for (uint8_t& colour : row) {
      colour = run.settings.blackWhiteNoise ? static_cast<uint8_t>(random.Next(2) * 15)
                                            : static_cast<uint8_t>(random.Next(256));
    }
    run.screen.PutImagePixels(0, static_cast<uint16_t>(y), row.data(),
                              static_cast<uint32_t>(row.size()));
    PollEscape(run);
  }
}

}  // namespace

void FillPatternStrip(Run& run) {
  if (run.settings.textureFile.empty()) {
    FillWithNoise(run);
  } else {
    FillWithTiles(run);
  }
}
