/*
 * Turns the words of the command line into settings and notes without opening a file. ReadOptions
 * takes the seed out first, so that the first word left is the drawing wherever the seed stood,
 * then returns early for help or version. The remaining words go through ReadOption one by one. A
 * bad value does not stop the reading: it gets a default or a marker, and a line is added to the
 * notes.
 */
#include "run/options.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/markup.h"
#include "display/display_modes.h"

namespace {

// Outside the 0 to 255 that option D accepts, so it cannot be mistaken for a colour.
constexpr uint16_t zeroColorNotGiven = 1000;
constexpr std::string_view seedWord = "--seed";

// The pictures and models read besides PCX whose usual extension has four letters: a name ending
// in one has an extension, although no dot stands among its last four characters.
bool HasLongPictureExtension(const std::string& upper) {
  for (std::string_view extension : {".JPEG", ".TIFF", ".WEBP", ".GLTF"}) {
    if (upper.ends_with(extension)) return true;
  }
  return false;
}

// A lone word that asks what the program is rather than for a stereogram, as users of other
// programs type it: help when there are no words or one of --help, -h, -? and /?, the version
// for --version.
uint16_t FirstContactRequest(const std::vector<std::string>& words) {
  if (words.empty()) return commandLineHelp;
  if (words.size() > 1) return 0;
  for (std::string_view help : {"--help", "-h", "-?", "/?"}) {
    if (words[0] == help) return commandLineHelp;
  }
  return words[0] == "--version" ? commandLineVersion : 0;
}

// A seed is any whole number of 32 bits, in decimal.
std::optional<uint32_t> ParseSeed(std::string_view text) {
  uint32_t seed = 0;
  const char* end = text.data() + text.size();
  // For an unsigned type from_chars takes no sign and reports overflow, so "-1" and "4294967296"
  // both fail; comparing stop with end refuses trailing characters, as in "12x".
  auto [stop, error] = std::from_chars(text.data(), end, seed);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return seed;
}

// The words without "--seed N" and "--seed=N", whose last seed counts. A seed word with no
// number behind it leaves the clock to seed the noise, and says so.
std::vector<std::string> TakeSeed(const std::vector<std::string>& words, Options& options) {
  std::vector<std::string> rest;
  bool badSeed = false;
  for (size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    std::optional<std::string_view> value;
    // Equality is tested first, so a word that passes starts_with below is longer than "--seed"
    // and has a character to compare with "=". A word like "--seeds" goes on to the ordinary
    // options.
    if (word == seedWord) {
      // The next word is used up even when it is no number, so it never reaches ReadOption; with
      // no next word the value is empty and fails to parse.
      value = i + 1 < words.size() ? std::string_view(words[++i]) : std::string_view();
    } else if (word.starts_with(seedWord) && word[seedWord.size()] == '=') {
      value = word.substr(seedWord.size() + 1);
    } else {
      rest.push_back(words[i]);
      continue;
    }
    options.settings.seed = ParseSeed(*value);
    // Overwritten each time, so only the last seed matters: "--seed x --seed 7" gives 7 and no
    // note, the reverse gives no seed and one note.
    badSeed = !options.settings.seed;
  }
  if (badSeed) {
    options.notes.push_back({OptionNote::Kind::BadOption,
                             "Error parsing parameter for seed, using a seed from the clock..."});
  }
  return rest;
}

void ReadOption(const std::string& word, Options& options) {
  RunSettings& settings = options.settings;
  auto bad = [&options](std::string line) {
    options.notes.push_back({OptionNote::Kind::BadOption, std::move(line)});
  };
  // The whole word is raised, not just its letter, because ParseNumber takes hexadecimal digits in
  // upper case only: "d:$ff" becomes 255.
  std::string upper = UpperCase(word);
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
        bad("Error parsing parameter for zero color, using standard zero color...");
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
        bad("Error parsing parameter for factor, using default factor...");
        settings.zFactor = 16;
      }
      break;
    }
    case 'I':
      settings.invertedZ = true;
      break;
    case 'M': {
      const DisplayMode* mode = FindDisplayMode(value);
      settings.videoMode = mode != nullptr ? mode->number : defaultVideoMode;
      if (!mode) bad("Parameter for mode not valid, using default mode 640x480...");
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
      settings.textureFile = NormalizePcxName(value);
      // Each texture named leaves a note, while textureFile keeps only the last.
      options.notes.push_back({OptionNote::Kind::Texture, settings.textureFile});
      break;
    case 'W': {
      std::optional<uint16_t> number = ParseNumber(value);
      if (!number) bad("Error parsing parameter for distance, using default distance...");
      // 0 stands for "not given": SetDefaultBorderWidth replaces it later, so "W:0" also gets the
      // default.
      settings.borderWidth = number.value_or(0);
      break;
    }
    default:
      bad("Error parsing parameter '" + word + "', parameter ignored...");
  }
}

}  // namespace

Options ReadOptions(const std::vector<std::string>& words) {
  Options options;
  std::vector<std::string> rest = TakeSeed(words, options);
  options.request = FirstContactRequest(rest);
  // Past this point rest holds at least one word, as an empty list asks for help, so rest[0]
  // exists.
  if (options.request != 0) return options;
  options.settings.drawingFile = NormalizePcxName(rest[0]);
  for (size_t i = 1; i < rest.size(); ++i) ReadOption(rest[i], options);
  return options;
}

std::optional<uint16_t> ParseNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  bool hexadecimal = !text.empty() && text[0] == '$';
  if (hexadecimal) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // A negative decimal may reach 2147483648, one more than a positive one; hexadecimal may fill
  // all 32 bits.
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
    // Checked after every digit, so value is below 2^32 before the next multiplication and cannot
    // overflow 64 bits however long the text is.
    if (value > limit) return std::nullopt;
  }
  // Negation wraps as two's complement, so -1 ends as 65535, which the upper limits of D and F
  // turn away; 65536 ends as 0.
  uint32_t bits = static_cast<uint32_t>(negative ? 0 - value : value);
  return static_cast<uint16_t>(bits & 0xFFFF);
}

std::string OptionValue(const std::string& argument) {
  if (argument.size() <= 1) return "";
  // "W100" and "W:100" both give "100"; a second colon stays in the value.
  size_t start = argument[1] == ':' ? 2 : 1;
  return argument.substr(start);
}

std::string NormalizePcxName(const std::string& name) {
  std::string upper = UpperCase(name);
  std::string last = upper.size() < 4 ? upper : upper.substr(upper.size() - 4);
  // A dot further back does not count: "my.drawing" becomes "MY.DRAWING.PCX", while "map.gif"
  // becomes "MAP.GIF".
  if (last != ".PCX" && last.find('.') == std::string::npos && !HasLongPictureExtension(upper)) {
    upper += ".PCX";
  }
  return upper;
}
