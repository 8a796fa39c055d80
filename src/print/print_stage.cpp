#include "print/print_stage.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "context/run.h"
#include "image/import_files.h"
#include "pc/frontend.h"
#include "pc/keyboard.h"
#include "pc/pc.h"
#include "pcx/capture.h"
#include "run/layout.h"
#include "run/program.h"
#include "run/settings.h"

namespace {

constexpr uint8_t escapeKey = 27;
constexpr int titleRows = 3;

// Nobody watches the stage: a key wait (the continue prompt after a bad option) gets Esc at once.
// The drawing polls for keys once a row or so, which gives its progress.
class StageFrontend final : public Frontend {
 public:
  StageFrontend(const std::function<void(double)>& progress, uint64_t expectedPolls)
      : progress_(progress), expectedPolls_(std::max<uint64_t>(expectedPolls, 1)) {}

  void PollKeys(Keyboard&, const Video& video) override {
    if (!progress_ || !video.graphicsMode()) return;
    ++polls_;
    progress_(std::min(1.0, double(polls_) / double(expectedPolls_)));
  }
  void WaitKeys(Keyboard& keyboard, const Video&) override { keyboard.Push(escapeKey); }
  void IgnoreBreak() override {}
  void ModeChanged(const Video&) override {}
  void ToneOn(uint16_t) override {}
  void ToneOff() override {}
  void Pause(uint16_t) override {}
  void RunEnded(const Video&) override {}

 private:
  const std::function<void(double)>& progress_;
  uint64_t expectedPolls_;
  uint64_t polls_ = 0;
};

// The lines of the text screen below its title box, trailing blanks and empty rows left out.
std::string ScreenText(const TextScreen& text) {
  std::string lines;
  for (int row = titleRows + 1; row <= TextScreen::rows; ++row) {
    std::string line;
    for (int column = 1; column <= TextScreen::columns; ++column) {
      uint8_t c = text.At(column, row).character;
      line += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
    }
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) continue;
    if (!lines.empty()) lines += "\n";
    lines += line;
  }
  return lines;
}

// The drawing centred, beside a border whose bands are `subPixels` times fewer rows than its
// width; the stage sized the drawing to fit, so nothing is narrowed.
void LayOutSubPixels(Run& run, uint32_t subPixels) {
  const RunSettings& settings = run.settings;
  ImageLayout& layout = run.layout;
  const uint32_t w = settings.borderWidth;
  layout.bandRows = settings.withBorder ? std::max<uint32_t>(w / subPixels, 1) : 0;
  layout.imageWidth = (settings.withBorder ? 3 * w : w) + settings.drawingWidth;
  layout.imageHeight = 2 * layout.bandRows + settings.drawingHeight;
  const uint32_t sw = run.screen.width;
  const uint32_t sh = run.screen.height;
  layout.originX =
      static_cast<uint16_t>(layout.imageWidth <= sw ? (sw - layout.imageWidth) / 2 : 0);
  layout.originY =
      static_cast<uint16_t>(layout.imageHeight <= sh ? (sh - layout.imageHeight) / 2 : 0);
}

// The 3-D image as the program's capture holds it: the layout's rectangle of the screen.
IndexedPicture Capture(const Video& video, const Run& run) {
  const ImageLayout& layout = run.layout;
  IndexedPicture frame;
  frame.size = {layout.imageWidth, layout.imageHeight};
  frame.pixels.reserve(size_t{layout.imageWidth} * layout.imageHeight);
  for (uint32_t y = 0; y < layout.imageHeight; ++y) {
    const uint8_t* row =
        video.displayMemory() + (size_t{layout.originY} + y) * run.screen.width + layout.originX;
    frame.pixels.insert(frame.pixels.end(), row, row + layout.imageWidth);
  }
  for (size_t i = 0; i < frame.palette.size(); ++i) {
    frame.palette[i] = static_cast<uint8_t>(video.dac()[i] << 2);
  }
  return frame;
}

// The steps of the program's run from its options to its drawing, on the mode of the stage.
void RunStage(Run& run, const StageRequest& request) {
  if (ParseCommandLine(run) != 0) throw StageEnded{"the program's help was asked for"};
  SetDefaultBorderWidth(run.settings);
  run.settings.videoMode = printVideoMode;
  run.screen.width = static_cast<uint16_t>(request.screen.width);
  run.screen.height = static_cast<uint16_t>(request.screen.height);
  if (request.subPixels > 1) {
    LayOutSubPixels(run, request.subPixels);
  } else {
    ComputeLayout(run);
  }
  CheckImageFits(run);
  run.layout.markColumns = request.markSize * request.subPixels;
  run.layout.markRows = request.markSize;
  run.screen.SetMode(printVideoMode, run.console);
  DrawImage(run);
  if (!request.outputFile.empty()) SaveScreenPcx(run, request.outputFile);
}

}  // namespace

void PreparedFiles::Add(const std::string& name, std::vector<uint8_t> bytes) {
  files_[name] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
}

std::unique_ptr<DosFile> PreparedFiles::OpenRead(const std::string& name, int& error) {
  auto found = files_.find(name);
  if (found == files_.end()) {
    error = ENOENT;
    return nullptr;
  }
  return OpenMemoryFile(found->second);
}

std::unique_ptr<DosFile> PreparedFiles::Create(const std::string&, int& error) {
  error = EROFS;
  return nullptr;
}

bool PreparedFiles::Exists(const std::string& name) {
  return files_.count(name) != 0;
}

IndexedPicture DrawStage(FileServices& files, const StageRequest& request) {
  // The strip, the border and the drawing each poll about once a row.
  StageFrontend frontend(request.progress, 4 * uint64_t{request.screen.height});
  auto pc = std::make_unique<Pc>(files, frontend, request.arguments);
  pc->video.InstallMode(printVideoMode, static_cast<uint16_t>(request.screen.width),
                        static_cast<uint16_t>(request.screen.height));
  auto run = std::make_unique<Run>(*pc);
  try {
    RunStage(*run, request);
  } catch (const RunEnded&) {
    throw StageEnded{ScreenText(pc->video.text)};
  }
  return Capture(pc->video, *run);
}
