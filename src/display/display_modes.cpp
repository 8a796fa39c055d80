/*
 * Keeps the table of graphics modes and finds entries by name or number. The pointers returned
 * lead into that constant table, so they stay valid for the whole run and are not freed.
 */
#include "display/display_modes.h"

#include <strings.h>

#include <string>
#include <string_view>

namespace {

// Lookups return the first match, so names and numbers must stay unique.
constexpr DisplayMode displayModes[] = {{0x13, 320, 200, "320x200", "320x200x256"},
                                        {0x100, 640, 400, "640x400", ""},
                                        {0x101, 640, 480, "640x480", "640x480x256"},
                                        {0x103, 800, 600, "800x600", "800x600x256"},
                                        {0x105, 1024, 768, "1024x768", "1024x768x256"},
                                        {0x107, 1280, 1024, "1280x1024", "1280x1024x256"}};

}  // namespace

const DisplayMode* FindDisplayMode(std::string_view name) {
  for (const DisplayMode& mode : displayModes) {
    // The sizes must agree first, since the comparison covers only the length of the given name:
    // "640" would otherwise match "640x400".
    if (mode.name.size() == name.size() &&
        strncasecmp(mode.name.data(), name.data(), name.size()) == 0) {
      return &mode;
    }
  }
  return nullptr;
}

const DisplayMode* FindDisplayMode(uint16_t number) {
  for (const DisplayMode& mode : displayModes) {
    if (mode.number == number) return &mode;
  }
  return nullptr;
}

std::string DisplayModeNames() {
  std::string names;
  for (const DisplayMode& mode : displayModes) {
    if (!names.empty()) names += ", ";
    names += mode.name;
  }
  return names;
}

std::string ModeName(uint16_t videoMode) {
  const DisplayMode* mode = FindDisplayMode(videoMode);
  return mode != nullptr ? std::string(mode->displayName) : "";
}
