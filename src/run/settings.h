#pragma once

#include <cstdint>

#include "run/options.h"

struct Run;

// Fills run.settings from the arguments: 0 when the run goes on; commandLineHelp or
// commandLineVersion as ReadOptions tells them. Then probes the drawing and the textures, and
// shows what was wrong with the options. Ends the run when the drawing cannot be read (1) or on
// Esc at the continue prompt (0).
uint16_t ParseCommandLine(Run& run);
