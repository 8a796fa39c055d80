#include "run/settings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/markup.h"
#include "console/screens.h"
#include "pcx/pcx_format.h"
#include "run/run.h"
#include "run/video_modes.h"

namespace {

constexpr uint16_t zeroColorNotGiven = 1000;

}  // namespace

std::optional<uint16_t> ParseNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  bool hexadecimal = !text.empty() && text[0] == '$';
  if (hexadecimal) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  const uint64_t limit = hexadecimal ? 0xFFFFFFFFu : (negative ? 0x80000000u : 0x7FFFFFFFu);
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hexadecimal && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * (hexadecimal ? 16 : 10) + static_cast<uint64_t>(digit);
    if (value > limit) return std::nullopt;
  }
  uint32_t bits = static_cast<uint32_t>(negative ? 0 - value : value);
  return static_cast<uint16_t>(bits & 0xFFFF);
}

namespace {

// Shows one bad-option line, below the error header the first time.
class OptionErrors {
 public:
  explicit OptionErrors(Console& console) : console_(console) {}
  void Report(const std::string& line) {
    if (!shown_) ShowErrorHeader(console_);
    console_.WriteText(line);
    console_.EndLine();
    shown_ = true;
  }
  bool shown() const { return shown_; }

 private:
  Console& console_;
  bool shown_ = false;
};

// A line's 80th character would move the cursor on to the next row by itself, and the line's
// end would then leave that row empty.
constexpr size_t lineWidth = 79;

// The text in lines of at most `lineWidth` characters, broken at blanks where it can be, so
// that no word is cut where the console would wrap it.
std::vector<std::string> WordWrapped(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (text.size() - start > lineWidth) {
    size_t blank = text.rfind(' ', start + lineWidth);
    size_t end = blank != std::string::npos && blank > start ? blank : start + lineWidth;
    lines.push_back(text.substr(start, end - start));
    start = text[end] == ' ' ? end + 1 : end;
  }
  lines.push_back(text.substr(start));
  return lines;
}

// The lines below a refused drawing or texture that say why it was refused: one sentence, whose
// own closing stop and blanks (libraries' messages have them) give way to the program's.
std::vector<std::string> RefusalReason(Run& run, const std::string& name, uint16_t result,
                                       int openError) {
  std::string reason = result == PcxNot8Bit ? "It is a PCX file, but not one of 256 colours"
                                            : run.pc.files.WhyUnreadable(name, openError);
  reason.erase(reason.find_last_not_of(". ") + 1);
  return WordWrapped(reason + ".");
}

void ReadDrawing(Run& run, const std::string& argument) {
  RunSettings& settings = run.settings;
  settings.drawingFile = NormalizePcxName(argument);
  int openError = 0;
  uint16_t result = ProbePcx(run, settings.drawingFile, settings.drawingWidth,
                             settings.drawingHeight, &openError);
  if (result != PcxOk) {
    ShowErrorHeader(run.console);
    run.console.WriteText("Unable to open drawing '" + settings.drawingFile + "'...");
    run.console.EndLine();
    for (const std::string& line : RefusalReason(run, settings.drawingFile, result, openError)) {
      run.console.WriteText(line);
      run.console.EndLine();
    }
    ExitWithError();
  }
}

void ReadTexture(Run& run, const std::string& value, OptionErrors& errors) {
  RunSettings& settings = run.settings;
  settings.textureFile = NormalizePcxName(value);
  int openError = 0;
  uint16_t result = ProbePcx(run, settings.textureFile, settings.textureWidth,
                             settings.textureHeight, &openError);
  if (result != PcxOk) {
    errors.Report("Error opening texture '" + settings.textureFile + "', using noise...");
    for (const std::string& line : RefusalReason(run, settings.textureFile, result, openError)) {
      errors.Report(line);
    }
    settings.textureFile.clear();
  }
}

void ReadOption(Run& run, const std::string& argument, OptionErrors& errors) {
  RunSettings& settings = run.settings;
  std::string upper = UpperCase(argument);
  std::string value = OptionValue(upper);
  switch (upper.empty() ? '\0' : upper[0]) {
    case 'B':
      settings.blackWhiteNoise = true;
      break;
    case 'D': {
      std::optional<uint16_t> number = ParseNumber(value);
      if (number && *number <= 255) {
        settings.zeroColor = *number;
      } else {
        errors.Report("Error parsing parameter for zero color, using standard zero color...");
        settings.zeroColor = zeroColorNotGiven;
      }
      break;
    }
    case 'E':
      settings.extraInfo = true;
      break;
    case 'F': {
      std::optional<uint16_t> number = ParseNumber(value);
      if (number && *number >= 1 && *number <= 255) {
        settings.zFactor = *number;
      } else {
        errors.Report("Error parsing parameter for factor, using default factor...");
        settings.zFactor = 16;
      }
      break;
    }
    case 'I':
      settings.invertedZ = true;
      break;
    case 'M': {
      std::optional<uint16_t> mode = FindVideoMode(value);
      settings.videoMode = mode.value_or(defaultVideoMode);
      if (!mode) errors.Report("Parameter for mode not valid, using default mode 640x480...");
      break;
    }
    case 'N':
      settings.withBorder = false;
      break;
    case 'P':
      settings.outputFile = NormalizePcxName(value);
      break;
    case 'R':
      settings.referencePoints = true;
      break;
    case 'T':
      ReadTexture(run, value, errors);
      break;
    case 'W': {
      std::optional<uint16_t> number = ParseNumber(value);
      if (!number) errors.Report("Error parsing parameter for distance, using default distance...");
      settings.borderWidth = number.value_or(0);
      break;
    }
    default:
      errors.Report("Error parsing parameter '" + argument + "', parameter ignored...");
  }
}

// A texture without pixels would make the tile grid divide by zero. Without a W option its width
// gives the pattern width, and a width of 0 is then refused with the layout; every other texture
// without pixels is dropped here like one that cannot be read.
void DropEmptyTexture(Run& run, OptionErrors& errors) {
  RunSettings& settings = run.settings;
  if (settings.textureFile.empty()) return;
  bool noRows = settings.textureHeight == 0;
  bool noColumns = settings.textureWidth == 0 && settings.borderWidth != 0;
  if (!noRows && !noColumns) return;
  errors.Report("Error opening texture '" + settings.textureFile + "', using noise...");
  errors.Report("It has no pixels.");
  settings.textureFile.clear();
  settings.textureWidth = 0;
  settings.textureHeight = 0;
}

// The pictures read besides PCX whose usual extension has four letters: a name ending in one has
// an extension, although no dot stands among its last four characters.
bool HasLongPictureExtension(const std::string& upper) {
  for (std::string_view extension : {".JPEG", ".TIFF", ".WEBP"}) {
    if (upper.ends_with(extension)) return true;
  }
  return false;
}

// A lone argument that asks what the program is rather than for a stereogram, as users of other
// programs type it: help when there are no arguments or one of --help, -h, -? and /?, the
// version for --version.
uint16_t FirstContactRequest(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return commandLineHelp;
  if (arguments.size() > 1) return 0;
  for (std::string_view help : {"--help", "-h", "-?", "/?"}) {
    if (arguments[0] == help) return commandLineHelp;
  }
  return arguments[0] == "--version" ? commandLineVersion : 0;
}

void DeriveZeroOffset(RunSettings& settings) {
  if (settings.zeroColor < 256) {
    settings.zeroOffset = settings.zeroColor / settings.zFactor;
  } else {
    settings.zeroOffset = (256 / settings.zFactor) >> 1;
  }
}

}  // namespace

uint16_t ParseCommandLine(Run& run) {
  run.settings = RunSettings{};
  OptionErrors errors(run.console);
  const std::vector<std::string>& arguments = run.pc.arguments;
  uint16_t result = FirstContactRequest(arguments);
  if (result == 0) {
    ReadDrawing(run, arguments[0]);
    for (size_t i = 1; i < arguments.size(); ++i) ReadOption(run, arguments[i], errors);
    DropEmptyTexture(run, errors);
  }
  DeriveZeroOffset(run.settings);
  if (errors.shown()) AskContinue(run.console);
  return result;
}

std::string OptionValue(const std::string& argument) {
  if (argument.size() <= 1) return "";
  size_t start = argument[1] == ':' ? 2 : 1;
  return argument.substr(start);
}

std::string NormalizePcxName(const std::string& name) {
  std::string upper = UpperCase(name);
  std::string last = upper.size() < 4 ? upper : upper.substr(upper.size() - 4);
  if (last != ".PCX" && last.find('.') == std::string::npos && !HasLongPictureExtension(upper)) {
    upper += ".PCX";
  }
  return upper;
}
