#include "text/bidi_runs.h"

#include <fribidi.h>

#include <algorithm>

#include "image/image_error.h"

namespace {

// A run with its embedding level: odd levels are right to left.
struct LevelRun {
  DirectionRun run;
  FriBidiLevel level = 0;
};

// The characters' embedding levels (rules P2 to I2 of the algorithm, and L1's reset of the
// spaces at the line's end).
std::vector<FriBidiLevel> EmbeddingLevels(const std::vector<LineCharacter>& characters) {
  std::vector<FriBidiChar> text;
  for (const LineCharacter& character : characters) text.push_back(character.codePoint);
  auto length = static_cast<FriBidiStrIndex>(text.size());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> levels(text.size());
  fribidi_get_bidi_types(text.data(), length, types.data());
  fribidi_get_bracket_types(text.data(), length, types.data(), brackets.data());
  FriBidiParType direction = FRIBIDI_PAR_ON;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                          levels.data()) == 0) {
    throw ImageError{"the directions of the text cannot be found"};
  }
  return levels;
}

}  // namespace

std::vector<DirectionRun> VisualRuns(const std::vector<LineCharacter>& characters,
                                     uint32_t lineBytes) {
  if (characters.empty()) return {};
  std::vector<FriBidiLevel> levels = EmbeddingLevels(characters);
  std::vector<LevelRun> runs;
  for (size_t i = 0; i < characters.size(); ++i) {
    uint32_t end = i + 1 < characters.size() ? characters[i + 1].offset : lineBytes;
    if (!runs.empty() && runs.back().level == levels[i]) {
      runs.back().run.length = end - runs.back().run.start;
    } else {
      uint32_t start = characters[i].offset;
      runs.push_back({{start, end - start, (levels[i] & 1) != 0}, levels[i]});
    }
  }
  // Rule L2: from the highest level down to the lowest odd one, every stretch of runs at that
  // level or higher is turned round.
  FriBidiLevel highest = 0, lowestOdd = 255;
  for (const LevelRun& run : runs) {
    highest = std::max(highest, run.level);
    if (run.level & 1) lowestOdd = std::min(lowestOdd, run.level);
  }
  for (int level = highest; level >= lowestOdd; --level) {
    for (auto first = runs.begin(); first != runs.end();) {
      if (first->level < level) {
        ++first;
        continue;
      }
      auto last =
          std::find_if(first, runs.end(), [&](const LevelRun& run) { return run.level < level; });
      std::reverse(first, last);
      first = last;
    }
  }
  std::vector<DirectionRun> visual;
  for (const LevelRun& run : runs) visual.push_back(run.run);
  return visual;
}
