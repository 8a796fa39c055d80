/*
 * Reads the options of a depth map made from a model or from words, checks them against each
 * other, draws the picture and writes it. Each option is read on its own into DepthSourceOptions,
 * where a bad value throws UsageError at once. Rules between options need the whole request, since
 * options and file names come in any order, so they are tested separately through the flags the
 * reading leaves behind. The drawing then relies on those rules: text goes before a model, and a
 * size before a mode.
 */
#include "convert/depth_verb.h"

#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include "convert/command_line.h"
#include "convert/file_io.h"
#include "image/fit.h"
#include "image/pcx_writer.h"
#include "image/png_io.h"

namespace {

struct SideName {
  std::string_view name;
  ModelSide side;
};

// A lookup by exact, lower-case name. The error text in Side spells the same names out by hand, so
// the two have to change together.
constexpr std::array<SideName, 6> sideNames = {{{"front", ModelSide::Front},
                                                {"back", ModelSide::Back},
                                                {"left", ModelSide::Left},
                                                {"right", ModelSide::Right},
                                                {"top", ModelSide::Top},
                                                {"bottom", ModelSide::Bottom}}};

// Being noreturn lets Side end on a call to it without a return value. Verb::Depth makes
// RunConverter print this verb's usage under the message.
[[noreturn]] void Fail(const std::string& message) {
  throw UsageError{message, Verb::Depth};
}

// Both bounds are allowed, and the message prints them cut to whole numbers, so they should be
// whole.
double Degrees(const std::string& name, const std::string& text, double low, double high) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing text such as "30deg". from_chars also reads "nan", which is
  // neither below low nor above high, so only isfinite stops it.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value < low || value > high) {
    Fail("option '" + name + "' needs a number of degrees from " + std::to_string(int(low)) +
         " to " + std::to_string(int(high)) + ", not '" + text + "'");
  }
  return value;
}

double Share(const std::string& name, const std::string& text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Written as a negated "inside" test so that NaN, for which both comparisons are false, is
  // refused too.
  if (error != std::errc() || end != text.data() + text.size() || !(value >= -1 && value <= 1)) {
    Fail("option '" + name + "' needs a number from -1 (the model's back) to 1 (its front), not '" +
         text + "'");
  }
  return value;
}

ModelSide Side(const std::string& text) {
  for (const SideName& entry : sideNames) {
    if (text == entry.name) return entry.side;
  }
  Fail("unknown side '" + text +
       "' for --view; the sides are front, back, left, right, top and "
       "bottom");
}

PictureSize Size(const std::string& text) {
  size_t x = text.find('x');
  uint32_t width = 0;
  uint32_t height = 0;
  const char* end = text.data() + text.size();
  // Only the end pointers are compared, because the zero test below catches the rest: in "x480" or
  // with a number too big for 32 bits, from_chars leaves the side at 0. "640x480x2" fails here, as
  // the height stops at the second x.
  bool read = x != std::string::npos &&
              std::from_chars(text.data(), text.data() + x, width).ptr == text.data() + x &&
              std::from_chars(text.data() + x + 1, end, height).ptr == end;
  // Multiplied in 64 bits: 65536x65536 would wrap to 0 in 32 bits and pass.
  if (!read || width == 0 || height == 0 || uint64_t(width) * height > maxPicturePixels) {
    Fail("option '--size' needs WxH, two sides of at least 1 and at most " +
         std::to_string(maxPicturePixels) + " pixels in all, not '" + text + "'");
  }
  return {width, height};
}

uint32_t Bevel(const std::string& text) {
  uint32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > maxBevel) {
    Fail("option '--bevel' needs a whole number of pixels from 0 to " + std::to_string(maxBevel) +
         ", not '" + text + "'");
  }
  return value;
}

// What to say of a text set: the font fontconfig found, and the size of each line.
std::string TextReport(const ConvertRequest& request, const TextLayout& layout) {
  std::string sizes;
  size_t count = 0;
  for (const SetLine& line : layout.lines) {
    // A line without a size is left out of the sizes but still counted: 40, 0 and 32 give "3
    // lines" at "40, 32".
    if (line.emPixels == 0) continue;
    sizes += (count++ == 0 ? "" : ", ") + std::to_string(line.emPixels);
  }
  return request.output + ": " + std::to_string(layout.lines.size()) +
         (layout.lines.size() == 1 ? " line" : " lines") + " set in " + layout.font.name + " (" +
         layout.font.path + ") at " + sizes + " pixels to the em, " +
         std::to_string(layout.size.width) + "x" + std::to_string(layout.size.height);
}

bool EndsInPng(const std::string& name) {
  // Without this the subtraction below would wrap for a shorter name such as "-".
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".png";
}

}  // namespace

// ReadDepthSourceOption admits just these names, and its last branch takes whatever is left as
// --size. A name added here needs its own branch there.
bool DepthSourceOptionTakesValue(std::string_view name) {
  return name == "--view" || name == "--yaw" || name == "--pitch" || name == "--roll" ||
         name == "--perspective" || name == "--near" || name == "--far" || name == "--mode" ||
         name == "--size" || name == "--text" || name == "--font" || name == "--bevel";
}

