#include "convert/stereogram_verb.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>

#include "convert/file_io.h"
#include "convert/printable.h"
#include "image/fit.h"
#include "image/image_error.h"
#include "image/import.h"
#include "image/import_files.h"
#include "image/import_plan.h"
#include "image/pcx_reader.h"
#include "image/pcx_writer.h"
#include "image/picture_format.h"
#include "image/png_io.h"
#include "print/print_pictures.h"
#include "print/print_stage.h"

namespace {

constexpr const char* programName = "kaldrix-pcx";
constexpr uint32_t maxSide = 16384;
// The adapter's columns and rows are 16-bit, so the picture drawn N times wider has at most
// 65535 columns.
constexpr uint32_t maxDrawnColumns = 65535;
constexpr uint64_t maxDisplayBytes = 512ull * 1024 * 1024;
constexpr uint32_t maxOversample = 16;
constexpr uint32_t printOversample = 4;
constexpr uint32_t defaultDpi = 300;
constexpr double printPeriodInches = 1.25;
constexpr uint32_t noisePeriod = 100;
constexpr uint32_t defaultFactor = 16;
constexpr double progressDelaySeconds = 1.0;

enum class Unit { Pixels, Inches, Centimetres };

// A length as given: a number and its unit.
struct Length {
  double value = 0;
  Unit unit = Unit::Pixels;
};

struct StereogramOptions {
  std::string depth;
  std::string output;
  std::string texture;
  std::optional<Length> period;
  std::optional<Length> depthRange;
  std::optional<int> zero;
  std::optional<int> factor;
  bool blackWhite = false;
  bool marks = false;
  bool invert = false;
  bool noBorder = false;
  std::optional<uint32_t> seed;
  std::optional<PictureSize> size;
  std::optional<Length> printWidth;
  std::optional<Length> printHeight;
  std::optional<uint32_t> dpi;
  std::optional<uint32_t> oversample;
  bool help = false;
};

// A command line or request that cannot be carried out: its one line.
struct Refusal {
  std::string message;
};

void WriteMessage(std::ostream& stream, std::string_view text) {
  stream << programName << ": " << Printable(text) << "\n";
}

// A decimal number in the form from_chars takes (no sign +, no spaces, no hexadecimal), read by
// strtod: the page's C++ library has no from_chars for doubles. No locale is set, so the point is
// the decimal point.
std::optional<double> Decimal(std::string_view text) {
  if (text.empty() || text.find_first_of(" \t\n\v\f\r+xX") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(copy.c_str(), &end);
  if (errno == ERANGE || end != copy.c_str() + copy.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// 64 bits wherever the program is built: a long of 32 bits would not hold a seed's range.
std::optional<int64_t> Whole(std::string_view text) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "1.25in", "3cm", "120px" or "120" (pixels).
std::optional<Length> ParseLength(std::string_view text) {
  constexpr std::pair<std::string_view, Unit> units[] = {
      {"px", Unit::Pixels}, {"in", Unit::Inches}, {"cm", Unit::Centimetres}};
  Length length;
  for (auto [suffix, unit] : units) {
    if (text.ends_with(suffix)) {
      text.remove_suffix(suffix.size());
      length.unit = unit;
      break;
    }
  }
  std::optional<double> value = Decimal(text);
  if (!value || *value <= 0) return std::nullopt;
  length.value = *value;
  return length;
}

class OptionReader {
 public:
  explicit OptionReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  StereogramOptions Read() {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (next_ = 1; next_ < arguments_.size();) {
      const std::string& argument = arguments_[next_++];
      if (optionsEnded || argument == "-" || !argument.starts_with("-")) {
        files.push_back(argument);
      } else if (argument == "--") {
        optionsEnded = true;
      } else {
        ReadOption(argument);
        if (options_.help) return options_;
      }
    }
    if (files.size() != 2) {
      throw Refusal{files.size() < 2 ? "missing depth map or output file"
                                     : "one depth map and one output file, not " +
                                           std::to_string(files.size()) + " files"};
    }
    options_.depth = files[0];
    options_.output = files[1];
    return options_;
  }

 private:
  void ReadOption(const std::string& argument) {
    name_ = argument;
    value_.reset();
    if (size_t equals = argument.find('='); equals != std::string::npos) {
      name_ = argument.substr(0, equals);
      value_ = argument.substr(equals + 1);
    }
    if (name_ == "--help" || name_ == "-h") {
      options_.help = true;
    } else if (name_ == "--texture") {
      options_.texture = Value();
    } else if (name_ == "--period") {
      options_.period = LengthValue();
    } else if (name_ == "--depth-range") {
      options_.depthRange = LengthValue();
    } else if (name_ == "--zero") {
      options_.zero = static_cast<int>(Number(0, 255));
    } else if (name_ == "--factor") {
      options_.factor = static_cast<int>(Number(1, 255));
    } else if (name_ == "--seed") {
      options_.seed = static_cast<uint32_t>(Number(0, UINT32_MAX));
    } else if (name_ == "--size") {
      options_.size = SizeValue();
    } else if (name_ == "--print") {
      PrintValue();
    } else if (name_ == "--dpi") {
      options_.dpi = static_cast<uint32_t>(Number(1, 100000));
    } else if (name_ == "--oversample") {
      options_.oversample = static_cast<uint32_t>(Number(1, maxOversample));
    } else {
      Flag();
    }
  }

  void Flag() {
    if (value_) throw Refusal{"option '" + name_ + "' takes no value"};
    if (name_ == "--bw") {
      options_.blackWhite = true;
    } else if (name_ == "--marks") {
      options_.marks = true;
    } else if (name_ == "--invert") {
      options_.invert = true;
    } else if (name_ == "--no-border") {
      options_.noBorder = true;
    } else {
      throw Refusal{"unknown option '" + name_ + "' for stereogram"};
    }
  }

  std::string Value() {
    if (value_) return *value_;
    if (next_ >= arguments_.size()) throw Refusal{"option '" + name_ + "' needs a value"};
    return arguments_[next_++];
  }

  int64_t Number(int64_t low, int64_t high) {
    std::string text = Value();
    std::optional<int64_t> number = Whole(text);
    if (!number || *number < low || *number > high) {
      throw Refusal{"option '" + name_ + "' needs a whole number from " + std::to_string(low) +
                    " to " + std::to_string(high) + ", not '" + text + "'"};
    }
    return *number;
  }

  Length LengthValue() {
    std::string text = Value();
    std::optional<Length> length = ParseLength(text);
    if (!length) {
      throw Refusal{"option '" + name_ + "' needs a length above 0 in px, in or cm, not '" + text +
                    "'"};
    }
    return *length;
  }

  // "WxH" split at its x.
  std::pair<std::string, std::string> Sides() {
    std::string text = Value();
    size_t x = text.find('x');
    if (x == std::string::npos)
      throw Refusal{"option '" + name_ + "' needs WxH, not '" + text + "'"};
    return {text.substr(0, x), text.substr(x + 1)};
  }

  PictureSize SizeValue() {
    auto [width, height] = Sides();
    std::optional<int64_t> w = Whole(width);
    std::optional<int64_t> h = Whole(height);
    if (!w || !h || *w < 1 || *h < 1) {
      throw Refusal{"option '--size' needs WxH in whole pixels, not '" + width + "x" + height +
                    "'"};
    }
    return {static_cast<uint32_t>(std::min<int64_t>(*w, UINT32_MAX)),
            static_cast<uint32_t>(std::min<int64_t>(*h, UINT32_MAX))};
  }

  // "8x10in": the unit after the height holds for the width too, unless the width has its own.
  void PrintValue() {
    auto [width, height] = Sides();
    std::optional<Length> h = ParseLength(height);
    std::optional<Length> w = ParseLength(width);
    if (h && w && w->unit == Unit::Pixels && !width.ends_with("px")) w->unit = h->unit;
    if (!w || !h || h->unit == Unit::Pixels || w->unit == Unit::Pixels) {
      throw Refusal{"option '--print' needs WxH with a unit, in or cm (8x10in, 20x25cm), not '" +
                    width + "x" + height + "'"};
    }
    options_.printWidth = w;
    options_.printHeight = h;
  }

  const std::vector<std::string>& arguments_;
  StereogramOptions options_;
  size_t next_ = 1;
  std::string name_;
  std::optional<std::string> value_;
};

// What the options come to in pixels of the picture made.
struct Plan {
  PictureSize size;                 // of the display, in pixels of the picture
  uint32_t subPixels = 1;           // columns drawn a pixel
  bool print = false;               // the depth map enlarged where it is smaller
  std::optional<uint32_t> period;   // pixels; none: the program's default
  uint32_t factor = defaultFactor;  // the program's F on the picture drawn
};

// Rounded to whole pixels; anything beyond what can be drawn comes out as one pixel more than
// that, for the limits to refuse.
uint32_t Pixels(const Length& length, std::optional<uint32_t> dpi, const std::string& what) {
  double pixels = length.value;
  if (length.unit != Unit::Pixels) {
    if (!dpi) throw Refusal{what + " in inches or centimetres needs --dpi or --print"};
    pixels *= (length.unit == Unit::Inches ? 1.0 : 1 / 2.54) * *dpi;
  }
  pixels = std::round(pixels);
  return pixels > maxDrawnColumns ? maxDrawnColumns + 1 : static_cast<uint32_t>(pixels);
}

PictureSize PictureSizeOf(const StereogramOptions& options, std::optional<uint32_t> dpi) {
  if (options.size) return *options.size;
  if (options.printWidth) {
    return {Pixels(*options.printWidth, dpi, "--print"),
            Pixels(*options.printHeight, dpi, "--print")};
  }
  return {640, 480};
}

void CheckLimits(PictureSize size, uint32_t subPixels) {
  if (size.width > maxSide || size.height > maxSide) {
    throw Refusal{"a picture of " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                  " pixels is larger than the " + std::to_string(maxSide) +
                  " pixels a side allowed"};
  }
  if (uint64_t{size.width} * subPixels > maxDrawnColumns) {
    throw Refusal{"a picture " + std::to_string(size.width) + " pixels wide oversampled " +
                  std::to_string(subPixels) + " times is more than " +
                  std::to_string(maxDrawnColumns) + " columns; use a smaller --oversample"};
  }
  if (uint64_t{size.width} * subPixels * size.height > maxDisplayBytes) {
    throw Refusal{"a picture of " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                  " pixels oversampled " + std::to_string(subPixels) +
                  " times needs more than the 512 MiB of display memory allowed"};
  }
}

Plan MakePlan(const StereogramOptions& options) {
  if (options.size && options.printWidth) throw Refusal{"--size and --print exclude each other"};
  if (options.factor && options.depthRange) {
    throw Refusal{"--factor and --depth-range exclude each other"};
  }
  Plan plan;
  plan.print = options.printWidth.has_value();
  std::optional<uint32_t> dpi = options.dpi;
  if (plan.print && !dpi) dpi = defaultDpi;
  plan.size = PictureSizeOf(options, dpi);
  plan.subPixels = options.oversample.value_or(plan.print ? printOversample : 1);
  CheckLimits(plan.size, plan.subPixels);
  if (options.period) {
    plan.period = Pixels(*options.period, dpi, "--period");
  } else if (plan.print) {
    plan.period = static_cast<uint32_t>(std::lround(printPeriodInches * *dpi));
  }
  if (plan.period) {
    if (*plan.period < 1) throw Refusal{"a period of less than one pixel"};
    if (*plan.period >= plan.size.width) {
      throw Refusal{"a period of " + std::to_string(*plan.period) +
                    " pixels is wider than the picture's " + std::to_string(plan.size.width)};
    }
  }
  // F sets how many levels the 256 greys have: 256 / F. Drawn N times wider, each level is one
  // column, so the depth range in pixels is 256 / (F x N).
  double range = 256.0 / options.factor.value_or(defaultFactor);
  if (options.depthRange) {
    range = Pixels(*options.depthRange, dpi, "--depth-range");
  } else if (plan.print && !options.factor) {
    range = *plan.period / 5.0;
  }
  plan.factor = static_cast<uint32_t>(std::clamp<long>(
      std::lround(256.0 / (std::max(range, 1.0 / plan.subPixels) * plan.subPixels)), 1, 255));
  return plan;
}

// The import the converter links: the same functions the program's module offers.
class LinkedImport final : public PictureImport {
 public:
  IndexedPicture DepthMap(const std::vector<uint8_t>& bytes, const std::string& name,
                          PictureSize limit) override {
    return ImportDepthMap(bytes, name, limit);
  }
  IndexedPicture Texture(const std::vector<uint8_t>& bytes, const std::string& name) override {
    return ImportTexture(bytes, name);
  }
  std::vector<uint8_t> PalettePng(const IndexedPicture& picture) override {
    return EncodePalettePng(picture);
  }
};

constexpr const char* preparedDepth = "DEPTH.PCX";
constexpr const char* preparedTexture = "TEXTURE.PCX";

bool IsPcx(const std::vector<uint8_t>& bytes) {
  return SniffPictureFormat(bytes.data(), bytes.size()) == PictureFormat::Unknown;
}

IndexedPicture ReadDepth(const std::string& name) {
  std::vector<uint8_t> bytes = ReadInputFile(name);
  if (IsPcx(bytes)) return DecodePcxFile(bytes, name).picture;
  return ImportDepthMap(bytes, name, {});
}

IndexedPicture ReadTexture(const std::string& name) {
  std::vector<uint8_t> bytes = ReadInputFile(name);
  if (IsPcx(bytes)) return DecodePcxFile(bytes, name).picture;
  return ImportTexture(bytes, name);
}

// The depth map's size beside the border in the picture: as large as fits with its aspect for
// a print, never enlarged otherwise.
PictureSize FittedDrawing(PictureSize depth, const Plan& plan, uint32_t period, bool border) {
  const uint32_t across = border ? 3 * period : period;
  const uint32_t down = border ? 2 * period : 0;
  if (across >= plan.size.width || down >= plan.size.height) {
    throw Refusal{"a period of " + std::to_string(period) + " pixels leaves no room for the " +
                  "depth map in a picture of " + std::to_string(plan.size.width) + "x" +
                  std::to_string(plan.size.height)};
  }
  const uint32_t roomWidth = plan.size.width - across;
  const uint32_t roomHeight = plan.size.height - down;
  if (!plan.print) return ShrinkToFit(depth, roomWidth, roomHeight);
  double scale = std::min(double(roomWidth) / depth.width, double(roomHeight) / depth.height);
  return {
      std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(depth.width * scale)), 1, roomWidth),
      std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(depth.height * scale)), 1,
                           roomHeight)};
}

