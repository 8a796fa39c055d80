#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `kaldrix-pcx stereogram`: the program's stereogram of a depth map at any size, in pixels or as a
// print in inches or centimetres, drawn with oversampling where asked. Takes the arguments after
// the program's name (the verb first); help on `out`, progress, warnings and errors on `err`.
// Gives the exit status: 0 done, 1 failed, 2 bad command line.
int RunStereogramVerb(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err);

// The text of `kaldrix-pcx stereogram --help`.
std::string StereogramHelpText();
