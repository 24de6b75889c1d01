// Arcs and circles: the display list keeps the circle itself, whatever size
// the picture is drawn at, and each raster draws it for its own pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/arcs.h"
#include "tests/render/render_test_helpers.h"

namespace {

using namespace render;
using render_test::ops_of;
using render_test::render_hex;

// SET ARC OUTLINED from (3200, 3200) through the displacement (0, 640): the
// circle on that diameter, centre (3200, 3520), radius 320 (at 256 x 192 of
// the strict display: centre pixel (100, 81), radius 10 pixels).
constexpr const char* kCircle = "0E 2E 49 64 64 40 42 44";
// SET ARC FILLED from (3200, 3200) through (+320, +320) to (0, +640): the
// right half of the same circle, with its chord.
constexpr const char* kHalfDisc = "0E 2F 49 64 64 40 49 52 78 71 72";

DisplayList at_width(const char* code, int32_t width) {
  RenderOptions o = render_test::kLetter;
  o.width = width;
  o.height = width * 3 / 4;
  return render_hex(code, o);
}

TEST(Arcs, TheListKeepsTheCircleAtEveryPictureSize) {
  for (const char* code : {kCircle, kHalfDisc}) {
    const DisplayList small = at_width(code, 97);
    const DisplayList large = at_width(code, 4000);
    ASSERT_EQ(small.ops.size(), large.ops.size()) << code;
    EXPECT_EQ(small.points, large.points) << code;
    ASSERT_EQ(small.arcs.size(), 1u) << code;
    ASSERT_EQ(large.arcs.size(), 1u) << code;
    const ArcShape& a = small.arcs[0];
    const ArcShape& b = large.arcs[0];
    EXPECT_EQ(a.cx, b.cx);
    EXPECT_EQ(a.cy, b.cy);
    EXPECT_EQ(a.radius, b.radius);
    EXPECT_DOUBLE_EQ(a.cx, 3200);
    EXPECT_DOUBLE_EQ(a.cy, 3520);
    EXPECT_DOUBLE_EQ(a.radius, 320);
    EXPECT_EQ(a.start, (Point{3200, 3200}));
  }
  // The outline op names the circle and has no vertices of its own.
  const std::vector<Polyline> lines = ops_of<Polyline>(at_width(kCircle, 333));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].shape, Shape::Circle);
  EXPECT_EQ(lines[0].count, 0u);
  EXPECT_EQ(lines[0].arc, 0u);
  const std::vector<Area> areas = ops_of<Area>(at_width(kHalfDisc, 333));
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].shape, Shape::Arc);
  EXPECT_EQ(areas[0].count, 0u);
  EXPECT_FALSE(areas[0].highlight_closed);
}

TEST(Arcs, CirclesOfADrcsBodyAreNotKept) {
  // DEF DRCS of 'A' (ESC C A), then a thousand circles into its buffer:
  // they are painted there, and nothing of them stays in the list.
  std::string code = "1B 43 41";
  for (int i = 0; i < 1000; ++i) code += std::string(" ") + kCircle;
  const DisplayList list = render_hex(code);
  EXPECT_TRUE(list.ops.empty());
  EXPECT_TRUE(list.arcs.empty());
  EXPECT_TRUE(list.points.empty());
  ASSERT_FALSE(list.grids.empty());
  int on = 0;
  for (const uint8_t b : list.grids.back().bits) on += b;
  EXPECT_GT(on, 0);  // the circle is in the buffer
}

TEST(Arcs, ThePolylineKeepsWithinAQuarterPixelOfTheCircle) {
  const ArcShape circle{3200, 3520, 320, true, true, Point{3200, 3200}, Point{3200, 3840}, Point{3200, 3200}};
  std::vector<Point> v;
  // At 256 wide a quarter pixel is 8 units: pieces of at most 2 acos(1 - 8/320)
  // = 0.448 rad, so 8 for each half circle; at 1024, 2 units: 16.
  for (const auto& [width, pieces] : {std::pair{256, 16}, std::pair{1024, 32}}) {
    flatten_arc(circle, width, v);
    ASSERT_EQ(v.size(), static_cast<size_t>(pieces + 1)) << width;
    EXPECT_EQ(v.front(), circle.start);
    EXPECT_EQ(v[static_cast<size_t>(pieces / 2)], circle.through);
    EXPECT_EQ(v.back(), circle.start);
    // Counter-clockwise from the bottom: the right side first.
    EXPECT_EQ(v[static_cast<size_t>(pieces / 4)], (Point{3520, 3520})) << width;
    const double quarter = 2048.0 / width;
    for (size_t k = 0; k + 1 < v.size(); ++k) {
      const double mx = (v[k].x + v[k + 1].x) / 2.0 - 3200, my = (v[k].y + v[k + 1].y) / 2.0 - 3520;
      EXPECT_LE(320 - std::hypot(mx, my), quarter + 1) << width << " piece " << k;
    }
  }
  // A radius no circle is drawn for gives the three points.
  flatten_arc(ArcShape{0, 0, 1e300, false, false, Point{1, 2}, Point{3, 4}, Point{5, 6}}, 1024, v);
  EXPECT_EQ(v, (std::vector<Point>{{1, 2}, {3, 4}, {5, 6}}));
}

TEST(Arcs, TheRasterDrawsTheCircleForItsOwnPixels) {
  // At 2048 x 1536 a pixel is 4 units, and every pixel the outline lights
  // has its centre within a pixel and a half (6 units) of the circle. The
  // pieces made for a raster 256 wide cut up to 8 units inside it: pixels
  // 10 units off.
  const DisplayList list = at_width(kCircle, 333);
  const render::raster::FrameBuffer f = render::raster::draw_picture(list, render_test::glyphs(), 2048, 1536);
  int lit = 0;
  for (int32_t row = 0; row < 1536; ++row) {
    for (int32_t col = 0; col < 2048; ++col) {
      if (f.at(col, row) == 0) continue;
      ++lit;
      const double x = col * 4 + 2.0, y = (1535 - row) * 4 + 2.0;
      EXPECT_LE(std::abs(std::hypot(x - 3200, y - 3520) - 320), 6.0)
          << "pixel " << col << ", " << row;
    }
  }
  EXPECT_GT(lit, 400);
}

}  // namespace
