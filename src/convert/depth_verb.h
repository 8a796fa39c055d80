#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "display/display_modes.h"
#include "image/picture.h"
#include "model/model_depth.h"
#include "model/model_format.h"

struct ConvertRequest;

// The options of the depth verb for a depth map that is made rather than converted: from a model
// (by its file's extension). The picture's options (--width, --fit) do not apply to it.
struct DepthSourceOptions {
  ModelView view;
  DepthRange range;
  const DisplayMode* mode = nullptr;  // null: the program's default mode
  PictureSize size;                   // 0 x 0: the largest drawing of the mode
  bool given = false;                 // any of the options above was given
};

// Whether the option of that name (without its "=value") is one of these and takes a value.
bool DepthSourceOptionTakesValue(std::string_view name);

// Reads the option `name` into `options` when it is one of these, taking its value from `value`;
// false when it is not one of them. Throws UsageError for a bad value.
bool ReadDepthSourceOption(const std::string& name, const std::function<std::string()>& value,
                           DepthSourceOptions& options);

// Whether the request's depth map is made (from a model) rather than converted from a picture.
bool IsMadeDepth(const ConvertRequest& request);

// Throws UsageError when the request mixes the options of a made depth map with a picture or
// the options of a picture with a made depth map.
void CheckDepthOptions(const ConvertRequest& request);

// Makes the depth map and writes it: an 8-bit grey PNG when the output's name ends in ".png" (in
// any case), else the PCX the program reads. Throws ImageError.
void MakeDepth(const ConvertRequest& request);
