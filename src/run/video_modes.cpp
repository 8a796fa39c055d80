/*
 * Searches one fixed table in both directions: from an M option's text to a mode number, and from
 * a number to its display text. Neither function keeps state between calls.
 */
#include "run/video_modes.h"

#include <algorithm>
#include <iterator>

namespace {

struct ModeEntry {
  std::string_view value;  // the value of option M, upper case
  uint16_t videoMode;
  std::string_view name;  // what ModeName shows; empty for a mode without a name
};

constexpr ModeEntry modeEntries[] = {
    {"320X200", 0x13, "320x200x256"},    {"640X400", 0x100, ""},
    {"640X480", 0x101, "640x480x256"},   {"800X600", 0x103, "800x600x256"},
    {"1024X768", 0x105, "1024x768x256"}, {"1280X1024", 0x107, "1280x1024x256"}};

}  // namespace

// The comparison is exact: "640X480" gives 0x101, but "640x480" gives nothing, so the caller must
// upper-case the value first.
std::optional<uint16_t> FindVideoMode(std::string_view value) {
  const ModeEntry* entry = std::find_if(std::begin(modeEntries), std::end(modeEntries),
                                        [&](const ModeEntry& e) { return e.value == value; });
  if (entry == std::end(modeEntries)) return std::nullopt;
  return entry->videoMode;
}

std::string ModeName(uint16_t videoMode) {
  for (const ModeEntry& entry : modeEntries) {
    if (entry.videoMode == videoMode) return std::string(entry.name);
  }
  return "";
}