std::vector<std::string> ProgramArguments(const StereogramOptions& options, const Plan& plan,
                                          const std::string& depth, const std::string& texture,
                                          std::optional<uint32_t> period) {
  std::vector<std::string> words{depth};
  if (!texture.empty()) words.push_back("T:" + texture);
  if (period) words.push_back("W:" + std::to_string(*period));
  if (options.zero) words.push_back("D:" + std::to_string(*options.zero));
  words.push_back("F:" + std::to_string(plan.factor));
  if (options.blackWhite) words.push_back("B");
  if (options.marks) words.push_back("R");
  if (options.invert) words.push_back("I");
  if (options.noBorder) words.push_back("N");
  if (options.seed) {
    words.push_back("--seed");
    words.push_back(std::to_string(*options.seed));
  }
  return words;
}

// Where the program draws straight from the files and saves its capture, as it would on a
// screen of that size; for standard output the capture is given back to be written instead.
IndexedPicture DrawAsProgram(const StereogramOptions& options, const Plan& plan,
                             StageRequest& request) {
  request.arguments = ProgramArguments(options, plan, options.depth, options.texture, plan.period);
  if (options.output != "-") request.outputFile = options.output;
  HostFiles disk;
  LinkedImport import;
  ImportFiles files(disk, import, PlanImports(request.arguments, plan.size));
  return DrawStage(files, request);
}

