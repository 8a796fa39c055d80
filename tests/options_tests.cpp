#include "run/options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const char* const seedMessage = "Error parsing parameter for seed, using a seed from the clock...";

TEST(ReadOptions, TakesTheSeedAnywhereAndLeavesTheOtherWordsAsTheyWere) {
  struct Case {
    std::vector<std::string> words;
    uint16_t request;
    std::string drawing;
    uint16_t borderWidth;  // W, which stands in some of the lines
    std::optional<uint32_t> seed;
    std::vector<std::string> lines;  // the bad-option lines, in order
  };
  const Case cases[] = {
      {{"rabbit", "W:40"}, 0, "RABBIT.PCX", 40, std::nullopt, {}},
      {{"--seed", "7", "rabbit", "W:40"}, 0, "RABBIT.PCX", 40, 7, {}},
      {{"rabbit", "W:40", "--seed", "7"}, 0, "RABBIT.PCX", 40, 7, {}},
      {{"rabbit", "--seed", "7", "W:40"}, 0, "RABBIT.PCX", 40, 7, {}},
      {{"rabbit", "--seed=4294967295"}, 0, "RABBIT.PCX", 0, 4294967295u, {}},
      {{"rabbit", "--seed", "1", "--seed", "2"}, 0, "RABBIT.PCX", 0, 2, {}},  // the last one counts
      {{"rabbit", "--seed", "0"}, 0, "RABBIT.PCX", 0, 0, {}},
      {{"rabbit", "--seed", "4294967296"}, 0, "RABBIT.PCX", 0, std::nullopt, {seedMessage}},
      {{"rabbit", "--seed", "-1"}, 0, "RABBIT.PCX", 0, std::nullopt, {seedMessage}},
      {{"rabbit", "--seed", "$10"}, 0, "RABBIT.PCX", 0, std::nullopt, {seedMessage}},
      {{"rabbit", "--seed", "7x"}, 0, "RABBIT.PCX", 0, std::nullopt, {seedMessage}},
      {{"rabbit", "--seed="}, 0, "RABBIT.PCX", 0, std::nullopt, {seedMessage}},
      {{"rabbit", "--seed"}, 0, "RABBIT.PCX", 0, std::nullopt, {seedMessage}},
      // A word that only begins like the seed is an option like any other.
      {{"rabbit", "--seeds"},
       0,
       "RABBIT.PCX",
       0,
       std::nullopt,
       {"Error parsing parameter '--seeds', parameter ignored..."}},
      // The help and the version as the only other word, as without a seed.
      {{"--seed", "7"}, commandLineHelp, "", 0, std::nullopt, {}},
      {{"--seed", "7", "--help"}, commandLineHelp, "", 0, std::nullopt, {}},
      {{"--version", "--seed", "7"}, commandLineVersion, "", 0, std::nullopt, {}},
      {{}, commandLineHelp, "", 0, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& word : c.words) trace += word + " ";
    SCOPED_TRACE(trace);
    Options options = ReadOptions(c.words);
    EXPECT_EQ(options.request, c.request);
    if (c.request != 0) continue;
    EXPECT_EQ(options.settings.drawingFile, c.drawing);
    EXPECT_EQ(options.settings.seed, c.seed);
    EXPECT_EQ(options.settings.borderWidth, c.borderWidth);
    std::vector<std::string> lines;
    for (const OptionNote& note : options.notes) {
      if (note.kind == OptionNote::Kind::BadOption) lines.push_back(note.text);
    }
    EXPECT_EQ(lines, c.lines);
  }
}

// The settings step probes the textures in the order the words name them, between the other
// messages, so the words leave a note for each.
TEST(ReadOptions, NotesFollowTheOrderOfTheWords) {
  Options options = ReadOptions({"rabbit", "F:0", "t:grass", "D:x", "T:stone", "Q"});
  using Kind = OptionNote::Kind;
  ASSERT_EQ(options.notes.size(), 5u);
  EXPECT_EQ(options.notes[0].kind, Kind::BadOption);
  EXPECT_EQ(options.notes[1].kind, Kind::Texture);
  EXPECT_EQ(options.notes[1].text, "GRASS.PCX");
  EXPECT_EQ(options.notes[2].kind, Kind::BadOption);
  EXPECT_EQ(options.notes[3].text, "STONE.PCX");
  EXPECT_EQ(options.notes[4].text, "Error parsing parameter 'Q', parameter ignored...");
  EXPECT_EQ(options.settings.textureFile, "STONE.PCX");
}

}  // namespace
