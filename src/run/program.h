#pragma once

#include "context/run.h"

// Makes one stereogram from the command line and gives the exit code.
int RunProgram(Run& run);

// W not given, given as 0 or unreadable: one texture width, or 100 pixels for noise.
void SetDefaultBorderWidth(RunSettings& settings);
// The stereogram stage, on a display in its graphics mode with the layout computed: the pattern
// strip, the border, the drawing, the right border and the reference marks, as the options ask.
void DrawImage(Run& run);