// The program's noise for a strip of `period` x `height` pixels, drawn by the program itself
// beside a drawing one column wide: what its pattern strip would be at one column a pixel.
IndexedPicture NoiseStrip(const StereogramOptions& options, uint32_t period, uint32_t height) {
  constexpr const char* column = "COLUMN.PCX";
  IndexedPicture depth;
  depth.size = {1, height};
  depth.pixels.assign(height, 0);
  depth.palette = GreyRamp();
  PreparedFiles files;
  files.Add(column, EncodeCapturePcx(depth, depth.size));
  StageRequest request;
  request.arguments = {column, "W:" + std::to_string(period), "N"};
  if (options.blackWhite) request.arguments.push_back("B");
  if (options.seed) {
    request.arguments.push_back("--seed");
    request.arguments.push_back(std::to_string(*options.seed));
  }
  request.screen = {period + 1, height};
  IndexedPicture drawn = DrawStage(files, request);
  IndexedPicture strip;
  strip.size = {period, height};
  strip.palette = drawn.palette;
  for (uint32_t y = 0; y < height; ++y) {
    auto row = drawn.pixels.begin() + size_t{y} * drawn.size.width;
    strip.pixels.insert(strip.pixels.end(), row, row + period);
  }
  return strip;
}

// A print, or a picture drawn several columns a pixel: the depth map fitted and widened, the
// texture widened, both offered to the stage as the PCX files it reads.
IndexedPicture DrawPrepared(const StereogramOptions& options, const Plan& plan,
                            StageRequest& request) {
  const uint32_t n = plan.subPixels;
  PreparedFiles files;
  std::string texture;
  uint32_t period = plan.period.value_or(noisePeriod);
  if (!options.texture.empty()) {
    IndexedPicture tile = ReadTexture(options.texture);
    if (!plan.period) period = tile.size.width;
    tile = RepeatColumns(tile, n);
    files.Add(preparedTexture, EncodeCapturePcx(tile, tile.size));
    texture = preparedTexture;
  }
  if (period >= plan.size.width) {
    throw Refusal{"a period of " + std::to_string(period) + " pixels is wider than the picture's " +
                  std::to_string(plan.size.width)};
  }
  // Noise of its own on each of the N columns would average into grey: the noise is drawn a
  // pixel at a time and widened like a texture.
  if (options.texture.empty() && n > 1) {
    IndexedPicture tile = RepeatColumns(NoiseStrip(options, period, plan.size.height), n);
    files.Add(preparedTexture, EncodeCapturePcx(tile, tile.size));
    texture = preparedTexture;
  }
  {
    // Only its PCX is kept for the stage: the picture N times wider would stay beside the
    // display memory the stage takes, and its capture.
    IndexedPicture depth = ReadDepth(options.depth);
    PictureSize drawing = FittedDrawing(depth.size, plan, period, !options.noBorder);
    depth = ResizeDepth(depth, {drawing.width * n, drawing.height});
    files.Add(preparedDepth, EncodeCapturePcx(depth, depth.size));
  }
  request.arguments = ProgramArguments(options, plan, preparedDepth, texture, period * n);
  // The program's marks are 5 pixels beside its 100-pixel period.
  request.markSize = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(period * 0.05)));
  return DrawStage(files, request);
}

