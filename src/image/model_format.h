#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Whether a file of that name is a model the import reads, by its extension (in any case): STL,
// OBJ, PLY, OFF, glTF and GLB, 3DS, COLLADA (.dae) and FBX.
bool IsModelName(std::string_view name);

// Whether a file of that name and first bytes is such a model: its extension, and the signature
// of the formats that have one (GLB "glTF", PLY "ply", 3DS its main chunk).
bool IsModelFile(std::string_view name, const uint8_t* bytes, size_t size);

// The most bytes IsModelFile looks at.
inline constexpr size_t modelSignatureBytes = 4;
