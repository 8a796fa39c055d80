#include "run/layout.h"

#include <gtest/gtest.h>

#include "support/test_machine.h"

namespace {

struct LayoutCase {
  uint16_t screenWidth, screenHeight;
  uint16_t drawingWidth, drawingHeight;
  uint16_t borderWidth;
  bool withBorder;
  // Expected:
  uint16_t narrowedWidth;
  uint32_t imageWidth, imageHeight;
  uint16_t originX, originY;
  bool fits;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.drawingWidth << 'x' << c.drawingHeight << " W" << c.borderWidth << " on "
      << c.screenWidth << 'x' << c.screenHeight << (c.withBorder ? "" : " N");
}

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, NarrowsCentresAndChecks) {
  const LayoutCase& c = GetParam();
  TestMachine m;
  m.run.screen.width = c.screenWidth;
  m.run.screen.height = c.screenHeight;
  RunSettings& settings = m.run.settings;
  settings.drawingWidth = c.drawingWidth;
  settings.drawingHeight = c.drawingHeight;
  settings.borderWidth = c.borderWidth;
  settings.withBorder = c.withBorder;

  ComputeLayout(m.run);
  EXPECT_EQ(settings.borderWidth, c.narrowedWidth);
  EXPECT_EQ(m.run.layout.imageWidth, c.imageWidth);
  EXPECT_EQ(m.run.layout.imageHeight, c.imageHeight);
  if (c.fits) {
    EXPECT_EQ(m.run.layout.originX, c.originX);
    EXPECT_EQ(m.run.layout.originY, c.originY);
    EXPECT_NO_THROW(CheckImageFits(m.run));
    EXPECT_EQ(m.Row(1), "") << "nothing shown for a picture that fits";
  } else {
    try {
      CheckImageFits(m.run);
      FAIL() << "the picture must be refused";
    } catch (const RunEnded& ended) {
      EXPECT_EQ(ended.exitCode, 1);
    }
    EXPECT_EQ(m.Row(6), "The picture is too big for this resolution: use a smaller picture,");
    EXPECT_EQ(m.Row(7), "a higher resolution, a smaller border, or no border at all.");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        // No narrowing.
        LayoutCase{640, 480, 300, 200, 100, true, 100, 600, 400, 20, 40, true},
        // The width step narrows to 80; the height step keeps it.
        LayoutCase{640, 480, 400, 300, 100, true, 80, 640, 460, 0, 10, true},
        LayoutCase{640, 480, 400, 300, 100, false, 100, 500, 300, 70, 90, true},
        // Width step 80, then height step 40.
        LayoutCase{640, 480, 400, 400, 100, true, 40, 520, 480, 60, 0, true},
        // As wide as the screen: no room for a strip.
        LayoutCase{640, 480, 640, 100, 100, true, 0, 640, 100, 0, 190, false},
        LayoutCase{640, 480, 640, 100, 100, false, 0, 640, 100, 0, 190, false},
        // Wider or taller than the screen, also without the border: W stays.
        LayoutCase{640, 480, 641, 100, 100, true, 100, 941, 300, 0, 0, false},
        LayoutCase{640, 480, 100, 481, 10, false, 10, 110, 481, 0, 0, false},
        LayoutCase{640, 480, 100, 481, 10, true, 10, 130, 501, 0, 0, false},
        // An odd spare width: the extra column goes to the right.
        LayoutCase{640, 480, 499, 200, 50, true, 47, 640, 294, 0, 93, true},
        LayoutCase{640, 480, 499, 200, 100, false, 100, 599, 200, 20, 140, true},
        // W:-1 is narrowed like any other value; too big a drawing keeps it.
        LayoutCase{640, 480, 300, 200, 65535, true, 113, 639, 426, 0, 27, true},
        LayoutCase{640, 480, 300, 200, 65535, false, 340, 640, 200, 0, 140, true},
        LayoutCase{320, 200, 400, 100, 65535, true, 50, 550, 200, 0, 0, false},
        // W = 0 (a texture of width 0 and no W) is refused even where it would fit.
        LayoutCase{640, 480, 100, 100, 0, true, 0, 100, 100, 270, 190, false},
        // The largest drawing with a 1-pixel pattern.
        LayoutCase{1280, 1024, 1277, 1022, 1, true, 1, 1280, 1024, 0, 0, true},
        LayoutCase{1280, 1024, 65535, 65535, 65535, true, 65535, 262140, 196605, 0, 0, false}));

TEST(ReserveMarkRows, MovesUpOnlyWithTenFreeRows) {
  const struct {
    uint16_t originY;
    uint16_t movedY;
    uint32_t height;
  } cases[] = {{40, 30, 410}, {10, 0, 410}, {9, 9, 400}, {0, 0, 400}};
  for (const auto& c : cases) {
    TestMachine m;
    m.run.layout = ImageLayout{600, 400, 20, c.originY};
    ReserveMarkRows(m.run);
    EXPECT_EQ(m.run.layout.originY, c.movedY) << c.originY;
    EXPECT_EQ(m.run.layout.imageHeight, c.height) << c.originY;
    EXPECT_EQ(m.run.layout.originX, 20);
    EXPECT_EQ(m.run.layout.imageWidth, 600u);
  }
}

}  // namespace
