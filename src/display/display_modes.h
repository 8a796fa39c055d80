#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A 256-colour graphics mode of the program: the modes option M offers, the display switches to,
// the layout lays out on and the import fits pictures to. The emulated adapter has its own table,
// of what the hardware can do.
struct DisplayMode {
  uint16_t number;  // of the video BIOS below 100h, of VBE from 100h
  uint16_t width;
  uint16_t height;
  std::string_view name;         // as option M takes it (in either case): "640x480"
  std::string_view displayName;  // as the information screen shows it; empty for 640x400
};

// The mode a run has when option M names none, or a mode that does not exist: 640x480.
inline constexpr uint16_t defaultVideoMode = 0x101;

// The mode of that name, compared without regard to case; null for a name of no mode.
const DisplayMode* FindDisplayMode(std::string_view name);
// The mode of that number; null for a number of no mode.
const DisplayMode* FindDisplayMode(uint16_t number);
// The names of all modes, separated by ", ", for messages.
std::string DisplayModeNames();
// The display text of a mode: "640x480x256" and so on; empty for modes without one.
std::string ModeName(uint16_t videoMode);
