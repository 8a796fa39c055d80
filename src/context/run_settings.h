#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Every setting of a run, filled from the command line.
struct RunSettings {
  std::string drawingFile;  // depth-map PCX file
  std::string textureFile;  // empty: noise
  std::string outputFile;   // empty: ask for P after drawing
  uint16_t videoMode = 0x101;
  uint16_t borderWidth = 0;   // 0: not given
  uint16_t zeroColor = 1000;  // 1000: not given
  uint16_t zeroOffset = 0;    // zeroColor / zFactor, the depth of the border plane
  uint16_t zFactor = 16;
  uint16_t drawingWidth = 0;
  uint16_t drawingHeight = 0;
  uint16_t textureWidth = 0;
  uint16_t textureHeight = 0;
  bool blackWhiteNoise = false;
  bool extraInfo = false;
  bool referencePoints = false;
  bool invertedZ = false;
  bool withBorder = true;
  std::optional<uint32_t> seed;  // of the noise; none: from the clock
};
