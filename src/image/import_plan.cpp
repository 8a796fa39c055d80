#include "image/import_plan.h"

#include <array>
#include <optional>

#include "display/display_modes.h"
#include "pcx/pcx_format.h"
#include "run/layout.h"
#include "run/options.h"

namespace {

constexpr uint32_t noiseBorderWidth = 100;

// The texture's width as the program would take it for the border: 0 when there is no texture
// with rows to tile.
uint32_t TextureWidth(FileServices& files, const std::string& texture) {
  if (texture.empty()) return 0;
  int error = 0;
  std::unique_ptr<DosFile> file = files.OpenRead(texture, error);
  if (file == nullptr) return 0;
  std::array<uint8_t, pcxHeaderSize> bytes{};
  long count = file->Read(bytes.data(), bytes.size());
  file->Close();
  PcxHeader header = PcxHeader::FromBytes(bytes.data(), count > 0 ? static_cast<size_t>(count) : 0);
  if (header.Test() != PcxOk || header.height() == 0) return 0;
  return header.width();
}

// Beside a border so wide that not even a drawing of a quarter of the screen each way would fit,
// the layout narrows the border for the drawing it gets: the picture is fitted beside the border
// the layout would leave such a drawing, so that it is drawn rather than refused as too big.
PictureSize DrawingLimit(const RunSettings& options, PictureSize screen, FileServices& files) {
  uint32_t w = options.borderWidth;
  if (w == 0) w = TextureWidth(files, options.textureFile);
  if (w == 0) w = noiseBorderWidth;
  const uint32_t quarterWidth = screen.width / 4;
  const uint32_t quarterHeight = screen.height / 4;
  PictureSize limit;
  bool fits =
      LargestDrawing(w, options.withBorder, screen.width, screen.height, limit.width, limit.height);
  if (fits && limit.width >= quarterWidth && limit.height >= quarterHeight) return limit;
  w = NarrowedBorderWidth(w, options.withBorder, quarterWidth, quarterHeight, screen.width,
                          screen.height);
  if (!LargestDrawing(w, options.withBorder, screen.width, screen.height, limit.width,
                      limit.height)) {
    return {};
  }
  return limit;
}

}  // namespace

ImportPlan PlanImports(const std::vector<std::string>& arguments, PictureSize screen) {
  ImportPlan plan;
  Options options = ReadOptions(arguments);
  if (options.request != 0) return plan;
  if (screen.width == 0) {
    const DisplayMode* mode = FindDisplayMode(options.settings.videoMode);
    screen = {mode->width, mode->height};
  }
  plan.drawing = options.settings.drawingFile;
  plan.drawingLimit = [settings = options.settings, screen](FileServices& files) {
    return DrawingLimit(settings, screen, files);
  };
  return plan;
}
