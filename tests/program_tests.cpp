/*
 * Runs the whole program in-process through TestMachine and checks its exit status, text-screen
 * rows, reported video mode switches and parsed settings. The fixture writes two pictures to a
 * temporary directory before each test; a test then builds a machine from command-line words,
 * queues keys where a wait is expected, and calls RunToEnd before reading any result. An empty
 * list of modes shows that a run ended without switching the display.
 */
#include "run/program.h"

#include <gtest/gtest.h>

#include "support/pcx_fixtures.h"
#include "support/test_machine.h"

namespace {

class ProgramRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the default width of 100 and a border this needs 3 * 100 + 300 = 600 by 2 * 100 + 200 =
    // 400 pixels, so it fits 640x480.
    dir.Write("RABBIT.PCX", EncodePcx(MakePicture(300, 200, [](auto x, auto) { return x % 200; })));
    // At 1000 pixels the picture alone is wider than the default 640x480 mode, whatever the
    // border.
    dir.Write("HUGE.PCX", EncodePcx(MakePicture(1000, 10, [](auto, auto) { return 1; })));
  }
  std::unique_ptr<TestMachine> Machine(std::vector<std::string> arguments, bool vesa = true) {
    return std::make_unique<TestMachine>(std::move(arguments), vesa);
  }
  // Outlives the machines, which are locals of the test bodies, so the files exist for the whole
  // run.
  ScopedTempDir dir;
};

TEST_F(ProgramRun, NoArgumentsShowBannerAndHelp) {
  auto m = Machine({});
  EXPECT_EQ(m->RunToEnd(), 0);
  EXPECT_NE(m->Row(2).find("KALDRIX 1.0b"), std::string::npos);
  EXPECT_NE(m->Row(7).find("KALDRIX  file [T:file]"), std::string::npos);
  EXPECT_EQ(m->run.console.CursorRow(), 23);
  EXPECT_TRUE(m->frontend.breakIgnored);
  EXPECT_EQ(m->frontend.waits, 0);
}

// What users of other programs type first: the help screen, or the version, and exit 0.
TEST_F(ProgramRun, HelpAndVersionAsTheOnlyArgument) {
  for (std::string help : {"--help", "-h", "-?", "/?"}) {
    auto m = Machine({help});
    EXPECT_EQ(m->RunToEnd(), 0) << help;
    EXPECT_NE(m->Row(7).find("KALDRIX  file [T:file]"), std::string::npos) << help;
  }
  auto version = Machine({"--version"});
  EXPECT_EQ(version->RunToEnd(), 0);
  EXPECT_EQ(version->Row(1), "KALDRIX 1.0b");
  EXPECT_EQ(version->Row(2), "");
  // Beside other words they are names like any other.
  auto named = Machine({"--help", "W:5"});
  EXPECT_EQ(named->RunToEnd(), 1);
  EXPECT_EQ(named->Row(6), "Unable to open drawing '--HELP.PCX'...");
}

TEST_F(ProgramRun, UnreadableDrawingEndsWithOne) {
  auto m = Machine({"nothing"});
  EXPECT_EQ(m->RunToEnd(), 1);
  EXPECT_EQ(m->Row(6), "Unable to open drawing 'NOTHING.PCX'...");
  EXPECT_EQ(m->Row(7), "No such file or directory.");
  EXPECT_TRUE(m->frontend.modes.empty());
}

TEST_F(ProgramRun, VesaModesNeedTheVesaBios) {
  for (std::string mode : {"640x400", "640x480", "800x600", "1024x768", "1280x1024"}) {
    auto m = Machine({"rabbit", "M:" + mode}, false);
    EXPECT_EQ(m->RunToEnd(), 1) << mode;
    EXPECT_EQ(m->Row(6), "No vesa driver installed!") << mode;
    EXPECT_TRUE(m->frontend.modes.empty()) << mode;
  }
  auto m = Machine({"rabbit"}, false);
  EXPECT_EQ(m->RunToEnd(), 1) << "the default mode is a VESA mode";
}

TEST_F(ProgramRun, Mode13hRunsWithoutVesa) {
  // W:5 and N are needed to fit: 5 + 300 = 305 columns and 200 rows, where the default width of
  // 100 would take 400 columns.
  auto m = Machine({"rabbit", "M:320x200", "W:5", "N"}, false);
  m->frontend.keys = {'x'};
  EXPECT_EQ(m->RunToEnd(), 0);
  ASSERT_FALSE(m->frontend.modes.empty());
  EXPECT_EQ(m->frontend.modes.front(), 0x13);
  EXPECT_EQ(m->frontend.modes.back(), Video::textMode);
}

TEST_F(ProgramRun, TooBigPictureEndsWithOne) {
  auto m = Machine({"huge"});
  EXPECT_EQ(m->RunToEnd(), 1);
  EXPECT_EQ(m->Row(7), "a higher resolution, a smaller border, or no border at all.");
  EXPECT_TRUE(m->frontend.modes.empty());
}

TEST_F(ProgramRun, EscAtPromptOrInformationEndsWithZeroBeforeTheDisplay) {
  for (std::vector<std::string> arguments :
       {std::vector<std::string>{"rabbit", "Q"}, std::vector<std::string>{"rabbit", "E"}}) {
    auto m = Machine(arguments);
    m->frontend.keys = {27};
    EXPECT_EQ(m->RunToEnd(), 0);
    EXPECT_TRUE(m->frontend.modes.empty());
    // The single Esc was enough: the run asked for no second key.
    EXPECT_FALSE(m->frontend.ranDry);
  }
}

TEST_F(ProgramRun, DefaultPatternWidth) {
  dir.Write("TEX.PCX", EncodePcx(MakePicture(64, 32, [](auto, auto) { return 2; })));
  // Without W the width is the texture's, or 100 if there is no texture; a W of 0 or one that is
  // no number counts as not given.
  const std::pair<std::vector<std::string>, uint16_t> cases[] = {
      {{"rabbit", "E"}, 100},
      {{"rabbit", "E", "T:tex"}, 64},
      {{"rabbit", "E", "T:tex", "W:0"}, 64},
      {{"rabbit", "E", "T:tex", "W:x"}, 64},
      {{"rabbit", "E", "T:tex", "W:30"}, 30}};
  for (const auto& [arguments, width] : cases) {
    auto m = Machine(arguments);
    m->frontend.keys = {13, 27};
    m->RunToEnd();
    // Settings are read after the run has ended, so its exit status does not matter here.
    EXPECT_EQ(m->run.settings.borderWidth, width) << arguments.back();
  }
}

}  // namespace
