/*
 * Turns a stereogram's options into a plan in pixels, draws by that plan, and reports progress and
 * failures on the error stream. Options are read one by one, then MakeStereogramPlan settles size,
 * period, factor and columns per pixel, refusing impossible layouts before a file is opened. A
 * screen picture at one column a pixel is drawn from the user's own files; a print or an
 * oversampled picture first has its depth map and texture prepared in memory. ProgressLine writes
 * from a second thread, sharing its state under a lock, and RunVerbTelling turns exceptions into
 * messages and exit codes.
 */
#include "convert/stereogram_stage.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <system_error>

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
#include "pc/video.h"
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

// A decimal number in the form from_chars takes (no sign +, no spaces, no hexadecimal), read by
// strtod: the page's C++ library has no from_chars for doubles. No locale is set, so the point is
// the decimal point.
std::optional<double> Decimal(std::string_view text) {
  // strtod would skip leading blanks and take a plus sign or hexadecimal, so these are refused
  // before it sees them.
  if (text.empty() || text.find_first_of(" \t\n\v\f\r+xX") != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string copy(text);
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it after a success, so an older ERANGE
  // would refuse a good number. The test on `end` refuses trailing text such as "12abc", and
  // isfinite refuses "inf" and "nan".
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
  // The number must use up the whole text: "12x" stops early and an empty text is an error. A
  // minus sign is accepted, so callers check the range themselves.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// "1.25in", "3cm", "120px" or "120" (pixels).
std::optional<Length> ParseLength(std::string_view text) {
  constexpr std::pair<std::string_view, Unit> units[] = {
      {"px", Unit::Pixels}, {"in", Unit::Inches}, {"cm", Unit::Centimetres}};
  Length length;
  // At most one suffix is taken off. Without one the unit stays as Length sets it, and "in" by
  // itself leaves an empty number, which Decimal refuses.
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

// One option of the stereogram's and its value.
class OptionReader {
 public:
  OptionReader(const std::string& name, const std::optional<std::string>& attached,
               const std::function<std::string()>& next, StereogramOptions& options)
      : name_(name), value_(attached), next_(next), options_(options) {}

  // False means that the name is none of these options, and then next_ has not been called, so no
  // following word is used up. A bad value throws VerbRefusal, and an option given twice keeps its
  // later value.
  bool Read() {
    if (name_ == "--texture") {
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
      return Flag();
    }
    return true;
  }

 private:
  bool Flag() {
    bool* flag = name_ == "--bw"          ? &options_.blackWhite
                 : name_ == "--marks"     ? &options_.marks
                 : name_ == "--invert"    ? &options_.invert
                 : name_ == "--no-border" ? &options_.noBorder
                                          : nullptr;
    if (flag == nullptr) return false;
    if (value_) throw VerbRefusal{"option '" + name_ + "' takes no value"};
    *flag = true;
    return true;
  }

  std::string Value() {
    if (value_) return *value_;
    return next_();
  }

  int64_t Number(int64_t low, int64_t high) {
    std::string text = Value();
    std::optional<int64_t> number = Whole(text);
    // The range is checked in 64 bits, before the callers' casts: a seed of 4294967296 is refused
    // here instead of wrapping to 0.
    if (!number || *number < low || *number > high) {
      throw VerbRefusal{"option '" + name_ + "' needs a whole number from " + std::to_string(low) +
                        " to " + std::to_string(high) + ", not '" + text + "'"};
    }
    return *number;
  }

  Length LengthValue() {
    std::string text = Value();
    std::optional<Length> length = ParseLength(text);
    if (!length) {
      throw VerbRefusal{"option '" + name_ + "' needs a length above 0 in px, in or cm, not '" +
                        text + "'"};
    }
    return *length;
  }

  // "WxH" split at its x.
  std::pair<std::string, std::string> Sides() {
    std::string text = Value();
    // The split is at the first x, so "8x10x2" becomes "8" and "10x2", and the second part then
    // fails as a number.
    size_t x = text.find('x');
    if (x == std::string::npos)
      throw VerbRefusal{"option '" + name_ + "' needs WxH, not '" + text + "'"};
    return {text.substr(0, x), text.substr(x + 1)};
  }

  PictureSize SizeValue() {
    auto [width, height] = Sides();
    std::optional<int64_t> w = Whole(width);
    std::optional<int64_t> h = Whole(height);
    if (!w || !h || *w < 1 || *h < 1) {
      throw VerbRefusal{"option '--size' needs WxH in whole pixels, not '" + width + "x" + height +
                        "'"};
    }
    // Larger numbers are capped, not cut to their low 32 bits: 4294967297 would otherwise turn
    // into a width of 1 and pass, while the cap is refused by CheckLimits.
    return {static_cast<uint32_t>(std::min<int64_t>(*w, UINT32_MAX)),
            static_cast<uint32_t>(std::min<int64_t>(*h, UINT32_MAX))};
  }

  // "8x10in": the unit after the height holds for the width too, unless the width has its own.
  void PrintValue() {
    auto [width, height] = Sides();
    std::optional<Length> h = ParseLength(height);
    std::optional<Length> w = ParseLength(width);
    // In "8x10in" the width is first read as 8 pixels and takes the inches here, while "8inx20cm"
    // keeps both units. Nothing passes from width to height, so "8inx10" is refused below.
    if (h && w && w->unit == Unit::Pixels && !width.ends_with("px")) w->unit = h->unit;
    if (!w || !h || h->unit == Unit::Pixels || w->unit == Unit::Pixels) {
      throw VerbRefusal{
          "option '--print' needs WxH with a unit, in or cm (8x10in, 20x25cm), not '" + width +
          "x" + height + "'"};
    }
    options_.printWidth = w;
    options_.printHeight = h;
  }

  const std::string& name_;
  const std::optional<std::string>& value_;
  const std::function<std::string()>& next_;
  StereogramOptions& options_;
};

// Rounded to whole pixels; anything beyond what can be drawn comes out as one pixel more than
// that, for the limits to refuse.
uint32_t Pixels(const Length& length, std::optional<uint32_t> dpi, const std::string& what) {
  double pixels = length.value;
  if (length.unit != Unit::Pixels) {
    if (!dpi) throw VerbRefusal{what + " in inches or centimetres needs --dpi or --print"};
    // 1.25in at 300 dpi is 375 pixels, and so is 3.175cm.
    pixels *= (length.unit == Unit::Inches ? 1.0 : 1 / 2.54) * *dpi;
  }
  pixels = std::round(pixels);
  // The cap comes before the cast because converting a double beyond the range of uint32_t is
  // undefined. A tiny length can round to 0, which callers have to expect.
  return pixels > maxDrawnColumns ? maxDrawnColumns + 1 : static_cast<uint32_t>(pixels);
}

PictureSize PictureSizeOf(const StereogramOptions& options, std::optional<uint32_t> dpi) {
  if (options.size) return *options.size;
  // PrintValue sets both sides together, so testing the width is enough to read the height.
  if (options.printWidth) {
    return {Pixels(*options.printWidth, dpi, "--print"),
            Pixels(*options.printHeight, dpi, "--print")};
  }
  return {640, 480};
}

void CheckLimits(PictureSize size, uint32_t subPixels) {
  if (size.width > maxSide || size.height > maxSide) {
    throw VerbRefusal{"a picture of " + std::to_string(size.width) + "x" +
                      std::to_string(size.height) + " pixels is larger than the " +
                      std::to_string(maxSide) + " pixels a side allowed"};
  }
  // The products are taken in 64 bits. At 4 columns a pixel the widest picture is 16383 pixels,
  // since 16384 x 4 = 65536 is one column too many.
  if (uint64_t{size.width} * subPixels > maxDrawnColumns) {
    throw VerbRefusal{"a picture " + std::to_string(size.width) + " pixels wide oversampled " +
                      std::to_string(subPixels) + " times is more than " +
                      std::to_string(maxDrawnColumns) + " columns; use a smaller --oversample"};
  }
  // Each column of each row counts as one byte. An 8x10in print at 300 dpi and 4 columns a pixel
  // is 9600 x 3000 = 28800000 bytes; 16384x16384 drawn 2 times wider is exactly at the limit and
  // passes.
  if (uint64_t{size.width} * subPixels * size.height > maxDisplayBytes) {
    throw VerbRefusal{"a picture of " + std::to_string(size.width) + "x" +
                      std::to_string(size.height) + " pixels oversampled " +
                      std::to_string(subPixels) +
                      " times needs more than the 512 MiB of display memory allowed"};
  }
}

}  // namespace

StereogramPlan MakeStereogramPlan(const StereogramOptions& options) {
  if (options.size && options.printWidth)
    throw VerbRefusal{"--size and --print exclude each other"};
  if (options.factor && options.depthRange) {
    throw VerbRefusal{"--factor and --depth-range exclude each other"};
  }
  StereogramPlan plan;
  plan.print = options.printWidth.has_value();
  std::optional<uint32_t> dpi = options.dpi;
  // Only a print gets a default resolution; for a screen picture without --dpi, Pixels refuses a
  // length in inches or centimetres.
  if (plan.print && !dpi) dpi = defaultDpi;
  plan.size = PictureSizeOf(options, dpi);
  plan.subPixels = options.oversample.value_or(plan.print ? printOversample : 1);
  CheckLimits(plan.size, plan.subPixels);
  if (options.period) {
    plan.period = Pixels(*options.period, dpi, "--period");
  } else if (plan.print) {
    plan.period = static_cast<uint32_t>(std::lround(printPeriodInches * *dpi));
  }
  // A screen picture without --period leaves this empty, because the period may then be the
  // texture's width, which is not known until that file is read.
  if (plan.period) {
    if (*plan.period < 1) throw VerbRefusal{"a period of less than one pixel"};
    if (*plan.period >= plan.size.width) {
      throw VerbRefusal{"a period of " + std::to_string(*plan.period) +
                        " pixels is wider than the picture's " + std::to_string(plan.size.width)};
    }
  }
  // F sets how many levels the 256 greys have: 256 / F. Drawn N times wider, each level is one
  // column, so the depth range in pixels is 256 / (F x N).
  double range = 256.0 / options.factor.value_or(defaultFactor);
  if (options.depthRange) {
    range = Pixels(*options.depthRange, dpi, "--depth-range");
  } else if (plan.print && !options.factor) {
    // A print has a period by now, given or by default, so it can be read without a test.
    range = *plan.period / 5.0;
  }
  // Raising the range to at least one column keeps a range of 0 from dividing by zero; such a
  // range gives 256, clamped to 255. The screen default gives back its own 16: 256 / 16 is 16
  // pixels, and 256 / 16 is 16 again. A print with period 375 and 4 columns a pixel has a range of
  // 75 pixels, and 256 / 300 rounds to 1.
  plan.factor = static_cast<uint32_t>(std::clamp<long>(
      std::lround(256.0 / (std::max(range, 1.0 / plan.subPixels) * plan.subPixels)), 1, 255));
  return plan;
}

namespace {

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

// Bytes that the sniffer does not recognise count as PCX, so a file of an unknown kind goes to
// DecodePcxFile and not to the import.
bool IsPcx(const std::vector<uint8_t>& bytes) {
  return SniffPictureFormat(bytes.data(), bytes.size()) == PictureFormat::Unknown;
}

}  // namespace

IndexedPicture ReadStereogramDepth(const std::vector<uint8_t>& bytes, const std::string& name) {
  if (IsPcx(bytes)) return DecodePcxFile(bytes, name).picture;
  // The limit handed over is 0x0; DrawPrepared fits the map to its room afterwards.
  return ImportDepthMap(bytes, name, {});
}

namespace {

IndexedPicture ReadTexture(const std::string& name) {
  std::vector<uint8_t> bytes = ReadInputFile(name);
  if (IsPcx(bytes)) return DecodePcxFile(bytes, name).picture;
  return ImportTexture(bytes, name);
}

// The room beside the border (or the strip alone) for the depth map in the picture.
PictureSize Room(const StereogramPlan& plan, uint32_t period, bool border) {
  // With a border, a period of 100 in a 640x480 picture leaves 340x280; without one, 540x480. The
  // test must come before the subtraction, which is unsigned and would wrap to a huge room.
  const uint32_t across = border ? 3 * period : period;
  const uint32_t down = border ? 2 * period : 0;
  if (across >= plan.size.width || down >= plan.size.height) {
    throw VerbRefusal{"a period of " + std::to_string(period) + " pixels leaves no room for the " +
                      "depth map in a picture of " + std::to_string(plan.size.width) + "x" +
                      std::to_string(plan.size.height)};
  }
  return {plan.size.width - across, plan.size.height - down};
}

// The depth map's size beside the border in the picture: as large as fits with its aspect for
// a print, never enlarged otherwise.
PictureSize FittedDrawing(PictureSize depth, const StereogramPlan& plan, uint32_t period,
                          bool border) {
  const auto [roomWidth, roomHeight] = Room(plan, period, border);
  if (!plan.print) return ShrinkToFit(depth, roomWidth, roomHeight);
  // The smaller ratio wins, so both sides fit. A 640x480 map in a room of 1275x2250 has the ratios
  // 1.99 and 4.69 and becomes 1275x956. The clamps keep a very thin map at least one pixel wide or
  // high and stop rounding from passing the room.
  double scale = std::min(double(roomWidth) / depth.width, double(roomHeight) / depth.height);
  return {
      std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(depth.width * scale)), 1, roomWidth),
      std::clamp<uint32_t>(static_cast<uint32_t>(std::lround(depth.height * scale)), 1,
                           roomHeight)};
}

std::vector<std::string> ProgramArguments(const StereogramOptions& options,
                                          const StereogramPlan& plan, const std::string& depth,
                                          const std::string& texture,
                                          std::optional<uint32_t> period) {
  // The period is an argument of its own because it counts columns: DrawPrepared passes 375 x 4 =
  // 1500, whereas plan.factor already allows for the columns per pixel. Inversion is left to the
  // stage through "I", so the depth map must not be inverted beforehand as well.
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

// The disk, with a depth map held in memory offered under its own name before it.
class DepthOverDisk final : public FileServices {
 public:
  explicit DepthOverDisk(const DepthFile* depth) {
    // With no map given nothing is held, and each lookup goes on to the disk.
    if (depth != nullptr) held_.Add(depth->name, depth->bytes);
  }
  std::unique_ptr<DosFile> OpenRead(const std::string& name, int& error) override {
    // The held map wins over a disk file of the same name. Create goes to the disk regardless, so
    // an output of that name does not replace the map in memory.
    return held_.Exists(name) ? held_.OpenRead(name, error) : disk_.OpenRead(name, error);
  }
  std::unique_ptr<DosFile> Create(const std::string& name, int& error) override {
    return disk_.Create(name, error);
  }
  bool Exists(const std::string& name) override { return held_.Exists(name) || disk_.Exists(name); }
  bool IsSpecialFile(const std::string& name) override {
    return !held_.Exists(name) && disk_.IsSpecialFile(name);
  }

 private:
  PreparedFiles held_;
  HostFiles disk_;
};

// Where the program draws straight from the files, as it would on a screen of that size; with an
// output file in the request it saves its capture there itself.
IndexedPicture DrawAsProgram(const StereogramOptions& options, const StereogramPlan& plan,
                             const DepthFile* depth, StageRequest& request) {
  const std::string& name = depth != nullptr ? depth->name : options.depth;
  // The arguments have to be in the request before PlanImports, which works out the imports from
  // them.
  request.arguments = ProgramArguments(options, plan, name, options.texture, plan.period);
  DepthOverDisk disk(depth);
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
  // "N" leaves out the border, so the strip takes `period` columns and the drawing the single one
  // left over; hence the screen is period + 1 wide. The colour choice and the seed are passed on
  // so that the noise follows the user's options.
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
    // Rows are stepped by the drawn width but only `period` pixels are kept, which drops the depth
    // map's column.
    strip.pixels.insert(strip.pixels.end(), row, row + period);
  }
  return strip;
}

// A print, or a picture drawn several columns a pixel: the depth map fitted and widened, the
// texture widened, both offered to the stage as the PCX files it reads.
IndexedPicture DrawPrepared(const StereogramOptions& options, const StereogramPlan& plan,
                            const DepthFile* depth, StageRequest& request) {
  const uint32_t n = plan.subPixels;
  PreparedFiles files;
  std::string texture;
  // The period comes from the plan, else from the texture's width, else it is 100.
  // StereogramDepthRoom makes the same choice and must be changed along with this one.
  uint32_t period = plan.period.value_or(noisePeriod);
  if (!options.texture.empty()) {
    IndexedPicture tile = ReadTexture(options.texture);
    if (!plan.period) period = tile.size.width;
    // The tile is widened by the same N as the period in the arguments, so the two stay in step.
    tile = RepeatColumns(tile, n);
    files.Add(preparedTexture, EncodeCapturePcx(tile, tile.size));
    texture = preparedTexture;
  }
  // MakeStereogramPlan could test only a period it knew. One taken from the texture or the noise
  // default is tested here, before the depth map is read.
  if (period >= plan.size.width) {
    throw VerbRefusal{"a period of " + std::to_string(period) +
                      " pixels is wider than the picture's " + std::to_string(plan.size.width)};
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
    IndexedPicture map = depth != nullptr
                             ? ReadStereogramDepth(depth->bytes, depth->name)
                             : ReadStereogramDepth(ReadInputFile(options.depth), options.depth);
    PictureSize drawing = FittedDrawing(map.size, plan, period, !options.noBorder);
    // Only the width is multiplied, because oversampling is across: a drawing of 340x255 at 4
    // columns a pixel becomes 1360x255.
    map = ResizeDepth(map, {drawing.width * n, drawing.height});
    files.Add(preparedDepth, EncodeCapturePcx(map, map.size));
  }
  request.arguments = ProgramArguments(options, plan, preparedDepth, texture, period * n);
  // The program's marks are 5 pixels beside its 100-pixel period.
  request.markSize = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(period * 0.05)));
  return DrawStage(files, request);
}

