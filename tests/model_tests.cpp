/*
 * Checks how 3D models become grey depth maps, from single triangles up to whole files. Meshes
 * built in memory are written out in a model format and drawn by ModelDepthPicture, and the grey
 * samples are compared with exact formulas or with a second drawing of the same shape. Other tests
 * feed in damaged, oversized or misplaced input and compare the ImageError message or the PLY
 * fault that comes back. The last ones cover the depth verb's options and how a model is told from
 * a picture. Tests that need the installed Assimp models skip themselves when the folder is
 * absent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "convert/command_line.h"
#include "image/fit.h"
#include "image/image_error.h"
#include "image/model_format.h"
#include "model/depth_buffer.h"
#include "model/model_depth.h"
#include "model/ply_check.h"
#include "support/model_files.h"
#include "support/test_machine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// --- The rasteriser ----------------------------------------------------------------------------

std::vector<int> Coverage(const std::vector<std::array<ScreenPoint, 3>>& triangles,
                          PictureSize size) {
  // Holds how many triangles took each pixel, row by row: 0 inside the mesh is a crack and 2 an
  // overlap. The cast makes the product a size_t before it is used as the length.
  std::vector<int> count(size_t(size.width) * size.height, 0);
  for (const auto& t : triangles) {
    RasteriseTriangle(t[0], t[1], t[2], size,
                      [&](uint32_t x, uint32_t y, double) { ++count[y * size.width + x]; });
  }
  return count;
}

// A rectangle cut into triangles at points off and on the pixel centres, each cell's diagonal
// and winding chosen at random: every centre inside is taken exactly once, none outside.
TEST(RasteriseTriangle, TilesAMeshWithoutCracksOrOverlaps) {
  // The fixed seed starts the engine at the same point in every run, so a failing round can be
  // repeated.
  std::mt19937 random(22);
  // Scaled by 3 below, this moves a point by at most 1.35 pixels. Cells are about 3.96 by 3.65
  // pixels, so neighbours moved towards each other by 2.7 still keep their order.
  std::uniform_real_distribution<double> jitter(-0.45, 0.45);
  constexpr int columns = 12, rows = 10;
  // None of these bounds falls on a pixel centre (k + 0.5), so the expected inside and outside do
  // not depend on the rule for centres lying on an edge.
  const double left = 0.3, top = 1.7, right = 47.8, bottom = 38.2;
  PictureSize size{50, 40};
  for (int round = 0; round < 20; ++round) {
    std::vector<ScreenPoint> grid;
    for (int j = 0; j <= rows; ++j) {
      for (int i = 0; i <= columns; ++i) {
        double x = left + (right - left) * i / columns;
        double y = top + (bottom - top) * j / rows;
        // Only interior points move. The outer ones stay on the rectangle, or the expected
        // coverage below would no longer be that of a plain rectangle.
        bool inside = i > 0 && i < columns && j > 0 && j < rows;
        // Picks about a third of the interior points, a different third in the next round, since
        // round shifts the remainder.
        if (inside && (i + j + round) % 3 == 0) {
          // On a pixel centre, so that edges pass through centres.
          x = std::floor(x) + 0.5;
          y = std::floor(y) + 0.5;
        } else if (inside) {
          x += jitter(random) * 3;
          y += jitter(random) * 3;
        }
        grid.push_back({x, y, 0});
      }
    }
    std::vector<std::array<ScreenPoint, 3>> triangles;
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < columns; ++i) {
        // The cell's corners: a top left, b top right, c bottom left, d bottom right.
        const ScreenPoint& a = grid[j * (columns + 1) + i];
        const ScreenPoint& b = grid[j * (columns + 1) + i + 1];
        const ScreenPoint& c = grid[(j + 1) * (columns + 1) + i];
        const ScreenPoint& d = grid[(j + 1) * (columns + 1) + i + 1];
        // Chooses the diagonal: b-c when false, a-d when true. Both triangles of the cell must use
        // the same value, or they would overlap and leave a gap.
        bool flip = random() & 1;
        if (random() & 1) {
          triangles.push_back({a, b, flip ? d : c});
          triangles.push_back({flip ? a : b, d, c});
        } else {
          // The same two triangles with the opposite winding, which must not change the coverage.
          triangles.push_back({b, a, flip ? d : c});
          triangles.push_back({d, flip ? a : b, c});
        }
      }
    }
    std::vector<int> count = Coverage(triangles, size);
    for (uint32_t y = 0; y < size.height; ++y) {
      for (uint32_t x = 0; x < size.width; ++x) {
        bool inside = x + 0.5 > left && x + 0.5 < right && y + 0.5 > top && y + 0.5 < bottom;
        ASSERT_EQ(count[y * size.width + x], inside ? 1 : 0)
            << "pixel " << x << "," << y << " in round " << round;
      }
    }
  }
}

// Edges through the centres themselves: the top and left edges take them, the bottom and right
// ones leave them, in either winding.
TEST(RasteriseTriangle, TakesCentresOnTopAndLeftEdgesOnly) {
  PictureSize size{8, 8};
  // The corners sit on the centres of pixels 0 and 4, so five centres per row lie in or on the
  // square and four are expected. The shared diagonal runs through the centres of (1,3), (2,2) and
  // (3,1), each of which must be taken by just one of the triangles.
  ScreenPoint a{0.5, 0.5, 0}, b{4.5, 0.5, 0}, c{0.5, 4.5, 0}, d{4.5, 4.5, 0};
  for (bool reversed : {false, true}) {
    std::vector<std::array<ScreenPoint, 3>> square =
        reversed ? std::vector<std::array<ScreenPoint, 3>>{{a, c, b}, {b, c, d}}
                 : std::vector<std::array<ScreenPoint, 3>>{{a, b, c}, {b, d, c}};
    std::vector<int> count = Coverage(square, size);
    for (uint32_t y = 0; y < size.height; ++y) {
      for (uint32_t x = 0; x < size.width; ++x) {
        EXPECT_EQ(count[y * size.width + x], x < 4 && y < 4 ? 1 : 0) << x << "," << y;
      }
    }
  }
}

// The depth of each centre is that of the triangle's plane there, corners off the picture too.
TEST(DepthBuffer, InterpolatesThePlaneAndKeepsTheNearest) {
  // An affine function of x and y, so its value at a centre is what exact interpolation between
  // the three corners has to give.
  auto plane = [](double x, double y) { return 0.25 * x - 0.5 * y + 3; };
  ScreenPoint a{-20.3, -7.1, plane(-20.3, -7.1)}, b{61.7, 10.2, plane(61.7, 10.2)},
      c{5.55, 70.9, plane(5.55, 70.9)};
  DepthBuffer buffer({40, 30});
  buffer.Draw(a, b, c);
  // Behind the first everywhere: changes nothing.
  buffer.Draw({-100, -100, -1000}, {100, -100, -1000}, {0, 200, -1000});
  int covered = 0, behind = 0;
  for (uint32_t y = 0; y < 30; ++y) {
    for (uint32_t x = 0; x < 40; ++x) {
      // The far triangle covers the whole 40 x 30 picture: at y = 30 it still spans about -57 to
      // 57. No pixel may therefore keep the empty value.
      ASSERT_NE(buffer.At(x, y), DepthBuffer::empty);
      // The far triangle has one constant depth, so -1000 marks a pixel that the first triangle
      // left uncovered. Larger depths are nearer, which is why -1000 loses wherever both are
      // drawn.
      if (buffer.At(x, y) == -1000) {
        ++behind;
        continue;
      }
      ++covered;
      // The corners are snapped to 1/256 pixel: the plane moves by less than that times a slope.
      EXPECT_NEAR(buffer.At(x, y), plane(x + 0.5, y + 0.5), 0.01) << x << "," << y;
    }
  }
  // Guards against a check that passes without testing much: over half of the 1200 pixels must
  // show the first triangle, and some must show the one behind.
  EXPECT_GT(covered, 600);
  EXPECT_GT(behind, 0);
}

// --- Analytic shapes ---------------------------------------------------------------------------

// Where a ray along -z through (x, y) of the view is inside the shape: the interval of z.
using Interval = std::optional<std::pair<double, double>>;
using ExactShape = std::function<Interval(double x, double y)>;

// Intersects two intervals. An absent one means that the ray misses that part of the shape, so the
// result is absent too; intervals that touch in one point still meet.
Interval Meet(Interval a, Interval b) {
  if (!a || !b) return std::nullopt;
  double low = std::max(a->first, b->first), high = std::min(a->second, b->second);
  if (low > high) return std::nullopt;
  return std::pair{low, high};
}

// The t where |p + q t| <= h.
Interval Slab(double p, double q, double h) {
  // With q = 0 the ray runs parallel to the slab and is inside it everywhere or nowhere; 1e9
  // stands for an unbounded end.
  if (q == 0) return std::abs(p) <= h ? Interval{{-1e9, 1e9}} : std::nullopt;
  // A negative q swaps the ends, hence the min and max: p = 1, q = -2, h = 3 gives t0 = 2 and t1 =
  // -1, which is the interval from -1 to 2.
  double t0 = (-h - p) / q, t1 = (h - p) / q;
  return std::pair{std::min(t0, t1), std::max(t0, t1)};
}

// One shape in three forms that must agree: the mesh and view that are drawn, the same mesh
// already turned, and the formula for the turned shape. Changing the angle in one of them means
// changing it in the others.
struct ShapeCase {
  std::string name;
  Mesh mesh;
  ModelView view;
  Mesh viewed;  // the mesh as the view turns it, for the fit
  DepthRange range;
  ExactShape exact;
};

constexpr double sphereRadius = 1.5;

std::vector<ShapeCase> ShapeCases() {
  std::vector<ShapeCase> cases;
  // The fine mesh keeps the flat facets close to the true sphere, which the picture is compared
  // with to within one grey level.
  Mesh sphere = UvSphere(sphereRadius, 256, 128);
  // The range ends at 0.0, the sphere's middle, because the half facing away is hidden and the
  // silhouette lies at that depth.
  cases.push_back({"sphere", sphere, {}, sphere, {1.0, 0.0}, [](double x, double y) -> Interval {
                     double inside = sphereRadius * sphereRadius - x * x - y * y;
                     if (inside < 0) return std::nullopt;
                     return std::pair{-std::sqrt(inside), std::sqrt(inside)};
                   }});
  // A box turned by 30 degrees, by the view.
  const double hx = 2, hy = 1, hz = 0.75, turn = 30 * std::numbers::pi / 180;
  ModelView turned;
  turned.yaw = 30;
  cases.push_back({"box",
                   Box(hx, hy, hz),
                   turned,
                   TurnedAboutY(Box(hx, hy, hz), 30),
                   {1.0, -1.0},
                   [=](double x, double y) -> Interval {
                     // A view point (x, y, t) is the model point (c x - s t, y, s x + c t). Each
                     // coordinate gives one slab in t, and the ray is inside the box where the
                     // three overlap; y does not depend on t, hence q = 0.
                     double c = std::cos(turn), s = std::sin(turn);
                     // The model's point of the view's (x, y, t): turned back by -30 degrees.
                     return Meet(Meet(Slab(c * x, -s, hx), Slab(s * x, c, hz)), Slab(y, 0, hy));
                   }});
  // A cylinder, its axis along y, pitched by 20 degrees so that its top shows.
  const double r = 1, h = 1.2, pitch = 20 * std::numbers::pi / 180;
  ModelView pitched;
  pitched.pitch = 20;
  Mesh cylinder = Cylinder(r, h, 256);
  Mesh viewedCylinder = cylinder;
  // Turns the vertices about x by the same pitch as the view, so that FitOf measures the bounds of
  // what is drawn and not of the upright cylinder.
  for (auto& v : viewedCylinder.vertices) {
    v = {v[0], std::cos(pitch) * v[1] - std::sin(pitch) * v[2],
         std::sin(pitch) * v[1] + std::cos(pitch) * v[2]};
  }
  cases.push_back({"cylinder",
                   cylinder,
                   pitched,
                   viewedCylinder,
                   {1.0, -1.0},
                   [=](double x, double y) -> Interval {
                     double c = std::cos(pitch), s = std::sin(pitch);
                     // Must come before the square root below, which has no real value for x
                     // outside the radius.
                     if (x * x > r * r) return std::nullopt;
                     // The model's point: (x, c y + s t, -s y + c t).
                     return Meet(Slab(c * y, s, h), Slab(-s * y, c, std::sqrt(r * r - x * x)));
                   }});
  return cases;
}

struct Fit {
  double middleX, middleY, scale, nearDepth, farDepth;
};

// The fit the picture must have: the viewed mesh's bounds centred and as large as they go.
Fit FitOf(const ShapeCase& shape, PictureSize size) {
  // Starts inverted, so the first vertex sets both ends of each axis.
  double low[3] = {1e30, 1e30, 1e30}, high[3] = {-1e30, -1e30, -1e30};
  for (const auto& v : shape.viewed.vertices) {
    for (int k = 0; k < 3; ++k) {
      low[k] = std::min(low[k], v[k]);
      high[k] = std::max(high[k], v[k]);
    }
  }
  // The range is given in half depths from the middle: 1 is the front of the bounds, 0 the middle
  // and -1 the back. Both ends are dereferenced below, so each ShapeCase has to set them.
  double half = (high[2] - low[2]) / 2, middle = (high[2] + low[2]) / 2;
  // The smaller ratio is the one at which both directions fit. The sphere is 3 units wide and
  // high, so 320 x 240 gives min(106.7, 80) = 80 pixels per unit.
  return {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2,
          std::min(size.width / (high[0] - low[0]), size.height / (high[1] - low[1])),
          middle + *shape.range.nearest * half, middle + *shape.range.farthest * half};
}

struct Format {
  std::string extension;
  Bytes (*write)(const Mesh&);
};

// The two STL writers share an extension, so the reader has only the contents to tell binary from
// ASCII.
const Format formats[] = {
    {".stl", BinaryStl}, {".stl", AsciiStl}, {".obj", WavefrontObj}, {".gltf", EmbeddedGltf}};

// Each pixel whose centre is more than a pixel from the exact silhouette is covered when inside
// and empty when outside, and a covered one has the exact depth's grey level within one.
TEST(ModelDepthPicture, DrawsAnalyticShapesExactly) {
  PictureSize size{320, 240};
  for (const ShapeCase& shape : ShapeCases()) {
    Fit fit = FitOf(shape, size);
    for (const Format& format : formats) {
      SCOPED_TRACE(shape.name + format.extension);
      Bytes file = format.write(shape.mesh);
      DecodedPicture picture =
          ModelDepthPicture(file, shape.name + format.extension, shape.view, size, shape.range);
      ASSERT_EQ(picture.size, size);
      ASSERT_EQ(picture.channels, 1u);
      int checked = 0, bad = 0;
      for (uint32_t j = 0; j < size.height; ++j) {
        for (uint32_t i = 0; i < size.width; ++i) {
          // Maps a pixel centre, moved by dx and dy pixels, back to view coordinates. The y term
          // is subtracted because rows count downwards while the view's y points up.
          auto at = [&](double dx, double dy) {
            return shape.exact(fit.middleX + (i + 0.5 + dx - size.width / 2.0) / fit.scale,
                               fit.middleY - (j + 0.5 + dy - size.height / 2.0) / fit.scale);
          };
          // Probes the centre and its eight neighbours one pixel away. Nine hits mean well inside
          // and none well outside; anything between is too close to the silhouette to judge and is
          // left out.
          int hits = 0;
          for (double dx : {-1.0, 0.0, 1.0}) {
            for (double dy : {-1.0, 0.0, 1.0}) hits += at(dx, dy).has_value();
          }
          uint8_t grey = picture.samples[j * size.width + i];
          if (hits == 0) {
            bad += grey != 0;
          } else if (hits == 9) {
            // The upper end of the interval is the surface facing the viewer, since larger z is
            // nearer.
            double depth = at(0, 0)->second;
            // 0 at the far end and 1 at the near one. On the sphere a depth of 0.75 between 0 and
            // 1.5 gives 0.5, so the expected grey is 80 + 0.5 * 175 = 167.5.
            double share = (depth - fit.farDepth) / (fit.nearDepth - fit.farDepth);
            double expected = farthestLevel + share * (nearestLevel - farthestLevel);
            if (std::abs(grey - expected) > 1) {
              // Reports the first four wrong pixels in detail; the later ones only add to the
              // count checked after the loop.
              if (++bad < 5)
                ADD_FAILURE() << i << "," << j << ": " << int(grey) << " for " << expected;
            }
            ++checked;
          }
        }
      }
      EXPECT_EQ(bad, 0);
      // Requires more than a fifth of the picture, 15360 of 76800 pixels, to have been compared,
      // so a shape that is hardly drawn cannot pass.
      EXPECT_GT(checked, int(size.width * size.height / 5));
    }
  }
}

// Without --near and --far the surface seen spans the levels: the nearest pixel is 255, the
// farthest 80, and the background 0 behind them.
TEST(ModelDepthPicture, SpreadsTheSurfaceSeenOverTheLevels) {
  for (const ShapeCase& shape : ShapeCases()) {
    SCOPED_TRACE(shape.name);
    DecodedPicture picture =
        ModelDepthPicture(BinaryStl(shape.mesh), "shape.stl", shape.view, {200, 150});
    // Both start at the wrong extreme, so a picture with nothing but background fails the two
    // checks below.
    uint8_t nearest = 0, farthest = 255;
    size_t background = 0;
    for (uint8_t grey : picture.samples) {
      // Zero can only be background here, as the surface's levels begin at farthestLevel.
      if (grey == 0) {
        ++background;
        continue;
      }
      nearest = std::max(nearest, grey);
      farthest = std::min(farthest, grey);
    }
    EXPECT_EQ(nearest, nearestLevel);
    EXPECT_EQ(farthest, farthestLevel);
    EXPECT_GT(background, 0u);
  }
}

// The sides and the turns are the model's turns: a box seen from the left is the box turned a
// quarter about y, and in perspective the near face of a box is drawn larger than the far one.
TEST(ModelDepthPicture, SeesTheSideAskedFor) {
  // Its three sides differ, so a view from the wrong axis changes the outline.
  Mesh box = Box(2, 1, 0.5);
  PictureSize size{120, 90};
  struct SideCase {
    ModelSide side;
    Mesh turned;
  };
  Mesh fromTop = box;
  // Seen from above, the model's y points at the viewer and its back edge is at the top: (x, y, z)
  // becomes (x, -z, y).
  for (auto& v : fromTop.vertices) v = {v[0], -v[2], v[1]};
  Mesh fromBottom = box;
  for (auto& v : fromBottom.vertices) v = {v[0], v[2], -v[1]};
  const SideCase sides[] = {{ModelSide::Back, TurnedAboutY(box, 180)},
                            {ModelSide::Left, TurnedAboutY(box, 90)},
                            {ModelSide::Right, TurnedAboutY(box, -90)},
                            {ModelSide::Top, fromTop},
                            {ModelSide::Bottom, fromBottom}};
  // An asymmetric shape, so that a wrong side shows: a wedge.
  Mesh wedge;
  wedge.vertices = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
  wedge.triangles = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
  for (const SideCase& side : sides) {
    ModelView view;
    view.side = side.side;
    for (bool isWedge : {false, true}) {
      const Mesh& shape = isWedge ? wedge : box;
      Mesh turned = shape;
      // The table holds turned boxes only, so the wedge gets the same five turns here. A side
      // added to the table needs its turn added here as well.
      if (isWedge) {
        if (side.side == ModelSide::Back) turned = TurnedAboutY(wedge, 180);
        if (side.side == ModelSide::Left) turned = TurnedAboutY(wedge, 90);
        if (side.side == ModelSide::Right) turned = TurnedAboutY(wedge, -90);
        if (side.side == ModelSide::Top) {
          for (auto& v : turned.vertices) v = {v[0], -v[2], v[1]};
        }
        if (side.side == ModelSide::Bottom) {
          for (auto& v : turned.vertices) v = {v[0], v[2], -v[1]};
        }
      } else {
        turned = side.turned;
      }
      // The model seen from a side is compared with the turned mesh seen from the front. Both go
      // through the same writer and fit, so a difference comes from the choice of side.
      DecodedPicture seen = ModelDepthPicture(WavefrontObj(shape), "s.obj", view, size);
      DecodedPicture front = ModelDepthPicture(WavefrontObj(turned), "t.obj", {}, size);
      int differ = 0;
      for (size_t i = 0; i < seen.samples.size(); ++i) {
        // One level of difference is allowed for rounding, as the turns are worked out in
        // different ways.
        differ += std::abs(seen.samples[i] - front.samples[i]) > 1;
      }
      EXPECT_EQ(differ, 0) << "side " << int(side.side);
    }
  }
  // In perspective the near edge of a box turned by 45 degrees is drawn taller than the far
  // ones, where an orthographic view draws them alike.
  for (double fieldOfView : {0.0, 40.0}) {
    ModelView view;
    view.yaw = 45;
    view.fieldOfView = fieldOfView;
    // An odd size gives the picture a true middle column, 50, where the box's nearest upright edge
    // falls after the 45 degree turn.
    PictureSize square{101, 101};
    DecodedPicture picture = ModelDepthPicture(WavefrontObj(Box(1, 1, 1)), "b.obj", view, square);
    // Counts the covered pixels of one column, which is the drawn height of the box there.
    auto height = [&](uint32_t x) {
      int covered = 0;
      for (uint32_t y = 0; y < square.height; ++y) covered += picture.samples[y * 101 + x] != 0;
      return covered;
    };
    EXPECT_EQ(picture.samples[50 * 101 + 50], nearestLevel);
    if (fieldOfView == 0) {
      // Column 3 lies close to the left end of the silhouette. Without perspective the box is
      // equally tall there and in the middle, give or take a pixel.
      EXPECT_NEAR(height(50), height(3), 1);
    } else {
      EXPECT_GT(height(50), height(3) + 5);
    }
  }
}

// --- Debian's test models ---------------------------------------------------------------------

const std::filesystem::path testModels = "/usr/share/assimp/models";

// A file that cannot be opened gives empty bytes and no error, so callers first check that the
// model folder exists.
Bytes ReadModel(const std::string& path) {
  std::ifstream file(testModels / path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Background pixels that cannot be reached from the picture's edge through background.
int Holes(const DecodedPicture& picture) {
  PictureSize size = picture.size;
  // Marks the background connected to the picture's edge. The fill below works from a list of
  // pixels still to visit, so its depth is not bound by the call stack.
  std::vector<bool> reached(picture.samples.size(), false);
  std::vector<size_t> pending;
  // The fill starts from the whole border. Corners are added twice, which does no harm because a
  // pixel already reached is skipped.
  for (uint32_t x = 0; x < size.width; ++x) {
    pending.push_back(x);
    pending.push_back(size_t(size.height - 1) * size.width + x);
  }
  for (uint32_t y = 0; y < size.height; ++y) {
    pending.push_back(size_t(y) * size.width);
    pending.push_back(size_t(y) * size.width + size.width - 1);
  }
  while (!pending.empty()) {
    size_t i = pending.back();
    pending.pop_back();
    // Covered pixels stop the fill, and a pixel queued by several neighbours is handled once.
    if (reached[i] || picture.samples[i] != 0) continue;
    reached[i] = true;
    uint32_t x = i % size.width, y = i / size.width;
    // The four bounds checks keep a step from wrapping into the next row or leaving the picture.
    // Only straight steps are taken, so background joined to the outside by a corner alone counts
    // as a hole.
    if (x > 0) pending.push_back(i - 1);
    if (x + 1 < size.width) pending.push_back(i + 1);
    if (y > 0) pending.push_back(i - size.width);
    if (y + 1 < size.height) pending.push_back(i + size.width);
  }
  int holes = 0;
  for (size_t i = 0; i < reached.size(); ++i) holes += picture.samples[i] == 0 && !reached[i];
  return holes;
}

// Twelve orthographic views, four sides at three turns each, and one in perspective. The turn of
// 38 degrees, for example, gives yaw 38, pitch 19 and roll about 12.7.
std::vector<ModelView> SomeViews() {
  std::vector<ModelView> views;
  for (ModelSide side : {ModelSide::Front, ModelSide::Left, ModelSide::Top, ModelSide::Back}) {
    for (double turn : {0.0, 17.0, 38.0}) {
      ModelView view;
      view.side = side;
      view.yaw = turn;
      view.pitch = turn / 2;
      view.roll = turn / 3;
      views.push_back(view);
    }
  }
  ModelView perspective;
  perspective.yaw = 25;
  perspective.pitch = 20;
  perspective.fieldOfView = 50;
  views.push_back(perspective);
  return views;
}

// Closed meshes of several formats draw without a hole from any side, their silhouette fitted
// to the picture: it reaches two opposite edges and is centred between the others.
TEST(TestModels, DrawClosedMeshesWithoutHolesAndFitted) {
  if (!std::filesystem::exists(testModels)) GTEST_SKIP() << "assimp-testmodels is not installed";
  PictureSize size{200, 160};
  for (const char* path : {"PLY/cube.ply", "OFF/Cube.off", "FBX/box.fbx", "Collada/sphere.dae",
                           "Collada/cube_triangulate.dae", "3DS/fels.3ds"}) {
    Bytes file = ReadModel(path);
    for (const ModelView& view : SomeViews()) {
      SCOPED_TRACE(std::string(path) + " yaw " + std::to_string(view.yaw) + " side " +
                   std::to_string(int(view.side)));
      DecodedPicture picture = ModelDepthPicture(file, path, view, size);
      EXPECT_EQ(Holes(picture), 0);
      // Starts inverted, so a picture without a covered pixel keeps left = 200 and right = 0 and
      // stops at the assertion below.
      uint32_t left = size.width, right = 0, top = size.height, bottom = 0;
      for (uint32_t y = 0; y < size.height; ++y) {
        for (uint32_t x = 0; x < size.width; ++x) {
          if (picture.samples[y * size.width + x] == 0) continue;
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
      ASSERT_LE(left, right);
      // The silhouette may miss the edge by one pixel on either side, and only one direction has
      // to be filled, since the aspect ratio is kept.
      bool across = left <= 1 && right >= size.width - 2;
      bool down = top <= 1 && bottom >= size.height - 2;
      EXPECT_TRUE(across || down) << left << ".." << right << " x " << top << ".." << bottom;
      // Compares the free margins on both sides: with left = 30 and right = 169 in a width of 200,
      // both are 30.
      EXPECT_NEAR(left, size.width - 1 - right, 2);
      EXPECT_NEAR(top, size.height - 1 - bottom, 2);
    }
  }
}

// The same mesh in several formats draws the same depth map.
TEST(TestModels, SameMeshSameDepthInEveryFormat) {
  if (!std::filesystem::exists(testModels)) GTEST_SKIP() << "assimp-testmodels is not installed";
  // Each inner list names files of one mesh; the first is the reference for the others.
  const std::vector<std::vector<const char*>> sameMeshes = {
      {"PLY/Wuson.ply", "OFF/Wuson.off", "OBJ/WusonOBJ.obj"}, {"PLY/cube.ply", "OFF/Cube.off"}};
  PictureSize size{240, 180};
  for (const auto& formats : sameMeshes) {
    for (const ModelView& view : SomeViews()) {
      DecodedPicture first = ModelDepthPicture(ReadModel(formats[0]), formats[0], view, size);
      // Two blank pictures would also be equal, so more than a tenth of the reference must be
      // covered.
      EXPECT_GT(std::count_if(first.samples.begin(), first.samples.end(),
                              [](uint8_t grey) { return grey != 0; }),
                int(size.width * size.height / 10));
      for (size_t i = 1; i < formats.size(); ++i) {
        DecodedPicture other = ModelDepthPicture(ReadModel(formats[i]), formats[i], view, size);
        int differ = 0;
        for (size_t p = 0; p < first.samples.size(); ++p) {
          differ += std::abs(first.samples[p] - other.samples[p]) > 1;
        }
        EXPECT_EQ(differ, 0) << formats[0] << " and " << formats[i];
      }
    }
  }
}

// A glTF's buffers beside it are read by a plain name, in its folder or below it; any other name
// is refused and says why, and nothing outside the folder is read.
TEST(TestModels, ReadGltfBuffersFromTheModelsFolderOnly) {
  namespace fs = std::filesystem;
  const fs::path source = testModels / "glTF2/BoxTextured-glTF";
  if (!fs::exists(source)) GTEST_SKIP() << "assimp-testmodels is not installed";
  // The same box with its buffer inside the file needs nothing beside it, so it gives the samples
  // that the accepted cases must reproduce.
  const DecodedPicture embedded = ModelDepthPicture(
      ReadModel("glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf"), "e.gltf", {}, {64, 48});
  const Bytes model = ReadModel("glTF2/BoxTextured-glTF/BoxTextured.gltf");
  const std::string text(model.begin(), model.end());
  // The quotes belong to the search text, so the replacement below swaps the whole JSON string.
  const std::string uri = "\"BoxTextured0.bin\"";
  ASSERT_NE(text.find(uri), std::string::npos);
  // The relative paths below have to resolve inside this directory, the same one the absolute
  // folder is built from.
  ScopedTempDir dir;
  fs::create_directories("outside");
  fs::create_directories("model/sub");
  // A usable buffer also lies outside the folder, so those cases are refused for where the file is
  // and not because it is absent or damaged.
  fs::copy_file(source / "BoxTextured0.bin", "outside/box.bin");
  fs::copy_file(source / "BoxTextured0.bin", "model/box.bin");
  fs::copy_file(source / "BoxTextured0.bin", "model/sub/box.bin");
  fs::create_symlink(fs::absolute("outside/box.bin"), "model/out.bin");
  // A relative link target counts from the link's own folder, so this one stays inside the model's
  // folder and is accepted.
  fs::create_symlink("sub/box.bin", "model/in.bin");
  const std::string folder = (dir.path() / "model").string();
  struct Case {
    std::string uri;
    std::string folder;
    std::string refusal;  // "" when the model is read
  };
  const std::string notRead = "m.gltf: its file '";
  // Names are judged as written: "sub/../box.bin" would end inside the folder and is still refused
  // for its "..". An empty folder means that nothing beside the model may be read.
  const Case cases[] = {
      {"box.bin", folder, ""},
      {"sub/box.bin", folder, ""},
      {"./sub/box.bin", folder, ""},
      {"in.bin", folder, ""},
      {"../outside/box.bin", folder,
       notRead + "../outside/box.bin' is not read: it names a folder above the model's"},
      {"sub/../box.bin", folder,
       notRead + "sub/../box.bin' is not read: it names a folder above the model's"},
      {fs::absolute("outside/box.bin").string(), folder,
       notRead + fs::absolute("outside/box.bin").string() +
           "' is not read: an absolute path; only files beside the model are read"},
      {"out.bin", folder,
       notRead + "out.bin' is not read: a link that leads out of the model's folder"},
      {"https://example.com/box.bin", folder,
       notRead +
           "https://example.com/box.bin' is not read: it is a URL; only files beside the model "
           "are read"},
      {"none.bin", folder,
       notRead + "none.bin' is not read: there is no such file beside the model"},
      {"sub", folder, notRead + "sub' is not read: not a file of at most 64 MiB"},
      {"box.bin", "", notRead + "box.bin' is not read: a model is read from its own file alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri + " in '" + c.folder + "'");
    std::string changed = text;
    changed.replace(changed.find(uri), uri.size(), "\"" + c.uri + "\"");
    try {
      DecodedPicture picture = ModelDepthPicture(Bytes(changed.begin(), changed.end()), "m.gltf",
                                                 {}, {64, 48}, {}, c.folder);
      // Reached only when no error was thrown, so a case that expects a refusal fails here. A case
      // that expects success fails in the handler if it throws, because its refusal is empty.
      EXPECT_EQ(c.refusal, "");
      EXPECT_EQ(picture.samples, embedded.samples);
    } catch (const ImageError& error) {
      EXPECT_EQ(error.message, c.refusal);
    }
  }
}

// --- Refusals ----------------------------------------------------------------------------------

std::string MessageFor(const Bytes& file, const std::string& name) {
  // Returns the refusal's text, or an empty string when the file was drawn.
  try {
    ModelDepthPicture(file, name, {}, {64, 48});
  } catch (const ImageError& error) {
    return error.message;
  }
  return "";
}

Bytes Text(const std::string& text) {
  return {text.begin(), text.end()};
}

TEST(ModelDepthPicture, RefusesWhatIsNoModelWithItsNameAndWhy) {
  // Two kinds of triangle without area: three distinct points on one line, and one that names the
  // same vertex twice.
  Mesh flat;
  flat.vertices = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  flat.triangles = {{0, 1, 2}, {0, 0, 1}};
  Mesh notFinite = Box(1, 1, 1);
  // A single bad coordinate in an otherwise sound box must be enough to refuse the model.
  notFinite.vertices[3][1] = std::numeric_limits<double>::infinity();
  Mesh notANumber = Box(1, 1, 1);
  notANumber.vertices[5][0] = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::string name;
    Bytes file;
    std::string why;
  };
  // An empty reason matches every message, so for "nothing.obj" only the file name at the start is
  // checked.
  const Case cases[] = {
      {"empty.stl", {}, "the file is empty"},
      {"noise.stl", Text("\x01\x02 this is no model at all"), "not a model that can be read"},
      {"noise.glb", Text("glTF\x02\x00\x00\x00\xff\xff\xff\xff"), "not a model that can be read"},
      {"nothing.obj", Text("# only a comment\n"), ""},
      {"points.obj", Text("v 0 0 0\nv 1 0 0\nv 0 1 0\np 1\np 2\np 3\n"),
       "only points or lines, no triangles"},
      {"lines.obj", Text("v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2\nl 2 3\n"),
       "only points or lines, no triangles"},
      {"flat.stl", BinaryStl(flat), "every triangle of the model is degenerate"},
      {"infinite.stl", BinaryStl(notFinite), "coordinates that are not finite numbers"},
      {"nan.stl", BinaryStl(notANumber), "coordinates that are not finite numbers"},
  };
  for (const Case& c : cases) {
    std::string message = MessageFor(c.file, c.name);
    // An accepted file gives an empty message, which fails this prefix check too.
    EXPECT_TRUE(message.starts_with(c.name + ": ")) << c.name << ": '" << message << "'";
    EXPECT_NE(message.find(c.why), std::string::npos) << c.name << ": '" << message << "'";
  }
}

// Assimp loops for minutes on PLY headers such as an element without its count: a header is
// held to the format's grammar first, and headers real writers make pass.
TEST(PlyFault, TakesTheGrammarsHeadersAndNamesWhatBreaksIt) {
  // Supplies the end_header line and a small body for every header in the table, so a fault there
  // concerns the header's own lines and not a missing end.
  const std::string body = "end_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  const std::string good =
      "ply\nformat ascii 1.0\ncomment made by hand\nelement vertex 3\nproperty float x\n"
      "property float32 y\nproperty double z\nelement face 1\n"
      "property list uchar int vertex_indices\n";
  struct Case {
    std::string header;
    std::string fault;  // empty: the header is taken
  };
  // The case with zero bytes gives its length, 4 + 17 + 2 + 17 = 40, because a string built from
  // the bare literal would stop at the first zero.
  const Case cases[] = {
      {good, ""},
      {"ply\r\nformat binary_little_endian 1.0\r\nelement vertex 0\r\n", ""},
      {"ply\nformat ascii 1.0\nelement vertex\nproperty float x\n", "an element without its count"},
      {"ply\nformat ascii 1.0\nelement vertex three\n", "an element without its count"},
      {"ply\nformat ascii 1.0\nproperty float x\n", "a property before any element"},
      {"ply\nformat ascii 1.0\nelement vertex 3\nproperty list uchar vertex_indices\n",
       "a property of no PLY type"},
      {"ply\nformat ascii 1.0\nelement vertex 3\nproperty real x\n", "a property of no PLY type"},
      {"ply\nformat text 1.0\n", "a format line that names no PLY format"},
      {"ply\nelement vertex 3\n", "no format line"},
      {"ply\nformat ascii 1.0\nCreated by a writer of its own\nelement vertex 3\n", ""},
      {std::string("ply\nformat ascii 1.0\n\0\0element vertex 3\n", 40), "bytes that are no text"},
      {"format ascii 1.0\n", "does not start with \"ply\""},
      {"ply\nformat ascii 1.1\nelement vertex 3\n", "a format line that names no PLY format"},
      {"ply\nformat ascii 1.0\nelement vertex 3\nelement vertex 3\n", "an element named twice"},
      {"ply\nformat ascii 1.0\nelement vertex 3\npro face ii element\n",
       "neither a comment nor a PLY keyword's"},
      {"ply\nformat ascii 1.0\nelement vertex 3\nproperty list uend_header x\n",
       "a property of no PLY type"},
  };
  for (const Case& c : cases) {
    std::string file = c.header + body;
    std::string fault = PlyFault({reinterpret_cast<const uint8_t*>(file.data()), file.size()});
    // A header that is taken must give exactly no fault; for the others it is enough that the
    // fault contains the expected words.
    if (c.fault.empty()) {
      EXPECT_EQ(fault, "") << c.header;
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.header << ": '" << fault << "'";
    }
  }
  // Built without the shared body, as that would bring the end_header line whose absence is
  // tested.
  const std::string unended = "ply\nformat ascii 1.0\nelement vertex 3\n";
  EXPECT_EQ(PlyFault({reinterpret_cast<const uint8_t*>(unended.data()), unended.size()}),
            "its PLY header does not end");
}

// Assimp crashes on a PLY body that ends early or whose faces name vertices that are not there:
// the body is walked first, in the ASCII and the binary formats.
TEST(PlyFault, WalksTheBodyAndRefusesWhatEndsEarlyOrNamesNoVertex) {
  const std::string ascii =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  const std::string binary =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\n"
      "property float y\nproperty float z\nelement face 1\n"
      "property list uchar int vertex_indices\nend_header\n";
  // Three vertices of three 4-byte floats make 36 bytes.
  std::string vertices(36, '\0');  // three vertices at the origin
  // A count byte of 3 and three 4-byte indices, 13 bytes in all. The indices are copied in the
  // host's byte order, which has to be little-endian to match the header.
  auto face = [](int32_t a, int32_t b, int32_t c) {
    std::string bytes(1, '\3');
    for (int32_t index : {a, b, c}) bytes.append(reinterpret_cast<const char*>(&index), 4);
    return bytes;
  };
  struct Case {
    std::string file;
    std::string fault;  // empty: taken
  };
  // With three vertices the valid indices are 0 to 2. Cutting the binary face to 9 bytes leaves
  // its count and two indices, and 20 bytes of vertices hold one vertex and part of the second.
  const Case cases[] = {
      {ascii + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", ""},
      {ascii + "0 0 0\n1 0 0\n0 1 0\n3 0 1\n", "ends before its last face"},
      {ascii + "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", "a vertex that is not there"},
      {ascii + "0 0 0\n1 0 x\n0 1 0\n3 0 1 2\n", "ends before its last vertex"},
      {ascii + "0 0 0\n1 0 0\n0 1 0\n-3 0 1 2\n", "no count"},
      {ascii + "0 0 0\n1 0 0\n0 1 0\n2 0 1\n", "fewer than three corners"},
      {ascii + "0 0 0\n1 0 0\n0 1 0\n3 0 1 0.25\n", "a vertex that is not there"},
      {binary + vertices + face(0, 1, 2), ""},
      {binary + vertices + face(0, 1, 2).substr(0, 9), "ends before its last face"},
      {binary + vertices + face(0, -1, 2), "a vertex that is not there"},
      {binary + vertices.substr(0, 20), "ends before its last vertex"},
  };
  for (const Case& c : cases) {
    std::string fault = PlyFault({reinterpret_cast<const uint8_t*>(c.file.data()), c.file.size()});
    if (c.fault.empty()) {
      EXPECT_EQ(fault, "") << c.file;
    } else {
      EXPECT_NE(fault.find(c.fault), std::string::npos) << c.file << ": '" << fault << "'";
    }
  }
}

// Reading a model is held to 256 MiB by what Assimp takes for a file of its kind and size, before
// it reads the file, and for a glTF with its buffers beside it; a model within it is read.
TEST(ModelDepthPicture, RefusesModelsWhoseReadingWouldTakeTooMuchMemory) {
  const std::string tooMuch = "reading the model would take more than 256 MiB (about ";
  auto stl = [](uint32_t mebibytes) {
    // A binary STL has an 80-byte header, a 4-byte count and 50 bytes per triangle. For 60 MiB
    // that is (62914560 - 84) / 50 = 1258289 triangles, rounded down so that the file stays within
    // the size asked for.
    const auto triangles = static_cast<uint32_t>(((size_t{mebibytes} << 20) - 84) / 50);
    Bytes file(84 + size_t{triangles} * 50, 0);
    // The count at offset 80 must agree with the file's length. The rest stays zero, so the
    // corners of the triangles all lie at the origin.
    std::memcpy(&file[80], &triangles, 4);
    return file;
  };
  EXPECT_TRUE(MessageFor(stl(60), "big.stl").starts_with("big.stl: " + tooMuch))
      << MessageFor(stl(60), "big.stl");
  // A single comment line with no geometry at all, so it is the file's size that gets it refused.
  EXPECT_TRUE(MessageFor(Bytes(34 << 20, '#'), "big.obj").starts_with("big.obj: " + tooMuch));
  // Read by Assimp: its triangles are all of one point.
  EXPECT_EQ(MessageFor(stl(50), "fits.stl"),
            "fits.stl: every triangle of the model is degenerate (has no area)");

  const std::filesystem::path source = testModels / "glTF2/BoxTextured-glTF";
  // The checks above need no installed models and have already run by this point.
  if (!std::filesystem::exists(source)) GTEST_SKIP() << "assimp-testmodels is not installed";
  Bytes model = ReadModel("glTF2/BoxTextured-glTF/BoxTextured.gltf");
  ScopedTempDir dir;
  Bytes buffer = ReadModel("glTF2/BoxTextured-glTF/BoxTextured0.bin");
  // The real contents stay at the front and zeros pad the buffer to 62 MiB, so the small glTF
  // becomes too costly only together with the file beside it.
  buffer.resize(62 << 20, 0);
  dir.Write("BoxTextured0.bin", buffer);
  try {
    ModelDepthPicture(model, "m.gltf", {}, {64, 48}, {}, dir.path().string());
    ADD_FAILURE() << "a glTF with 62 MiB beside it is read";
  } catch (const ImageError& error) {
    EXPECT_TRUE(error.message.starts_with(
        "m.gltf: its file 'BoxTextured0.bin' is not read: reading the model with it would take "
        "more than 256 MiB (about "))
        << error.message;
  }
}

// Ten million triangles are the most: one mesh of a thousand triangles placed by 10001 nodes is
// refused before any is drawn.
TEST(ModelDepthPicture, RefusesMoreThanTenMillionTriangles) {
  Mesh many;
  many.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // 1000 triangles times 10001 nodes are 10001000, just over the limit; 10000 nodes would meet it
  // exactly. Reusing one mesh keeps the file small, so the count of placed triangles is what is
  // tested.
  many.triangles.assign(1000, {0, 1, 2});
  Bytes one = EmbeddedGltf(many);
  std::string gltf(one.begin(), one.end());
  std::string nodes = R"("nodes":[)";
  std::string roots;
  for (int i = 0; i < 10001; ++i) {
    nodes += std::string(i ? "," : "") + R"({"mesh":0})";
    roots += std::string(i ? "," : "") + std::to_string(i);
  }
  nodes += "]";
  // Both replacements rely on the exact text EmbeddedGltf writes; 20 and 11 are the lengths of the
  // strings searched for. The first defines the nodes, and the second lists them all as roots of
  // the scene so that they are drawn.
  gltf.replace(gltf.find(R"("nodes":[{"mesh":0}])"), 20, nodes);
  gltf.replace(gltf.find(R"("nodes":[0])"), 11, R"("nodes":[)" + roots + "]");
  EXPECT_EQ(MessageFor(Text(gltf), "many.gltf"), "many.gltf: more than 10000000 triangles");
}

TEST(IsModelName, KnowsTheModelExtensionsInAnyCase) {
  for (const char* name : {"a.stl", "b.OBJ", "c.ply", "d.off", "e.gltf", "f.GLB", "g.3ds", "h.dae",
                           "i.fbx", "dir.x/teapot.Obj"}) {
    EXPECT_TRUE(IsModelName(name)) << name;
  }
  // Only the last extension of the file name counts: not one in a folder's name, not one followed
  // by another, and not a bare word without a dot.
  for (const char* name : {"a.png", "b.pcx", "stl", "dir.stl/file", "c.obj.txt", ""}) {
    EXPECT_FALSE(IsModelName(name)) << name;
  }
}

// --- The depth verb's options ------------------------------------------------------------------

TEST(DepthVerb, ReadsTheModelOptions) {
  // Mixes "--name value" with "--name=value", and gives --pitch a negative number, which must be
  // read as its value and not as another option.
  ConvertRequest request = ParseConvertArguments(
      {"depth", "--view", "left", "--yaw=30", "--pitch", "-12.5", "--roll", "5", "--perspective",
       "45", "--near", "1", "--far=-0.5", "--size", "300x200", "--invert", "m.glb", "o.png"});
  const DepthSourceOptions& options = request.depthSource;
  EXPECT_EQ(options.view.side, ModelSide::Left);
  EXPECT_EQ(options.view.yaw, 30);
  EXPECT_EQ(options.view.pitch, -12.5);
  EXPECT_EQ(options.view.roll, 5);
  EXPECT_EQ(options.view.fieldOfView, 45);
  EXPECT_EQ(options.range.nearest, 1.0);
  EXPECT_EQ(options.range.farthest, -0.5);
  EXPECT_EQ(options.size, (PictureSize{300, 200}));
  EXPECT_TRUE(request.invert);
  EXPECT_TRUE(IsMadeDepth(request));
  // The same verb with a picture as its input converts a depth map that exists already, so it does
  // not count as made.
  EXPECT_FALSE(IsMadeDepth(ParseConvertArguments({"depth", "p.png", "o.pcx"})));
}

TEST(DepthVerb, RefusesOptionsThatDoNotApply) {
  // Covers unknown names, values out of range or not a number, a far end nearer than the near one,
  // two options that both set the size, and options given to the wrong kind of input or verb.
  const std::vector<std::vector<std::string>> lines = {
      {"depth", "--view", "side", "m.stl", "o.png"},
      {"depth", "--yaw", "400", "m.stl", "o.png"},
      {"depth", "--yaw", "nan", "m.stl", "o.png"},
      {"depth", "--perspective", "0", "m.stl", "o.png"},
      {"depth", "--near", "2", "m.stl", "o.png"},
      {"depth", "--near", "0", "--far", "0.5", "m.stl", "o.png"},
      {"depth", "--size", "0x10", "m.stl", "o.png"},
      {"depth", "--size", "5000x5000", "m.stl", "o.png"},
      {"depth", "--mode", "123x45", "m.stl", "o.png"},
      {"depth", "--mode", "640x480", "--size", "10x10", "m.stl", "o.png"},
      {"depth", "--fit", "640x480", "m.stl", "o.png"},
      {"depth", "--view", "top", "picture.png", "o.pcx"},
      {"texture", "--view", "top", "m.stl", "o.pcx"},
  };
  for (const auto& line : lines) {
    EXPECT_THROW(ParseConvertArguments(line), UsageError) << line[1] << " " << line[2];
  }
}

// Models are told by their extension, and by their signature where the format has one.
TEST(IsModelFile, TakesTheSignatureOfFormatsThatHaveOne) {
  // Passes the start of the file with its length, so a start shorter than the signature can be
  // told from a match.
  auto is = [](const char* name, std::string_view start) {
    return IsModelFile(name, reinterpret_cast<const uint8_t*>(start.data()), start.size());
  };
  EXPECT_TRUE(is("a.glb", "glTF\x02"));
  EXPECT_FALSE(is("a.glb", "\x89PNG"));
  EXPECT_TRUE(is("A.PLY", "ply\n"));
  EXPECT_FALSE(is("a.ply", "pl"));
  EXPECT_TRUE(is("a.3ds", "\x4D\x4D\x10\x00"));
  // STL is accepted on its extension alone, even with no bytes to look at, while a PNG name is
  // refused whatever the contents start with.
  EXPECT_TRUE(is("a.stl", ""));
  EXPECT_FALSE(is("a.png", "glTF"));
}

// A model drawn straight by the program is fitted to the largest drawing of its mode; with no
// limit, to that of the default mode.
TEST(ModelDepthMap, FillsTheLimitWithGreyIndices) {
  // Ties the constant to the room computed for the default mode, so changing one without the other
  // fails here.
  EXPECT_EQ(defaultModelDepthSize, ModeRoom(*FindDisplayMode(defaultVideoMode)));
  Bytes sphere = BinaryStl(UvSphere(1, 32, 16));
  for (PictureSize limit : {PictureSize{95, 50}, PictureSize{0, 0}}) {
    IndexedPicture map = ModelDepthMap(sphere, "ball.stl", limit);
    // A limit of width 0 means no limit, and the default size is expected in its place.
    EXPECT_EQ(map.size, limit.width ? limit : defaultModelDepthSize);
    EXPECT_EQ(map.palette, GreyRamp());
    // The sphere is centred by the fit, so its nearest point falls on the middle pixel, while the
    // corner of the picture stays background.
    EXPECT_EQ(map.pixels[map.size.height / 2 * map.size.width + map.size.width / 2], nearestLevel);
    EXPECT_EQ(map.pixels[0], 0);
  }
}

}  // namespace
