#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "display/display_modes.h"
#include "image/model_format.h"
#include "image/picture.h"
#include "model/model_depth.h"
#include "text/text_depth.h"

struct ConvertRequest;

// The options of the depth verb for a depth map that is made rather than converted: from a model
// (by its file's extension) or from words (--text). The picture's options (--width, --fit) do
// not apply to it.
struct DepthSourceOptions {
  ModelView view;
  DepthRange range;
  const DisplayMode* mode = nullptr;  // null: the program's default mode
  PictureSize size;                   // 0 x 0: the largest drawing of the mode
  std::vector<std::string> text;      // --text, one argument each
  std::string font;                   // --font; empty: defaultFontName
  uint32_t bevel = defaultBevel;
  bool given = false;     // any of the options above was given
  bool forModel = false;  // a model's own: --view, the turns, --perspective, --near, --far
  bool forText = false;   // --font or --bevel
};

// Whether the option of that name (without its "=value") is one of these and takes a value.
bool DepthSourceOptionTakesValue(std::string_view name);

// Reads the option `name` into `options` when it is one of these, taking its value from `value`;
// false when it is not one of them. Throws UsageError for a bad value.
bool ReadDepthSourceOption(const std::string& name, const std::function<std::string()>& value,
                           DepthSourceOptions& options);

// Whether the request's depth map is made (from a model or words) rather than converted from a
// picture.
bool IsMadeDepth(const ConvertRequest& request);

// Throws UsageError when the request mixes the options of a made depth map with a picture or
// the options of a picture with a made depth map.
void CheckDepthOptions(const ConvertRequest& request);

// Makes the depth map and writes it: an 8-bit grey PNG when the output's name ends in ".png" (in
// any case), else the PCX the program reads. Gives the line to say of it (the font and sizes a
// text was set in), or nothing. Throws ImageError.
std::string MakeDepth(const ConvertRequest& request);