StageRequest Request(const StereogramPlan& plan, const std::function<void(double)>& progress) {
  StageRequest request;
  // CheckLimits has bounded this product to 65535 columns, so it cannot overflow.
  request.screen = {plan.size.width * plan.subPixels, plan.size.height};
  request.subPixels = plan.subPixels;
  request.progress = progress;
  return request;
}

// A print is excluded even at one column a pixel, since its depth map may have to be enlarged,
// which only the prepared path does.
bool DrawnAsProgram(const StereogramPlan& plan) {
  return !plan.print && plan.subPixels == 1;
}

}  // namespace

bool ReadStereogramOption(const std::string& name, const std::optional<std::string>& attached,
                          const std::function<std::string()>& next, StereogramOptions& options) {
  // The reader holds references to these arguments, so it must not outlive the call.
  return OptionReader(name, attached, next, options).Read();
}

DrawnStereogram DrawStereogram(const StereogramOptions& options, const StereogramPlan& plan,
                               const DepthFile* depth,
                               const std::function<void(double)>& progress) {
  StageRequest request = Request(plan, progress);
  DrawnStereogram drawn;
  // Just one of `indexed` and `rgb` is filled. Averaging N columns mixes palette entries into
  // colours the palette may not hold, so an oversampled picture comes back as rgb, at the plan's
  // width again.
  if (DrawnAsProgram(plan)) {
    drawn.indexed = DrawAsProgram(options, plan, depth, request);
  } else if (plan.subPixels == 1) {
    drawn.indexed = DrawPrepared(options, plan, depth, request);
  } else {
    drawn.rgb = AverageColumns(DrawPrepared(options, plan, depth, request), plan.subPixels);
  }
  return drawn;
}

