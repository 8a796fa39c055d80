#include "image/import_plan.h"

#include <array>
#include <optional>

#include "console/markup.h"
#include "display/vesa_screen.h"
#include "pcx/pcx_format.h"
#include "run/layout.h"
#include "run/settings.h"
#include "run/video_modes.h"

namespace {

constexpr uint32_t noiseBorderWidth = 100;

struct PlannedOptions {
  std::string texture;
  uint16_t videoMode = defaultVideoMode;
  uint16_t borderWidth = 0;  // 0: not given
  bool withBorder = true;
};

PlannedOptions ReadOptions(const std::vector<std::string>& arguments) {
  PlannedOptions options;
  for (size_t i = 1; i < arguments.size(); ++i) {
    std::string upper = UpperCase(arguments[i]);
    std::string value = OptionValue(upper);
    switch (upper.empty() ? '\0' : upper[0]) {
      case 'M':
        options.videoMode = FindVideoMode(value).value_or(defaultVideoMode);
        break;
      case 'N':
        options.withBorder = false;
        break;
      case 'T':
        options.texture = NormalizePcxName(value);
        break;
      case 'W':
        options.borderWidth = ParseNumber(value).value_or(0);
        break;
    }
  }
  return options;
}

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

PictureSize DrawingLimit(const PlannedOptions& options, FileServices& files) {
  uint32_t w = options.borderWidth;
  if (w == 0) w = TextureWidth(files, options.texture);
  if (w == 0) w = noiseBorderWidth;
  const ModeSize* mode = FindModeSize(options.videoMode);
  PictureSize limit;
  if (!LargestDrawing(w, options.withBorder, mode->width, mode->height, limit.width,
                      limit.height)) {
    return {};
  }
  return limit;
}

}  // namespace

ImportPlan PlanImports(const std::vector<std::string>& arguments) {
  ImportPlan plan;
  if (arguments.empty()) return plan;
  plan.drawing = NormalizePcxName(arguments[0]);
  plan.drawingLimit = [options = ReadOptions(arguments)](FileServices& files) {
    return DrawingLimit(options, files);
  };
  return plan;
}
