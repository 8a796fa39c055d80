/*
 * Works out how wide the border may be and where the image stands on the screen. ComputeLayout
 * narrows the border, derives the image's size and centres it; CheckImageFits then decides whether
 * the run goes on. Sizes are unsigned, so subtractions are guarded by a comparison first.
 */
#include "run/layout.h"

#include "console/screens.h"
#include "context/run.h"
#include "stereo/border.h"

namespace {

// The narrowed pattern width with the border: three border parts across, two down.
uint32_t FitWithBorder(uint32_t w, uint32_t dw, uint32_t dh, uint32_t sw, uint32_t sh) {
  // The width is fitted across first, then down, and only ever shrinks. With w 100 and a 400 x 350
  // drawing on 640 x 480, 300 > 240 gives 80, then 160 > 130 gives 65. A drawing as wide as the
  // screen gets 0, which CheckImageFits refuses.
  if (dw <= sw && 3 * w > sw - dw) w = (sw - dw) / 3;
  if (dh <= sh && 2 * w > sh - dh) w = (sh - dh) >> 1;
  return w;
}

// Without the border only the strip stands beside the drawing.
uint32_t FitWithoutBorder(uint32_t w, uint32_t dw, uint32_t sw) {
  if (dw <= sw && w + dw > sw) w = sw - dw;
  return w;
}

}  // namespace

uint32_t NarrowedBorderWidth(uint32_t w, bool withBorder, uint32_t dw, uint32_t dh, uint32_t sw,
                             uint32_t sh) {
  return withBorder ? FitWithBorder(w, dw, dh, sw, sh) : FitWithoutBorder(w, dw, sw);
}

bool LargestDrawing(uint32_t w, bool withBorder, uint32_t sw, uint32_t sh, uint32_t& width,
                    uint32_t& height) {
  const uint32_t across = withBorder ? 3 * w : w;
  const uint32_t down = withBorder ? 2 * w : 0;
  // Equality fails too, since it would leave a drawing of no pixels; width and height are then
  // left untouched.
  if (w == 0 || across >= sw || down >= sh) return false;
  width = sw - across;
  height = sh - down;
  return true;
}

void ComputeLayout(Run& run) {
  RunSettings& settings = run.settings;
  ImageLayout& layout = run.layout;
  const uint32_t sw = run.screen.width;
  const uint32_t sh = run.screen.height;
  const uint32_t dw = settings.drawingWidth;
  const uint32_t dh = settings.drawingHeight;
  uint32_t w = NarrowedBorderWidth(settings.borderWidth, settings.withBorder, dw, dh, sw, sh);
  if (settings.withBorder) {
    layout.imageWidth = 3 * w + dw;
    layout.imageHeight = 2 * w + dh;
  } else {
    layout.imageWidth = w + dw;
    layout.imageHeight = dh;
  }
  // Written back because DrawImage passes this width to RenderDepthMap.
  settings.borderWidth = static_cast<uint16_t>(w);
  // An image larger than the screen is refused before anything is drawn; its origin is unused.
  layout.originX =
      static_cast<uint16_t>(layout.imageWidth <= sw ? (sw - layout.imageWidth) >> 1 : 0);
  layout.originY =
      static_cast<uint16_t>(layout.imageHeight <= sh ? (sh - layout.imageHeight) >> 1 : 0);
}

void CheckImageFits(Run& run) {
  const ImageLayout& layout = run.layout;
  if (layout.imageWidth <= run.screen.width && layout.imageHeight <= run.screen.height &&
      run.settings.borderWidth != 0) {
    return;
  }
  ShowErrorHeader(run.console);
  run.console.WriteText("The picture is too big for this resolution: use a smaller picture,");
  run.console.EndLine();
  run.console.WriteText("a higher resolution, a smaller border, or no border at all.");
  run.console.EndLine();
  ExitWithError();
}

void ReserveMarkRows(Run& run) {
  ImageLayout& layout = run.layout;
  const uint32_t rows = 2 * MarkSize(layout.markRows);
  // Too little room leaves the layout as it was. Otherwise the bottom edge stays put: with 10
  // rows, origin 40 and height 400 become 30 and 410.
  if (layout.originY < rows) return;
  layout.originY = static_cast<uint16_t>(layout.originY - rows);
  layout.imageHeight += rows;
}
