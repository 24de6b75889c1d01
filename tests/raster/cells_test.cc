// Character cells painted from hand-made display lists at 256 x 192: the
// cell by the centre rule, rotation and mirroring, pattern and ground,
// underline, mosaics, DRCS grids, line-drawing codes and glyphs.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <utility>

#include "render/raster/raster.h"
#include "tests/raster/raster_test_helpers.h"

namespace {

using namespace render;
using namespace render::raster;
using namespace raster_testing;

// A cell of 8 x 12 pixels (256 x 384 units) with its field origin at
// pixel column c, bottom row b.
Cell cell_at(int32_t c, int32_t b, CellContent content, int8_t pattern = 7, int8_t ground = kNone) {
  Cell cell;
  cell.geometry = CellGeometry{Point{32 * c, 32 * b}, 256, 384, 0};
  cell.content = content;
  cell.pattern = pattern;
  cell.ground = ground;
  return cell;
}

FrameBuffer draw(DisplayList list, const Cell& cell) {
  list.ops.push_back(op(cell));
  return draw_picture(list, glyphs(), 256, 192);
}

FrameBuffer draw(const Cell& cell) {
  DisplayList list;
  return draw(list, cell);
}

TEST(Cells, MosaicElementsTileTheCell) {
  // 0x01 top left and 0x40 bottom right; the cell is columns 0-7, rows
  // 180-191; elements are 4 x 4 pixels.
  Cell c = cell_at(0, 0, CellContent::Mosaic);
  c.mosaic = 0x41;
  EXPECT_EQ(lit(draw(c)), unite(block(0, 3, 180, 183), block(4, 7, 188, 191)));
}

TEST(Cells, SeparatedMosaicShrinksEachElementByThePel) {
  // Pel (32, 32): each element of 128 x 128 units loses 32 on its right and
  // top, keeping the centres of 3 x 3 pixels.
  Cell c = cell_at(0, 0, CellContent::Mosaic);
  c.mosaic = 0x7F;
  c.separated = true;
  c.pel = Pel{32, 32};
  PixelSet want;
  for (int r0 : {181, 185, 189}) want = unite(want, unite(block(0, 2, r0, r0 + 2), block(4, 6, r0, r0 + 2)));
  EXPECT_EQ(lit(draw(c)), want);
  // The default cell, 204 x 320: elements of 102 x 106.7 shrink to 70 x 74.7,
  // holding the centres of columns 0-1 and 3-4, bottom rows 0-1, 3-5, 7-8.
  c.geometry.width = 204;
  c.geometry.height = 320;
  PixelSet small;
  for (int r : {191, 190, 188, 187, 186, 184, 183}) small = unite(small, unite(block(0, 1, r, r), block(3, 4, r, r)));
  EXPECT_EQ(lit(draw(c)), small);
  // A pel as wide as an element lights nothing.
  c.pel = Pel{102, 0};
  EXPECT_TRUE(lit(draw(c)).empty());
}

TEST(Cells, RotationTurnsTheFrameAboutTheFieldOrigin) {
  // Rotation 90 at (768, 0): the cell is x 384-768, y 0-256 (columns 12-23,
  // rows 184-191); its top-left element lands in its lower-left corner.
  Cell c = cell_at(24, 0, CellContent::Mosaic);
  c.geometry.rotation = 1;
  c.mosaic = 0x01;
  EXPECT_EQ(lit(draw(c)), block(12, 15, 188, 191));
  // With a ground, the whole turned cell is painted.
  c.mosaic = 0x00;
  c.ground = 9;
  EXPECT_EQ(pixels_of(draw(c), 9), block(12, 23, 184, 191));
  // Rotation 180 at (256, 384): the cell (0, 256] x (0, 384] holds the centres of columns 0-7, rows 180-191; its
  // top-left element is the bottom right corner.
  Cell d = cell_at(8, 12, CellContent::Mosaic);
  d.geometry.rotation = 2;
  d.mosaic = 0x01;
  EXPECT_EQ(lit(draw(d)), block(4, 7, 188, 191));
  // Rotation 270 at (0, 256): x 0-384, y 0-256, top-left element at the top right.
  Cell e = cell_at(0, 8, CellContent::Mosaic);
  e.geometry.rotation = 3;
  e.mosaic = 0x01;
  EXPECT_EQ(lit(draw(e)), block(8, 11, 184, 187));
}

TEST(Cells, TurnedCellsKeepTheirOpenAndClosedEnds) {
  // At 96 x 72 a pixel is 256 / 3 units each way, and the centres of columns
  // 1, 4, 7 (bottom rows 1, 4, 7) lie at 128, 384, 640: every side of these
  // cells (512 along u, 256 along v) falls on a centre. The side the cell
  // starts from is closed, the far side open, in the cell's own frame.
  struct Case {
    int rotation;
    Point origin;
    int c0, c1, r0, r1;  // the cell's pixels, rows from the top
  };
  const Case cases[] = {
      {0, {128, 128}, 1, 6, 68, 70},  // x [128, 640), y [128, 384)
      {1, {640, 128}, 5, 7, 65, 70},  // x (384, 640], y [128, 640)
      {2, {640, 384}, 2, 7, 67, 69},  // x (128, 640], y (128, 384]
      {3, {128, 640}, 1, 3, 64, 69},  // x [128, 384), y (128, 640]
  };
  for (const Case& k : cases) {
    Cell c = cell_at(0, 0, CellContent::Space, 7, 9);
    c.geometry = CellGeometry{k.origin, 512, 256, static_cast<uint8_t>(k.rotation)};
    DisplayList list;
    list.display_height = 6144;
    list.ops.push_back(op(c));
    const FrameBuffer f = draw_picture(list, glyphs(), 96, 72);
    EXPECT_EQ(pixels_of(f, 9), block(k.c0, k.c1, k.r0, k.r1)) << "rotation " << k.rotation << picture(f, 0, 9, 62, 71);
  }
}

TEST(Cells, TheMiddleColumnAtOddWidthsBelongsToTheCellThatStartsThere) {
  // At 97 and 333 pixels across, the middle column's centre is x = 4096
  // exactly (97 and 333 divide 4096 * (2c + 1) only there). A cell whose
  // frame starts at 4096 holds it, a cell that ends there does not: each
  // case's cell of 512 x 1024 units is drawn beside 4096 on one side.
  struct Case {
    int rotation;
    int32_t x;  // the origin; y puts the cell's bottom at 0
    bool holds;
  };
  const Case cases[] = {
      {0, 4096, true},  {0, 4096 - 512, false},   // x [x, x + 512)
      {1, 4096, true},  {1, 4096 + 1024, false},  // x (x - 1024, x]
      {2, 4096, true},  {2, 4096 + 512, false},   // x (x - 512, x]
      {3, 4096, true},  {3, 4096 - 1024, false},  // x [x, x + 1024)
  };
  for (const int32_t width : {97, 333}) {
    const int32_t height = width * 3 / 4, middle = (width - 1) / 2;
    for (const Case& k : cases) {
      Cell c = cell_at(0, 0, CellContent::Space, 7, 9);
      const int32_t y = k.rotation == 2 ? 1024 : k.rotation == 3 ? 512 : 0;
      c.geometry = CellGeometry{Point{k.x, y}, 512, 1024, static_cast<uint8_t>(k.rotation)};
      DisplayList list;
      list.display_height = 6144;
      list.ops.push_back(op(c));
      const FrameBuffer f = draw_picture(list, glyphs(), width, height);
      // Bottom row 2 lies inside every one of these cells.
      EXPECT_EQ(f.at(middle, height - 3) == 9, k.holds) << width << " wide, rotation " << k.rotation << " at " << k.x;
    }
  }
}

TEST(Cells, NegativeSizesMirrorInsideTheSameCell) {
  Cell c = cell_at(0, 0, CellContent::Mosaic);
  c.mosaic = 0x01;
  c.geometry.width = -256;
  EXPECT_EQ(lit(draw(c)), block(4, 7, 180, 183));
  c.geometry.width = 256;
  c.geometry.height = -384;
  EXPECT_EQ(lit(draw(c)), block(0, 3, 188, 191));
}

TEST(Cells, ReverseVideoAndUnderlineComeAsPatternAndGround) {
  // An underlined SPACE in mode 0: only the band, one pixel row.
  Cell space = cell_at(0, 0, CellContent::Space);
  space.underline = true;
  EXPECT_EQ(lit(draw(space)), block(0, 7, 191, 191));
  // Reversed: the band is pattern (untouched), the rest ground.
  space.pattern = kNone;
  space.ground = 7;
  EXPECT_EQ(lit(draw(space)), block(0, 7, 180, 190));
  // A pel of 2.5 pixels makes a band of 3 rows; turned by 90 degrees, v runs
  // along -x and the band is 3 columns on the cell's right.
  Cell thick = cell_at(0, 0, CellContent::Space);
  thick.underline = true;
  thick.pel = Pel{0, 80};
  EXPECT_EQ(lit(draw(thick)), block(0, 7, 189, 191));
  thick.geometry.origin = Point{768, 0};
  thick.geometry.rotation = 1;
  EXPECT_EQ(lit(draw(thick)), block(21, 23, 184, 191));
}

TEST(Cells, MissingGlyphIsAnInsetRectangleOutline) {
  // Inset by 32 units across and 48 up: centres in columns 1-6 and bottom
  // rows 1-9, less the inside one pixel in.
  Cell c = cell_at(0, 0, CellContent::Missing);
  EXPECT_EQ(lit(draw(c)), minus(block(1, 6, 182, 190), block(2, 5, 183, 189)));
  // A code point that no font has gives the same.
  DisplayList list;
  list.text = {U'\U0010FFFD'};
  Cell g = cell_at(0, 0, CellContent::Glyph);
  g.text_count = 1;
  EXPECT_EQ(lit(draw(list, g)), minus(block(1, 6, 182, 190), block(2, 5, 183, 189)));
}

TEST(Cells, DrcsGridIsScaledToTheCell) {
  // A 3 x 2 grid with its left column and top right element on, in an
  // 8 x 12 pixel cell: element columns split at 85.3 and 170.7 units.
  DisplayList list;
  Grid g;
  g.width = 3;
  g.height = 2;
  g.bits = {1, 0, 0,
            1, 0, 1};
  list.grids.push_back(g);
  Cell c = cell_at(0, 0, CellContent::Drcs);
  c.grid = 0;
  // Centres 16, 48, 80 are in element 0; 176, 208, 240 in element 2.
  EXPECT_EQ(lit(draw(list, c)), unite(block(0, 2, 180, 191), block(5, 7, 180, 185)));
}

TEST(Cells, LineDrawingCodesJoinAcrossCells) {
  // 0x56: a band centred at half height, h / 10 = 38.4 units thick (more
  // than a pixel): [172.8, 211.2) holds the centres 176 and 208.
  Cell across = cell_at(0, 0, CellContent::Rule);
  across.rule = 0x56;
  EXPECT_EQ(lit(draw(across)), block(0, 7, 185, 186));
  // 0x57: w / 8 = 32 units, one pixel: [112, 144) holds the centre of
  // column 3 only.
  Cell down = cell_at(0, 0, CellContent::Rule);
  down.rule = 0x57;
  EXPECT_EQ(lit(draw(down)), block(3, 3, 180, 191));
  // 0x5A: the triangle under the rising diagonal, boundary included.
  Cell wedge = cell_at(0, 0, CellContent::Rule);
  wedge.rule = 0x5A;
  PixelSet want;
  for (int c = 0; c < 8; ++c) {
    for (int b = 0; b < 12; ++b) {
      // v <= u * h / w with u = 32c + 16, v = 32b + 16: 2 (32b + 16) <= 3 (32c + 16)
      if (2 * (32 * b + 16) <= 3 * (32 * c + 16)) want.insert({c, 191 - b});
    }
  }
  EXPECT_EQ(lit(draw(wedge)), want);
}

TEST(Cells, GlyphsStayInTheirCellAndMirrorExactly) {
  DisplayList list;
  list.text = {U'A', U'R'};
  Cell a = cell_at(0, 0, CellContent::Glyph);
  a.text_first = 0;
  a.text_count = 1;
  const PixelSet plain = lit(draw(list, a));
  EXPECT_FALSE(plain.empty());
  EXPECT_TRUE(minus(plain, block(0, 7, 180, 191)).empty()) << describe(plain);
  // The cell's pixel centres are symmetric in it, so mirroring flips the
  // glyph exactly; an 'R' is not symmetric.
  DisplayList list2;
  list2.text = {U'R'};
  Cell r = cell_at(0, 0, CellContent::Glyph);
  r.text_count = 1;
  const PixelSet upright = lit(draw(list2, r));
  r.geometry.width = -256;
  const PixelSet mirrored = lit(draw(list2, r));
  PixelSet flipped;
  for (const Pixel& p : upright) flipped.insert({7 - p.first, p.second});
  EXPECT_NE(upright, flipped);
  EXPECT_EQ(mirrored, flipped);
  // Turned by 180 degrees about the far corner, the same cell: both flips.
  r.geometry = CellGeometry{Point{256, 384}, 256, 384, 2};
  const PixelSet turned = lit(draw(list2, r));
  PixelSet both;
  for (const Pixel& p : upright) both.insert({7 - p.first, 371 - p.second});
  EXPECT_EQ(turned, both);
}

TEST(Cells, GlyphInModeTwoPaintsItsWholeCell) {
  // A kanji from the Japanese font: every pixel of the cell is pattern or
  // ground, and some of each.
  DisplayList list;
  list.text = {U'\u4E9C'};
  Cell k = cell_at(8, 0, CellContent::Glyph, 7, 8);
  k.font = FontClass::Japanese;
  k.text_count = 1;
  const FrameBuffer f = draw(list, k);
  const PixelSet white = pixels_of(f, 7), blue = pixels_of(f, 8);
  EXPECT_FALSE(white.empty());
  EXPECT_FALSE(blue.empty());
  EXPECT_EQ(unite(white, blue), block(8, 15, 180, 191));
}

TEST(Cells, GlyphCacheGivesTheSameBitmapForTheSameFit) {
  GlyphCache& cache = glyphs();
  const char32_t e[] = {U'e', U'\u0301'};
  GlyphFit fit;
  fit.cell_u = 25.5;
  fit.cell_v = 40;
  fit.phase_u = 0.5;
  fit.phase_v = 0.5;
  fit.columns = 26;
  fit.rows = 40;
  auto pixels = [](const GlyphBitmap& b) {
    std::vector<uint8_t> v;
    for (int j = 0; j < b.rows; ++j) {
      for (int i = 0; i < b.columns; ++i) v.push_back(b.on(i, j) ? 1 : 0);
    }
    return v;
  };
  const GlyphBitmap first = cache.glyph(e, FontClass::Latin, fit);
  const std::vector<uint8_t> bits = pixels(first);
  const GlyphBitmap again = cache.glyph(e, FontClass::Latin, fit);
  EXPECT_EQ(first.bits, again.bits);  // the kept bitmap, not a new one
  EXPECT_EQ(pixels(again), bits);
  // The accent adds ink above the plain letter's.
  const char32_t plain[] = {U'e'};
  const GlyphBitmap letter = cache.glyph(plain, FontClass::Latin, fit);
  int top_accent = -1, top_plain = -1;
  for (int j = 0; j < 40; ++j) {
    for (int i = 0; i < 26; ++i) {
      if (bits[static_cast<size_t>(j * 26 + i)] != 0) top_accent = j;
      if (letter.on(i, j)) top_plain = j;
    }
  }
  EXPECT_GT(top_accent, top_plain + 2);
}

}  // namespace

