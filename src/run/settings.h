#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Run;

// Every setting of a run, filled from the command line.
struct RunSettings {
  std::string drawingFile;  // depth-map PCX file
  std::string textureFile;  // empty: noise
  std::string outputFile;   // empty: ask for P after drawing
  uint16_t videoMode = 0x101;
  uint16_t borderWidth = 0;   // 0: not given
  uint16_t zeroColor = 1000;  // 1000: not given
  uint16_t zeroOffset = 0;    // zeroColor / zFactor, the depth of the border plane
  uint16_t zFactor = 16;
  uint16_t drawingWidth = 0;
  uint16_t drawingHeight = 0;
  uint16_t textureWidth = 0;
  uint16_t textureHeight = 0;
  bool blackWhiteNoise = false;
  bool extraInfo = false;
  bool referencePoints = false;
  bool invertedZ = false;
  bool withBorder = true;
};

// Fills run.settings from the arguments: 0 when the run goes on, 1 when there were none. Ends the
// run when the drawing cannot be read (1) or on Esc at the continue prompt (0).
uint16_t ParseCommandLine(Run& run);
// A whole number with an optional sign, decimal or hexadecimal after "$" (upper case, as the
// options are), of at most 32 bits (decimal within the signed range), reduced to its low 16
// bits; nothing when it is not one.
std::optional<uint16_t> ParseNumber(std::string_view text);
// The video mode of an M option's value in upper case ("640X480"); nothing for a value that names
// no mode.
std::optional<uint16_t> FindVideoMode(std::string_view value);
// The argument without its letter and without one ":" right behind it.
std::string OptionValue(const std::string& argument);
// Upper case, with ".PCX" appended when the name has no extension: no dot among its last four
// characters, and none of the four-letter extensions of pictures (.JPEG, .TIFF, .WEBP).
std::string NormalizePcxName(const std::string& name);
// The display text of a mode: "640x480x256" and so on; empty for modes without one.
std::string ModeName(uint16_t videoMode);
