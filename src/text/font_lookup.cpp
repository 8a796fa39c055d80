/*
 * Turns a font argument into a path, a face index and a display name. An argument that looks like
 * a file, or exists as one, is returned without asking fontconfig; any other is parsed as a
 * pattern and matched. The match is then checked against the family asked for, because fontconfig
 * gives a nearest font even for an unknown name.
 */
#include "text/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string_view>

#include "image/image_error.h"

namespace {

// As unique_ptr deleters, these release fontconfig's objects on every way out of FindFont, its
// throws included.
struct ConfigFree {
  void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
struct PatternFree {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

// The families that stand for a kind of font, not for one font: any font fontconfig gives is
// the one asked for.
bool IsGenericFamily(std::string_view family) {
  constexpr std::array<std::string_view, 10> generic = {
      "sans-serif", "sans",    "serif",   "monospace", "mono",
      "system-ui",  "cursive", "fantasy", "emoji",     "math"};
  // The names are copied into std::string because FcStrCmpIgnoreCase reads up to a terminating
  // zero, which a string_view need not have.
  return std::any_of(generic.begin(), generic.end(), [&](std::string_view name) {
    return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(std::string(name).c_str()),
                              reinterpret_cast<const FcChar8*>(std::string(family).c_str())) == 0;
  });
}

// The file need not exist: "Missing.TTF" counts as a file too, so it ends in the missing-file
// error and not in a font search.
bool LooksLikeFile(const std::string& font) {
  if (font.find('/') != std::string::npos) return true;
  std::string ending = std::filesystem::path(font).extension().string();
  std::transform(ending.begin(), ending.end(), ending.begin(), ::tolower);
  return ending == ".ttf" || ending == ".otf" || ending == ".ttc" || ending == ".otc" ||
         ending == ".pfb" || ending == ".woff" || ending == ".woff2";
}

// The string found still belongs to the pattern, so it is returned as a copy. An index past the
// last value gives "", which ends the loop in HasFamily.
std::string PatternString(FcPattern* pattern, const char* object, int n = 0) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, n, &value) != FcResultMatch) return "";
  return reinterpret_cast<const char*>(value);
}

// Whether one of the match's family names (a font may have several, in several languages) is
// the one asked for, compared as fontconfig compares them.
bool HasFamily(FcPattern* match, const std::string& family) {
  for (int n = 0;; ++n) {
    std::string name = PatternString(match, FC_FAMILY, n);
    if (name.empty()) return false;
    if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(name.c_str()),
                           reinterpret_cast<const FcChar8*>(family.c_str())) == 0) {
      return true;
    }
  }
}

FontFile FontOfFile(const std::string& font) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(font, error)) {
    throw ImageError{"no font file '" + font + "'"};
  }
  // Index 0 means that a collection named by its file gives its first face.
  return {font, 0, ""};
}

}  // namespace

FontFile FindFont(const std::string& font) {
  std::error_code error;
  if (LooksLikeFile(font) || std::filesystem::is_regular_file(font, error)) {
    return FontOfFile(font);
  }
  std::unique_ptr<FcConfig, ConfigFree> config(FcInitLoadConfigAndFonts());
  Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(font.c_str())));
  if (!config || !pattern) throw ImageError{"cannot look up the font '" + font + "'"};
  // Read before the substitutions below, which add families to the pattern: afterwards the name
  // asked for could not be told from the substitutes. A pattern such as ":bold" names no family,
  // and then any match is accepted.
  std::string family = PatternString(pattern.get(), FC_FAMILY);
  FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(config.get(), pattern.get(), &result));
  std::string path = match ? PatternString(match.get(), FC_FILE) : "";
  if (path.empty()) throw ImageError{"no font found for '" + font + "'"};
  std::string found = PatternString(match.get(), FC_FAMILY);
  if (!family.empty() && !IsGenericFamily(family) && !HasFamily(match.get(), family)) {
    throw ImageError{"no font named '" + family + "' (the nearest is " + found +
                     "; fc-list shows the fonts there are)"};
  }
  int index = 0;
  FcPatternGetInteger(match.get(), FC_INDEX, 0, &index);
  std::string style = PatternString(match.get(), FC_STYLE);
  return {path, index, style.empty() ? found : found + " " + style};
}
