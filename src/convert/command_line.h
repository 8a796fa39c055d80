#pragma once

#include <string>
#include <vector>

#include "convert/depth_verb.h"
#include "convert/view_verb.h"
#include "image/fit.h"

// The conversion asked for; None until the verb is read.
enum class Verb { None, Depth, Texture, Png, Reveal, View };

// What one command line asks for.
struct ConvertRequest {
  Verb verb = Verb::None;
  bool help = false;     // --help or -h: print the help and do nothing else
  bool version = false;  // --version
  bool invert = false;
  uint32_t width = 0;                // 0: no --width
  const DisplayMode* fit = nullptr;  // null: no --fit
  bool dither = false;
  int colours = 256;
  int period = 0;  // reveal: 0 = found in the picture
  int range = 0;   // reveal: 0 = the default around the period
  bool symmetric = false;
  bool leftLinked = false;
  int factor = 0;  // reveal: 0 = the depth stretched over the grey levels
  int zero = 128;
  bool separations = false;
  bool force = false;              // reveal: read a picture too ambiguous to trust
  bool json = false;               // reveal: the report as one JSON object too
  DepthSourceOptions depthSource;  // depth: a depth map made from a model
  ViewOutputs views;               // reveal and view: the pictures that help to see the depth
  std::string input;
  std::string output;  // empty for view, whose outputs are its views
};

// A command line that cannot be understood: its one line, and the verb whose usage to show
// (Verb::None: all of them).
struct UsageError {
  std::string message;
  Verb verb = Verb::None;
};

// Reads the arguments after the program's name: the verb, then its options and the two file
// names in any order ("--" ends the options; "--opt=value" and "--opt value" both work). Throws
// UsageError for anything else.
ConvertRequest ParseConvertArguments(const std::vector<std::string>& arguments);

// The synopsis of one verb, or of all of them for Verb::None, one "usage:" line each.
std::string UsageText(Verb verb);

// The text of --help.
std::string HelpText();
