#pragma once

#include "context/run.h"

// Makes one stereogram from the command line and gives the exit code.
int RunProgram(Run& run);