// The name is tested before value() is called, so an option that belongs elsewhere does not use up
// an argument. A repeated option replaces the earlier value, except --text, which adds another
// entry.
bool ReadDepthSourceOption(const std::string& name, const std::function<std::string()>& value,
                           DepthSourceOptions& options) {
  if (!DepthSourceOptionTakesValue(name)) return false;
  std::string text = value();
  ModelView& view = options.view;
  // --mode and --size set neither flag, since they serve models and text alike; --text is known by
  // its entries.
  options.forModel = options.forModel || name == "--view" || name == "--yaw" || name == "--pitch" ||
                     name == "--roll" || name == "--perspective" || name == "--near" ||
                     name == "--far";
  options.forText = options.forText || name == "--font" || name == "--bevel";
  if (name == "--text") {
    options.text.push_back(text);
  } else if (name == "--font") {
    if (text.empty()) Fail("option '--font' needs a font's name or file");
    options.font = text;
  } else if (name == "--bevel") {
    options.bevel = Bevel(text);
  } else if (name == "--view") {
    view.side = Side(text);
  } else if (name == "--yaw") {
    view.yaw = Degrees(name, text, -360, 360);
  } else if (name == "--pitch") {
    view.pitch = Degrees(name, text, -360, 360);
  } else if (name == "--roll") {
    view.roll = Degrees(name, text, -360, 360);
  } else if (name == "--perspective") {
    view.fieldOfView = Degrees(name, text, 1, 170);
  } else if (name == "--near") {
    options.range.nearest = Share(name, text);
  } else if (name == "--far") {
    options.range.farthest = Share(name, text);
  } else if (name == "--mode") {
    options.mode = FindDisplayMode(text);
    if (options.mode == nullptr) {
      Fail("unknown mode '" + text + "' for --mode; the modes are " + DisplayModeNames());
    }
  } else {
    options.size = Size(text);
  }
  options.given = true;
  return true;
}

bool IsMadeDepth(const ConvertRequest& request) {
  return request.verb == Verb::Depth &&
         (!request.depthSource.text.empty() || IsModelName(request.input));
}

// A picture is dealt with first and returns, so the later tests can take the depth map as made.
void CheckDepthOptions(const ConvertRequest& request) {
  const DepthSourceOptions& options = request.depthSource;
  if (!IsMadeDepth(request)) {
    if (options.given) {
      Fail(
          "--view, --yaw, --pitch, --roll, --perspective, --near, --far, --mode and --size are "
          "for models; '" +
          request.input + "' is read as a picture");
    }
    return;
  }
  if (request.width != 0 || request.fit != nullptr) {
    Fail("--width and --fit are for pictures; a model's depth map takes --mode or --size");
  }
  if (!options.text.empty() && options.forModel) {
    Fail(
        "--view, --yaw, --pitch, --roll, --perspective, --near and --far are for models, not "
        "--text");
  }
  if (options.text.empty() && options.forText) Fail("--font and --bevel are for --text");
  // A width of 0 means no --size, which holds because Size refuses zero sides.
  if (options.mode != nullptr && options.size.width != 0) {
    Fail("--mode and --size exclude each other");
  }
  const DepthRange& range = options.range;
  // Larger is nearer, so near 0.5 with far -0.5 passes, while equal values are refused. One given
  // alone is not compared with anything.
  if (range.nearest && range.farthest && *range.farthest >= *range.nearest) {
    Fail("--far must lie behind --near");
  }
}

std::string MakeDepth(const ConvertRequest& request) {
  const DepthSourceOptions& options = request.depthSource;
  // The default is dereferenced unchecked, so defaultVideoMode must be a name FindDisplayMode
  // knows.
  const DisplayMode& mode =
      options.mode != nullptr ? *options.mode : *FindDisplayMode(defaultVideoMode);
  PictureSize size = options.size.width != 0 ? options.size : ModeRoom(mode);
  DecodedPicture grey;
  std::string said;
  if (!options.text.empty()) {
    TextDepth text =
        MakeTextDepth({SplitTextLines(options.text), options.font, size, options.bevel});
    grey = std::move(text.picture);
    said = TextReport(request, text.layout);
  } else {
    std::vector<uint8_t> bytes = ReadInputFile(request.input);
    // A glTF's buffers may stand beside it.
    const std::string folder = std::filesystem::path(request.input).parent_path().string();
    // A bare "cube.gltf" has an empty parent path, hence "." for the current folder.
    grey = ModelDepthPicture(bytes, request.input, options.view, size, options.range,
                             folder.empty() ? "." : folder);
  }
  if (EndsInPng(request.output)) {
    // EncodeGreyPng takes no invert flag, so the levels are turned here (200 becomes 55); the PCX
    // path hands the flag to MakeDepthMap instead.
    if (request.invert) {
      for (uint8_t& level : grey.samples) level = static_cast<uint8_t>(255 - level);
    }
    WriteOutputFile(request.output, EncodeGreyPng(grey));
    return said;
  }
  // As a fitted picture's, the header keeps the mode's size as the screen's.
  PictureSize screen = options.size.width != 0 ? size : PictureSize{mode.width, mode.height};
  WriteOutputFile(request.output,
                  EncodeCapturePcx(MakeDepthMap(LuminanceOf(grey), request.invert), screen));
  return said;
}
