// Shapes painted from hand-made display lists at 256 x 192, where one pixel
// is 32 x 32 units and the point (a, b) in 256ths is pixel (a, 191 - b).
#include <gtest/gtest.h>

#include <cmath>

#include "render/raster/raster.h"
#include "tests/raster/raster_test_helpers.h"

namespace {

using namespace render;
using namespace render::raster;
using namespace raster_testing;

class Shapes : public ::testing::Test {
 protected:
  FrameBuffer draw(int32_t w = 256, int32_t h = 192) { return draw_picture(list, glyphs(), w, h); }
  uint32_t add_points(std::initializer_list<Point> pts) {
    const uint32_t first = static_cast<uint32_t>(list.points.size());
    list.points.insert(list.points.end(), pts.begin(), pts.end());
    return first;
  }
  void add_area(std::initializer_list<Point> pts, Index index = 7, Fill fill = {}, Pel pel = {}) {
    Area a;
    a.first = add_points(pts);
    a.count = static_cast<uint32_t>(pts.size());
    a.fill = fill;
    a.index = index;
    a.pel = pel;
    list.ops.push_back(op(a));
  }
  DisplayList list;
};

TEST_F(Shapes, FilledRectangleCoversItsInsideAndBothEdges) {
  add_area({pt(0, 0), pt(128, 0), pt(128, 96), pt(0, 96)}, 1);
  const FrameBuffer f = draw();
  EXPECT_EQ(pixels_of(f, 1), block(0, 128, 95, 191));
}

TEST_F(Shapes, SegmentStepsBetweenAnchorPixels) {
  // Four columns with two rows of rise: row offsets floor((4t + 4) / 8).
  list.ops.push_back(op(Segment{pt(0, 0), pt(4, 2), Pen{}}));
  // Steep, downward and leftward: the roles of columns and rows swap.
  list.ops.push_back(op(Segment{pt(20, 30), pt(18, 25), Pen{}}));
  const FrameBuffer f = draw();
  const PixelSet want{{0, 191}, {1, 190}, {2, 190}, {3, 189}, {4, 189},
                      // rows 161..166 going down, column offsets floor((2t*2 + 5) / 10)
                      {20, 161}, {20, 162}, {19, 163}, {19, 164}, {18, 165}, {18, 166}};
  EXPECT_EQ(lit(f), want) << describe(lit(f));
}

TEST_F(Shapes, PelMakesABrushOnTheCornerItsSignsChoose) {
  // Pel (3, 2) in 256ths hangs right and up; (-3, -2) left and down; a pel of
  // 1.3 pixels paints two.
  list.ops.push_back(op(Stamp{pt(100, 50), Pel{96, 64}, 7}));
  list.ops.push_back(op(Stamp{pt(200, 50), Pel{-96, -64}, 7}));
  list.ops.push_back(op(Stamp{pt(10, 10), Pel{42, 0}, 7}));
  const FrameBuffer f = draw();
  PixelSet want = unite(block(100, 102, 140, 141), block(198, 200, 141, 142));
  want = unite(want, block(10, 11, 181, 181));
  EXPECT_EQ(lit(f), want) << describe(lit(f));
}

TEST_F(Shapes, ThickSegmentIsTheUnionOfItsStamps) {
  // A 3 x 2 brush along a shallow line: each row is one span from the first
  // to the last stamp that covers it.
  Pen pen;
  pen.pel = Pel{96, 64};
  list.ops.push_back(op(Segment{pt(10, 10), pt(16, 12), pen}));
  const FrameBuffer f = draw();
  PixelSet want;
  for (int t = 0; t <= 6; ++t) {
    const int b = 10 + (2 * t * 2 + 6) / 12;
    want = unite(want, block(10 + t, 12 + t, 191 - b - 1, 191 - b));
  }
  EXPECT_EQ(lit(f), want) << picture(f, 5, 25, 175, 185);
}

TEST_F(Shapes, LineTexturesCountStepsInPels) {
  // Dotted with a 2 x 2 pel: a stamp every 4 steps and at the end.
  Pen dotted{Pel{64, 64}, LineTexture::Dotted, 7, kNone};
  list.ops.push_back(op(Segment{pt(0, 100), pt(20, 100), dotted}));
  // Dashed with a 1 x 1 pel, 17 steps: stamps at q <= 2 of every 6, and at 17.
  Pen dashed{Pel{32, 32}, LineTexture::Dashed, 7, kNone};
  list.ops.push_back(op(Segment{pt(0, 50), pt(17, 50), dashed}));
  // Dot-dash in colour mode 2: the gaps show the ground.
  Pen dotdash{Pel{32, 32}, LineTexture::DotDash, 7, 8};
  list.ops.push_back(op(Segment{pt(0, 20), pt(11, 20), dotdash}));
  // The zero pel makes a slanted line solid whatever the texture.
  Pen zero{Pel{}, LineTexture::Dashed, 12, kNone};
  list.ops.push_back(op(Segment{pt(100, 100), pt(110, 105), zero}));
  const FrameBuffer f = draw();
  PixelSet dots;
  for (int c : {0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21}) dots = unite(dots, block(c, c, 90, 91));
  PixelSet dashes;
  for (int c : {0, 1, 2, 6, 7, 8, 12, 13, 14, 17}) dashes.insert({c, 141});
  PixelSet dotdash_on;
  for (int c : {0, 1, 2, 4, 6, 7, 8, 10, 11}) dotdash_on.insert({c, 171});
  PixelSet white = pixels_of(f, 7);
  EXPECT_EQ(white, unite(unite(dots, dashes), dotdash_on)) << describe(white);
  EXPECT_EQ(pixels_of(f, 8), minus(block(0, 11, 171, 171), dotdash_on));
  EXPECT_EQ(pixels_of(f, 12).size(), 11u);
}

TEST_F(Shapes, TriangleFillsCentresInsidePlusItsOutline) {
  add_area({pt(0, 0), pt(8, 0), pt(0, 8)});
  const FrameBuffer f = draw();
  PixelSet want;
  for (int c = 0; c <= 8; ++c) {
    for (int b = 0; b + c <= 8; ++b) want.insert({c, 191 - b});
  }
  EXPECT_EQ(lit(f), want) << picture(f, 0, 10, 180, 191);
}

TEST_F(Shapes, EvenOddLeavesASquareTracedTwiceEmpty) {
  add_area({pt(0, 0), pt(8, 0), pt(8, 8), pt(0, 8), pt(0, 0), pt(8, 0), pt(8, 8), pt(0, 8)});
  const FrameBuffer f = draw();
  EXPECT_EQ(lit(f), minus(block(0, 8, 183, 191), block(1, 7, 184, 190))) << picture(f, 0, 10, 180, 191);
}

TEST_F(Shapes, PolygonWithManyVerticesFillsLikeItsHull) {
  // 100,000 vertices along the sides of a rectangle, with zig-zags that
  // stay on the sides: the fill is the plain rectangle's.
  const uint32_t first = static_cast<uint32_t>(list.points.size());
  const int n = 25000;
  for (int k = 0; k < n; ++k) list.points.push_back(Point{32 * 10 + k * 32 * 100 / n, 32 * 10});
  for (int k = 0; k < n; ++k) list.points.push_back(Point{32 * 110, 32 * 10 + k * 32 * 50 / n});
  for (int k = 0; k < n; ++k) list.points.push_back(Point{32 * 110 - k * 32 * 100 / n, 32 * 60});
  for (int k = 0; k < n; ++k) list.points.push_back(Point{32 * 10, 32 * 60 - k * 32 * 50 / n});
  Area a;
  a.first = first;
  a.count = static_cast<uint32_t>(list.points.size()) - first;
  list.ops.push_back(op(a));
  const FrameBuffer f = draw();
  EXPECT_EQ(lit(f), block(10, 110, 131, 181));
}

TEST_F(Shapes, CircleOutlineReachesItsExtremesAndLeavesTheCentre) {
  // The circle with diameter (100, 100)-(100, 120), as the interpreter
  // approximates it: 8 pieces per half circle through the quarter points.
  const uint32_t first = static_cast<uint32_t>(list.points.size());
  for (int k = 0; k < 16; ++k) {
    const double a = -M_PI / 2 + k * M_PI / 8;
    list.points.push_back(Point{static_cast<int32_t>(std::lround(3200 + 320 * std::cos(a))),
                                static_cast<int32_t>(std::lround(3520 + 320 * std::sin(a)))});
  }
  Polyline p;
  p.first = first;
  p.count = 16;
  p.closed = true;
  list.ops.push_back(op(p));
  const FrameBuffer f = draw();
  const PixelSet on = lit(f);
  for (const Pixel& q : on) {
    EXPECT_TRUE(q.first >= 90 && q.first <= 110 && q.second >= 71 && q.second <= 91) << q.first << "," << q.second;
  }
  for (const Pixel& q : PixelSet{{100, 91}, {110, 81}, {100, 71}, {90, 81}}) EXPECT_TRUE(on.count(q)) << q.first;
  EXPECT_FALSE(on.count({100, 81}));
  // Closed: every column from 90 to 110 is lit twice or at the extremes.
  for (int c = 91; c <= 109; ++c) {
    int n = 0;
    for (int r = 71; r <= 91; ++r) n += on.count({c, r}) ? 1 : 0;
    EXPECT_GE(n, 2) << "column " << c;
  }
}

TEST_F(Shapes, FillPatternsAreTestedAtPixelCentres) {
  // Vertical hatching with pel (1, 1): floor(Xc / 32) = c, even columns.
  Fill hatch;
  hatch.pattern = FillPattern::Vertical;
  hatch.hatch = Pel{32, 32};
  add_area({pt(0, 0), pt(7, 0), pt(7, 3), pt(0, 3)}, 7, hatch);
  // Horizontal hatching two pixels high in colour mode 2: stripes of ground.
  Fill stripes;
  stripes.pattern = FillPattern::Horizontal;
  stripes.hatch = Pel{0, 64};
  Area a;
  a.first = add_points({pt(20, 0), pt(23, 0), pt(23, 7), pt(20, 7)});
  a.count = 4;
  a.fill = stripes;
  a.index = 12;
  a.ground = 8;
  list.ops.push_back(op(a));
  const FrameBuffer f = draw();
  PixelSet even;
  for (int c = 0; c <= 7; c += 2) even = unite(even, block(c, c, 188, 191));
  EXPECT_EQ(pixels_of(f, 7), even);
  // Bottom rows 0-1, 4-5 on; 2-3, 6-7 ground.
  EXPECT_EQ(pixels_of(f, 12), unite(block(20, 23, 190, 191), block(20, 23, 186, 187)));
  EXPECT_EQ(pixels_of(f, 8), unite(block(20, 23, 188, 189), block(20, 23, 184, 185)));
}

TEST_F(Shapes, MaskTilesFromTheOriginAndReflectsForNegativeSizes) {
  // A 2 x 2 checker mask on (0, 0) and (1, 1), two pixels a tile.
  Grid checker;
  checker.width = 2;
  checker.height = 2;
  checker.bits = {1, 0, 0, 1};
  list.grids.push_back(checker);
  Fill mask;
  mask.pattern = FillPattern::Mask;
  mask.mask_size = Pel{64, 64};
  mask.grid = 0;
  add_area({pt(0, 0), pt(5, 0), pt(5, 5), pt(0, 5)}, 7, mask);
  // Three elements across a tile of 3 pixels with a negative width: the
  // tiling is reflected, column c reads the element of (-Xc) mod 96.
  Grid bar;
  bar.width = 3;
  bar.height = 1;
  bar.bits = {1, 0, 0};
  list.grids.push_back(bar);
  Fill mirrored;
  mirrored.pattern = FillPattern::Mask;
  mirrored.mask_size = Pel{-96, 32};
  mirrored.grid = 1;
  add_area({pt(30, 0), pt(38, 0), pt(38, 0), pt(30, 0)}, 12, mirrored);
  // The null mask fills nothing in modes 0 and 1.
  Fill null_mask;
  null_mask.pattern = FillPattern::Mask;
  add_area({pt(60, 0), pt(65, 0), pt(65, 5), pt(60, 5)}, 9, null_mask);
  const FrameBuffer f = draw();
  PixelSet checks;
  for (int c = 0; c <= 5; ++c) {
    for (int b = 0; b <= 5; ++b) {
      if (c % 2 == b % 2) checks.insert({c, 191 - b});
    }
  }
  EXPECT_EQ(pixels_of(f, 7), checks);
  // Xc = 32c + 16; (-Xc) mod 96 over 32 is element 2 - c mod 3: on for
  // columns with c mod 3 == 2.
  EXPECT_EQ(pixels_of(f, 12), (PixelSet{{32, 191}, {35, 191}, {38, 191}}));
  EXPECT_TRUE(pixels_of(f, 9).empty());
}

TEST_F(Shapes, HighlightRepaintsTheOutlineAfterTheFill) {
  Area a;
  a.first = add_points({pt(0, 0), pt(8, 0), pt(8, 8), pt(0, 8)});
  a.count = 4;
  a.index = 7;
  a.highlight = 0;
  list.ops.push_back(op(Clear{3}));
  list.ops.push_back(op(a));
  // An arc's highlight leaves the chord: a half disc highlighted in index 9.
  Area arc;
  arc.first = add_points({pt(50, 0), pt(54, 4), pt(58, 0)});
  arc.count = 3;
  arc.index = 7;
  arc.highlight = 9;
  arc.highlight_closed = false;
  list.ops.push_back(op(arc));
  const FrameBuffer f = draw();
  EXPECT_EQ(pixels_of(f, 7).count({4, 187}), 1u);
  EXPECT_EQ(pixels_of(f, 0), minus(block(0, 8, 183, 191), block(1, 7, 184, 190)));
  // The chord's inner pixels stay filled: only its ends are highlighted.
  for (int c = 51; c <= 57; ++c) EXPECT_EQ(f.at(c, 191), 7) << c;
  EXPECT_EQ(f.at(50, 191), 9);
  EXPECT_EQ(f.at(54, 187), 9);
}

TEST_F(Shapes, HugeCoordinatesAndPelsAreClipped) {
  // A segment across the whole of the int32 range steps only what it meets,
  // and a pel far larger than the raster paints it once.
  list.ops.push_back(op(Segment{Point{-2000000000, -1500000000}, Point{2000000000, 1500000000}, Pen{}}));
  const FrameBuffer f = draw();
  // The line passes through the origin with slope 3/4: one pixel per
  // column, bottom row 96 at column 128.
  const PixelSet on = lit(f);
  EXPECT_EQ(on.size(), 256u);
  EXPECT_TRUE(on.count({128, 95}));
  list.ops.push_back(op(Stamp{Point{-100000, -100000}, Pel{1000000, 1000000}, 5}));
  EXPECT_EQ(pixels_of(draw(), 5).size(), 256u * 192u);
}

TEST_F(Shapes, ScrollMovesThePictureInsideItsBounds) {
  // A 6 x 10 block at the bottom, then the display area moves up 320 units:
  // 10 pixels; the strip left behind takes the fill.
  Area a;
  a.first = add_points({Point{0, 0}, Point{180, 0}, Point{180, 300}, Point{0, 300}});
  a.count = 4;
  list.ops.push_back(op(a));
  Scroll s;
  s.bounds = Box{0, 0, 8192, 6144};
  s.shift = Point{0, 320};
  list.ops.push_back(op(s));
  // A field scroll by 16 units twice moves one row only on the second.
  Area b;
  b.first = add_points({pt(100, 0), pt(103, 0), pt(103, 0), pt(100, 0)});
  b.count = 4;
  b.index = 12;
  list.ops.push_back(op(b));
  Scroll field;
  field.kind = Scroll::Kind::Field;
  field.bounds = Box{3200, 0, 3328, 1024};
  field.shift = Point{0, 16};
  field.fill = 9;
  list.ops.push_back(op(field));
  field.carried = 16;
  list.ops.push_back(op(field));
  const FrameBuffer f = draw();
  EXPECT_EQ(pixels_of(f, 7), block(0, 5, 172, 181));
  EXPECT_EQ(pixels_of(f, 12), block(100, 103, 190, 190));
  EXPECT_EQ(pixels_of(f, 9), block(100, 103, 191, 191));
}

}  // namespace
