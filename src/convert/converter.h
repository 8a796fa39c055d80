#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "convert/command_line.h"

// Makes a depth map PCX from a picture of any format the import reads, or a depth map made from a
// model or words; says on `report` what a text was set in, and on `warnings` what of the picture
// was left out.
void ConvertDepth(const ConvertRequest& request, std::ostream& report, std::ostream& warnings);
// Makes a texture PCX of at most request.colours colours from a picture of any format the import
// reads; says on `warnings` what of the picture was left out.
void ConvertTexture(const ConvertRequest& request, std::ostream& warnings);
// Makes a palette PNG from a 256-colour PCX file; gives false when the file had no palette.
bool ConvertToPng(const ConvertRequest& request);
// Writes the depth (or with request.separations the separations) that a stereogram shows as a
// grey and alpha PNG, and says on `err` the period, separations and linking it was read with
// and how much matched; with request.json the same as one JSON object on `out`, or on `err`
// when the picture goes to standard output.
void RevealDepth(const ConvertRequest& request, std::ostream& out, std::ostream& err);

// Runs one command line (the arguments after the program's name): help and version on `out`,
// warnings and errors on `err`, each error one line starting "kaldrix-pcx: ". Gives the exit
// status: 0 done, 1 failed, 2 bad command line.
int RunConverter(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
