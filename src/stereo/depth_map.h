#pragma once

#include <array>
#include <cstdint>
#include <string>

struct Run;
struct RunSettings;

// The separation in pixels of each depth colour.
using SeparationTable = std::array<int16_t, 256>;

SeparationTable BuildSeparationTable(uint16_t borderWidth, const RunSettings& settings);
// Draws the stereogram of the depth map into the picture area while it decodes the file.
void RenderDepthMap(Run& run, uint16_t borderWidth, const std::string& drawingFile);
