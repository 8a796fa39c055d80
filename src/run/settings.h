#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Run;

inline constexpr uint16_t commandLineHelp = 1;
inline constexpr uint16_t commandLineVersion = 2;

// Fills run.settings from the arguments: 0 when the run goes on; commandLineHelp when there were
// none, or only --help, -h, -? or /?; commandLineVersion for only --version. Ends the run when the
// drawing cannot be read (1) or on Esc at the continue prompt (0).
uint16_t ParseCommandLine(Run& run);
// A whole number with an optional sign, decimal or hexadecimal after "$" (upper case, as the
// options are), of at most 32 bits (decimal within the signed range), reduced to its low 16
// bits; nothing when it is not one.
std::optional<uint16_t> ParseNumber(std::string_view text);
// The argument without its letter and without one ":" right behind it.
std::string OptionValue(const std::string& argument);
// Upper case, with ".PCX" appended when the name has no extension: no dot among its last four
// characters, and none of the four-letter extensions of pictures (.JPEG, .TIFF, .WEBP).
std::string NormalizePcxName(const std::string& name);