// Gives the room in pixels, not in columns, by the same choice of path as DrawStereogram, so that
// a map made to this size suits the drawing that follows.
PictureSize StereogramDepthRoom(const StereogramOptions& options, const StereogramPlan& plan) {
  if (DrawnAsProgram(plan)) {
    std::vector<std::string> arguments =
        ProgramArguments(options, plan, preparedDepth, options.texture, plan.period);
    DepthOverDisk disk(nullptr);
    LinkedImport import;
    ImportPlan imports = PlanImports(arguments, plan.size);
    ImportFiles files(disk, import, imports);
    // A plan without a drawing limit counts as a room of 0x0 and is refused below.
    PictureSize room = imports.drawingLimit ? imports.drawingLimit(files) : PictureSize{};
    if (room.width == 0 || room.height == 0) {
      throw VerbRefusal{"the layout leaves no room for a depth map in a picture of " +
                        std::to_string(plan.size.width) + "x" + std::to_string(plan.size.height)};
    }
    return room;
  }
  uint32_t period = plan.period.value_or(noisePeriod);
  // The texture is read here just for its width, and only when the plan has no period.
  if (!plan.period && !options.texture.empty()) period = ReadTexture(options.texture).size.width;
  return Room(plan, period, !options.noBorder);
}

bool DrawStereogramAsProgram(const StereogramOptions& options, const StereogramPlan& plan,
                             const std::function<void(double)>& progress) {
  // False means that nothing was drawn or saved: the caller then has to use DrawStereogram and
  // write the result itself. On the other path the stage saves to the output file, so the returned
  // picture is dropped.
  if (!DrawnAsProgram(plan)) return false;
  StageRequest request = Request(plan, progress);
  request.outputFile = options.output;
  DrawAsProgram(options, plan, nullptr, request);
  return true;
}

