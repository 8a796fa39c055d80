#pragma once

#include <cstdint>
#include <span>
#include <string>

// Why a PLY file is not one that a PLY writer could have written, or empty when it is. Assimp's
// PLY reader loops for minutes on a malformed header (a word where a count belongs, bytes that
// are no text) and crashes on a body that ends early or names vertices that are not there, so a
// file is held to the format before Assimp sees it: "ply", a format line, elements with their
// counts and the properties of each, up to "end_header", all in printable ASCII (other lines are
// taken as comments, as readers take them); then a body that holds every element's items, as
// numbers in the ASCII format or as the bytes of their types in the binary ones, whose faces have
// three corners or more, each a vertex that exists.
std::string PlyFault(std::span<const uint8_t> bytes);
