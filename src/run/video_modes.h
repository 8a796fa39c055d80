#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The mode a run has when option M names none, or a mode that does not exist: 640x480.
inline constexpr uint16_t defaultVideoMode = 0x101;

// The video mode of an M option's value in upper case ("640X480"); nothing for a value that names
// no mode.
std::optional<uint16_t> FindVideoMode(std::string_view value);
// The display text of a mode: "640x480x256" and so on; empty for modes without one.
std::string ModeName(uint16_t videoMode);