bool EndsWith(const std::string& name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.data()) == 0;
}

std::vector<uint8_t> Encode(const IndexedPicture& drawn, const Plan& plan,
                            const std::string& output) {
  if (plan.subPixels > 1) return EncodeRgbPng(AverageColumns(drawn, plan.subPixels));
  if (EndsWith(output, ".pcx")) return EncodeCapturePcx(drawn, plan.size);
  return EncodePalettePng(drawn);
}

// A line on a terminal that says how far the run is, once it has taken a second: the drawing's
// share done, then the writing. A thread of its own keeps the time, since the steps that take
// longest (a big print's writing among them) tell nothing while they work.
class ProgressLine {
 public:
  explicit ProgressLine(std::ostream& err) : err_(err) {
    if (isatty(STDERR_FILENO) != 1) return;
    try {
      watcher_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
      // No thread to be had (the page's module has none): the run goes on without the line.
    }
  }
  ~ProgressLine() {
    if (!watcher_.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(lock_);
      ended_ = true;
    }
    wake_.notify_one();
    watcher_.join();
  }
  void Drawing(double done) { percent_ = static_cast<int>(done * 100); }
  void Writing() { writing_ = true; }

 private:
  void Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    auto delay = std::chrono::duration<double>(progressDelaySeconds);
    std::string shown;
    while (!wake_.wait_for(hold, delay, [this] { return ended_; })) {
      delay = std::chrono::milliseconds(100);
      std::string line =
          writing_ ? std::string("writing") : "drawing " + std::to_string(percent_.load()) + "%";
      if (line == shown) continue;
      shown = line;
      err_ << "\r\033[K" << programName << ": " << line << std::flush;
    }
    if (!shown.empty()) err_ << "\r\033[K" << std::flush;
  }

  std::ostream& err_;
  std::atomic<int> percent_ = 0;
  std::atomic<bool> writing_ = false;
  std::mutex lock_;
  std::condition_variable wake_;
  bool ended_ = false;
  std::thread watcher_;
};

