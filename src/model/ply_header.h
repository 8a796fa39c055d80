#pragma once

#include <cstdint>
#include <span>
#include <string>

// Why a PLY file's header is not one that a PLY writer could have written, or empty when it is.
// Assimp's PLY reader can loop for minutes on a malformed header (a word where a count belongs,
// bytes that are no text), so a header is held to the format's grammar before Assimp sees it:
// "ply", a format line, elements with their counts and the properties of each, up to
// "end_header", all in printable ASCII; other lines are taken as comments, as readers take them.
std::string PlyHeaderFault(std::span<const uint8_t> bytes);
