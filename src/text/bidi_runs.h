#pragma once

#include <cstdint>
#include <vector>

// A character of a line: its code point and the offset of its first byte.
struct LineCharacter {
  uint32_t offset = 0;
  uint32_t codePoint = 0;
};

// A stretch of a line written in one direction, in bytes of the line.
struct DirectionRun {
  uint32_t start = 0;
  uint32_t length = 0;
  bool rightToLeft = false;
};

// The line's runs of one direction in visual order from the left, by the Unicode bidirectional
// algorithm (FriBidi), the line's own direction being its first strong letter's: so that the
// digits and the Latin words of a Hebrew or Arabic line stay left to right, which HarfBuzz alone,
// shaping one direction a buffer, would turn round. `lineBytes` is the line's length.
std::vector<DirectionRun> VisualRuns(const std::vector<LineCharacter>& characters,
                                     uint32_t lineBytes);
