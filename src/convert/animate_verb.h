#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// `kaldrix-pcx animate`: an animated stereogram, each frame the stereogram `kaldrix-pcx
// stereogram` draws of that frame's depth map, made from numbered depth maps, a model turning or
// words moving, written as APNG, GIF, animated WebP or numbered PNG files. Takes the arguments
// after the program's name (the verb first); help on `out`, progress and errors on `err`. Gives
// the exit status: 0 done, 1 failed, 2 bad command line.
int RunAnimateVerb(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// The text of `kaldrix-pcx animate --help`.
std::string AnimateHelpText();