namespace {

// Proportional text places a glyph by its ink: from a 16th of the cell, or
// ending at the cell's far side when the ink is wider than 15/16 of it.
TEST(Cells, ProportionalGlyphInkStartsAfterTheCursor) {
  // A cell 32 pixels wide and 48 high. 'L' has ink from 0.174 to 0.924 of
  // its advance: fitted to the cell, u 5.57-29.57, its stem filling column
  // 6 first (column 5 is covered 0.43); from the cursor's 16th, u 2-26,
  // columns 2-25. 'W' fills its advance: its ink ends at the far side,
  // where it was.
  auto columns = [](const PixelSet& s) {
    int lo = 1 << 20, hi = -1;
    for (const Pixel& p : s) lo = std::min(lo, p.first), hi = std::max(hi, p.first);
    return std::pair{lo, hi};
  };
  for (const auto& [letter, fixed, moved] : {std::tuple{U'L', std::pair{6, 29}, std::pair{2, 25}},
                                             std::tuple{U'W', std::pair{0, 31}, std::pair{0, 31}}}) {
    DisplayList list;
    list.text = {letter};
    Cell c;
    c.geometry = CellGeometry{Point{0, 0}, 1024, 1536, 0};
    c.content = CellContent::Glyph;
    c.text_count = 1;
    c.pattern = 7;
    EXPECT_EQ(columns(lit(draw(list, c))), fixed) << static_cast<char>(letter);
    c.ink_from_cursor = true;
    EXPECT_EQ(columns(lit(draw(list, c))), moved) << static_cast<char>(letter);
  }
}

}  // namespace