void MakeStereogram(const StereogramOptions& options, std::ostream& err) {
  Plan plan = MakePlan(options);
  if (plan.subPixels > 1 && EndsWith(options.output, ".pcx")) {
    throw Refusal{"an oversampled picture has more than 256 colours: write it as PNG"};
  }
  StageRequest request;
  request.screen = {plan.size.width * plan.subPixels, plan.size.height};
  request.subPixels = plan.subPixels;
  ProgressLine progress(err);
  request.progress = [&progress](double done) { progress.Drawing(done); };
  const bool asProgram = !plan.print && plan.subPixels == 1;
  IndexedPicture drawn =
      asProgram ? DrawAsProgram(options, plan, request) : DrawPrepared(options, plan, request);
  if (!request.outputFile.empty()) return;
  progress.Writing();
  WriteOutputFile(options.output, Encode(drawn, plan, options.output));
}

}  // namespace

std::string StereogramHelpText() {
  return "Usage: kaldrix-pcx stereogram [OPTIONS] DEPTH OUT.png|OUT.pcx\n"
         "Draws the stereogram of DEPTH (a depth map PCX or any picture the depth verb\n"
         "reads) as kaldrix draws it, at any size, and writes the 3-D image as kaldrix\n"
         "saves its capture.\n"
         "\n"
         "The picture:\n"
         "  --size WxH      a screen of W x H pixels (default 640x480); the depth map is\n"
         "                  fitted beside the border as kaldrix fits it, never enlarged\n"
         "  --print WxH     a print of W x H inches or centimetres (8x10in, 20x25cm) at\n"
         "                  --dpi; the depth map is enlarged smoothly where smaller\n"
         "  --dpi N         dots per inch of a print, and of lengths in in or cm (300)\n"
         "  --oversample N  draw N columns a pixel, 1 to 16 (4 for --print, else 1): one\n"
         "                  depth level moves the picture by 1/N pixel; each N columns\n"
         "                  are averaged into one pixel of a 24-bit PNG\n"
         "The program's options (a length is px, in or cm: 120, 1.25in, 3cm):\n"
         "  --texture FILE  the pattern (W), a PCX or any picture (default: noise)\n"
         "  --period L      the pattern's width, the separation of the border plane\n"
         "                  (kaldrix's W; default the texture's width or 100 pixels,\n"
         "                  1.25in for a print)\n"
         "  --depth-range L the separations the 256 greys span (a fifth of the period\n"
         "                  for a print; 256 / F pixels otherwise)\n"
         "  --factor F      kaldrix's F, 1 to 255: 256 / F depth levels (default 16)\n"
         "  --zero D        kaldrix's D, 0 to 255: the grey in the border's plane\n"
         "  --bw            black-and-white noise (B)\n"
         "  --marks         the two reference marks above the image (R)\n"
         "  --invert        a larger grey is farther (I)\n"
         "  --no-border     the pattern strip only (N)\n"
         "  --seed N        the noise's seed, for the same picture every time\n"
         "\n"
         "Limits: at most 16384 pixels a side, at most 65535 columns drawn (width x N)\n"
         "and 512 MiB of display memory (width x N x height bytes). The run takes the\n"
         "display memory, as much again for the image taken from it, and the picture\n"
         "written: measured on 15 cores, A4 at 300 dpi (3508x2480) at N = 4 with a\n"
         "texture about 85 MiB and 0.7 s, most of it writing the PNG; 16384x16384 at\n"
         "N = 1 about 0.6 GiB and 3 s.\n"
         "A line on the terminal tells the progress of a run that takes over a second.\n"
         "The output is written under a temporary name and renamed when complete.\n";
}

int RunStereogramVerb(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err) {
  StereogramOptions options;
  try {
    options = OptionReader(arguments).Read();
    if (options.help) {
      out << StereogramHelpText();
      return 0;
    }
    MakeStereogram(options, err);
  } catch (const Refusal& refusal) {
    WriteMessage(err, refusal.message);
    err << "usage: kaldrix-pcx stereogram [OPTIONS] DEPTH OUT.png\n"
           "Try 'kaldrix-pcx stereogram --help' for more information.\n";
    return 2;
  } catch (const StageEnded& ended) {
    for (size_t start = 0; start < ended.message.size();) {
      size_t end = std::min(ended.message.find('\n', start), ended.message.size());
      WriteMessage(err, ended.message.substr(start, end - start));
      start = end + 1;
    }
    return 1;
  } catch (const ImageError& error) {
    WriteMessage(err, error.message);
    return 1;
  } catch (const std::bad_alloc&) {
    WriteMessage(err, "out of memory");
    return 1;
  }
  return 0;
}
