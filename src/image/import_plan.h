#pragma once

#include <string>
#include <vector>

#include "image/import_files.h"

// The plan of a command line of the program: its first word names the drawing, and the drawing
// is fitted to the largest size that the layout of the display mode (M) takes without narrowing
// the border width in force: W when given and not 0, else the texture's width (T) when the texture
// is a picture, else 100; beside no border (N), the strip alone. Where no drawing fits beside
// that width, there is no limit, and the layout's own rules apply. The options are read as the
// program reads them: by their first letter in either case, the last of each kind counting.
ImportPlan PlanImports(const std::vector<std::string>& arguments);
