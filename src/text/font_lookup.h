#pragma once

#include <string>

// The font a text is set in, as FreeType opens it.
struct FontFile {
  std::string path;
  int index = 0;     // of the face in a collection
  std::string name;  // for messages: "DejaVu Sans Bold"; empty for a file, named by its face
};

// The font when none is asked for: the bold sans-serif that fontconfig prefers (DejaVu Sans Bold
// with Debian's fonts-dejavu-core).
inline constexpr const char* defaultFontName = "sans-serif:bold";

// The font of a --font argument: a file when one of that name exists (or the name has a path or
// a font file's ending), else a fontconfig pattern ("DejaVu Serif", "Noto Sans:bold"). Fontconfig
// offers its nearest font for any family; a family named outright must be the one found, so that
// a misspelt name is an error and not a surprise. Throws ImageError when there is no such font.
FontFile FindFont(const std::string& font);
