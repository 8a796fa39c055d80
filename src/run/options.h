#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/run_settings.h"

inline constexpr uint16_t commandLineHelp = 1;
inline constexpr uint16_t commandLineVersion = 2;

// Something a word said that only the settings step can finish, in the order of the words: a
// line for the list of bad options, or a texture to probe.
struct OptionNote {
  enum class Kind { BadOption, Texture };
  Kind kind;
  std::string text;  // the line, or the texture's name as the program opens it
};

// The command line as words say it, before any file is looked at.
struct Options {
  // commandLineHelp when there were no words, or only --help, -h, -? or /?; commandLineVersion
  // for only --version; 0 for a stereogram, the only request whose other options are read.
  uint16_t request = 0;
  // The drawing, the last texture named (not yet probed), and every other option as given; the
  // sizes and zeroOffset are the settings step's.
  RunSettings settings;
  std::vector<OptionNote> notes;
};

// Reads the words of the command line: the first names the drawing, each later one is an option
// taken by its first letter in either case, the last of each kind counting. "--seed N" (or
// "--seed=N") may stand anywhere and is no word of the drawing's or options'.
Options ReadOptions(const std::vector<std::string>& words);
// A whole number with an optional sign, decimal or hexadecimal after "$" (upper case, as the
// options are), of at most 32 bits (decimal within the signed range), reduced to its low 16
// bits; nothing when it is not one.
std::optional<uint16_t> ParseNumber(std::string_view text);
// The argument without its letter and without one ":" right behind it.
std::string OptionValue(const std::string& argument);
// Upper case, with ".PCX" appended when the name has no extension: no dot among its last four
// characters, and none of the four-letter extensions of pictures and models (.JPEG, .TIFF, .WEBP,
// .GLTF).
std::string NormalizePcxName(const std::string& name);
