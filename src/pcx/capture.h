#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Run;

// Appends the codes of one row, coded by itself: runs of up to 63 that never cross the row's
// end, a value of 0xC0 or above always behind a count byte.
void EncodePcxRow(const uint8_t* row, size_t count, std::vector<uint8_t>& coded);
// The same into room for 2 x count bytes at `out`; gives the end of the codes.
uint8_t* EncodePcxRow(const uint8_t* row, size_t count, uint8_t* out);

// The first of KAL00000.PCX, KAL00001.PCX, ... KAL32767.PCX under which no file exists; ""
// when every one of them is taken. The caller must not save under "".
std::string NextCaptureName(Run& run);
// Writes the 3-D image and the display's palette as a 256-colour PCX file, and names the file on
// the last text screen.
void SaveScreenPcx(Run& run, const std::string& name);
// The same under the first free automatic name from NextCaptureName on. The name is taken only
// where no file holds it as the finished capture gets it, so that runs at the same time never
// write over each other's captures; a run that finds its name taken tries the next.
void SaveNumberedCapture(Run& run);
