#pragma once

#include <string>
#include <vector>

#include "image/import_files.h"

// The plan of a command line of the program: its drawing (the first word, as ReadOptions takes
// the words) is fitted to the largest size that the layout of the display mode (M) takes without
// narrowing the border width in force: W when given and not 0, else the texture's width (T) when
// the texture is a picture, else 100; beside no border (N), the strip alone. Where that leaves
// less than a quarter of the screen's width or height, the width is first narrowed as the layout
// narrows it for a drawing of that quarter (75 at 320x200 with the border, for 95x50).
// A screen of a size given (not 0 x 0) takes the place of the mode's, for a display built with a
// mode of that size.
ImportPlan PlanImports(const std::vector<std::string>& arguments, PictureSize screen = {});