ProgressLine::ProgressLine(std::ostream& err, std::string what)
    : err_(err), what_(std::move(what)) {
  // When the error stream is not a terminal no thread is started, and Show and Writing merely
  // store values that nobody prints.
  if (isatty(STDERR_FILENO) != 1) return;
  try {
    // The thread starts in the constructor's body, when the lock and the other members that Watch
    // uses have been built.
    watcher_ = std::thread([this] { Watch(); });
  } catch (const std::system_error&) {
    // No thread to be had (the page's module has none): the work goes on without the line.
  }
}

ProgressLine::~ProgressLine() {
  if (!watcher_.joinable()) return;
  {
    // Setting the flag under the lock keeps the watcher from testing it just before the change and
    // then sleeping through the notification. The block ends before the join because the watcher
    // needs the lock to wake up and finish.
    std::lock_guard<std::mutex> hold(lock_);
    ended_ = true;
  }
  wake_.notify_one();
  watcher_.join();
}

void ProgressLine::Show(double done, const std::string& detail) {
  std::lock_guard<std::mutex> hold(lock_);
  // This only stores the values, and the watcher prints them at its own pace, so frequent calls
  // write nothing. The cast cuts off: 0.999 shows as 99%.
  percent_ = static_cast<int>(done * 100);
  detail_ = detail;
}

