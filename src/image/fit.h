#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image/picture.h"

// A graphics mode of kaldrix's option M and the border to leave free beside a drawing for it.
struct DisplayMode {
  std::string_view name;  // as option M takes it, "640x480"
  uint32_t width;
  uint32_t height;
  // kaldrix's default border is 100 pixels; at 320x200 no drawing leaves that much room, and the
  // mode's pixels are twice as large, so 50 pixels there give the same pattern width on the glass.
  uint32_t border;
};

// The mode of that name (compared without regard to case), or null.
const DisplayMode* FindDisplayMode(std::string_view name);

// The names of all modes, separated by ", ", for messages.
std::string DisplayModeNames();

// The largest size within maxWidth x maxHeight with the picture's aspect ratio, rounded to the
// nearest pixel, at least 1 x 1; the size itself when it already fits (never enlarged).
PictureSize ShrinkToFit(PictureSize size, uint32_t maxWidth, uint32_t maxHeight);

// The largest drawing that leaves the mode's border free: 3 x border + width <= mode width and
// 2 x border + height <= mode height, as kaldrix lays out a drawing with its border.
PictureSize ModeRoom(const DisplayMode& mode);
