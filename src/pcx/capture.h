#pragma once

#include <string>

struct Run;

// The first of KAL00000.PCX, KAL00001.PCX, ... KAL32767.PCX under which no file exists; ""
// when every one of them is taken. The caller must not save under "".
std::string NextCaptureName(Run& run);
// Writes the 3-D image and the display's palette as a 256-colour PCX file.
void SaveScreenPcx(Run& run, const std::string& name);