void ProgressLine::Writing() {
  std::lock_guard<std::mutex> hold(lock_);
  writing_ = true;
}

void ProgressLine::Watch() {
  std::unique_lock<std::mutex> hold(lock_);
  auto delay = std::chrono::duration<double>(progressDelaySeconds);
  std::string shown;
  // The wait returns true once the work has ended, and false each time the delay runs out. The
  // first delay is a second, so shorter work shows no line at all; after that the line is
  // refreshed every 100 ms.
  while (!wake_.wait_for(hold, delay, [this] { return ended_; })) {
    delay = std::chrono::milliseconds(100);
    std::string line =
        writing_ ? std::string("writing") : what_ + " " + std::to_string(percent_) + "%" + detail_;
    if (line == shown) continue;
    shown = line;
    // Returning to the line's start and erasing to its end lets a shorter text replace a longer
    // one without leftovers.
    err_ << "\r\033[K" << programName << ": " << line << std::flush;
  }
  if (!shown.empty()) err_ << "\r\033[K" << std::flush;
}

void WriteVerbMessage(std::ostream& stream, std::string_view text) {
  for (size_t start = 0; start < text.size();) {
    // The text is split before Printable sees it, since that would turn each line break into \x0a.
    // A last line without a break ends at the text's size, a final break adds no empty line, and
    // an empty text prints nothing.
    size_t end = std::min(text.find('\n', start), text.size());
    stream << programName << ": " << Printable(text.substr(start, end - start)) << "\n";
    start = end + 1;
  }
}

// Returns 0 for success, 1 for a failure while working and 2 for a refused command line, which is
// also the only case that prints the usage. Exceptions of other types pass on to the caller.
int RunVerbTelling(std::ostream& err, std::string_view verb, std::string_view synopsis,
                   const std::function<void()>& work) {
  try {
    work();
  } catch (const VerbRefusal& refusal) {
    WriteVerbMessage(err, refusal.message);
    err << "usage: " << programName << " " << verb << " " << synopsis << "\n"
        << "Try '" << programName << " " << verb << " --help' for more information.\n";
    return 2;
  } catch (const StageEnded& ended) {
    WriteVerbMessage(err, ended.message);
    return 1;
  } catch (const ImageError& error) {
    WriteVerbMessage(err, error.message);
    return 1;
  } catch (const std::bad_alloc&) {
    WriteVerbMessage(err, "out of memory");
    return 1;
  }
  return 0;
}

// The size test keeps the pointer from starting before the name. strcasecmp reads up to a zero
// byte, so `suffix` must be zero-terminated, as a literal is; a view cut from a longer text would
// compare too much.
bool EndsWithCaseless(const std::string& name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.data()) == 0;
}
