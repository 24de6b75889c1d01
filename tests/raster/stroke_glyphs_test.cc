// Glyphs of the stroke face painted from hand-made display lists on a raster
// of 640 x 480 (pixels of 12.8 x 12.8 units): pens stepped along the strokes,
// their weight by the cell's size, and the monospaced font for what the face
// lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "render/raster/raster.h"
#include "tests/raster/raster_test_helpers.h"

namespace {

using namespace render;
using namespace render::raster;
using namespace raster_testing;


// One cell of w x h units with its field origin at (0, 0), the lower left
// corner of the picture.
struct Drawn {
  FontClass font = FontClass::Stroke;
  int32_t display_height = 6144;
  bool ink_from_cursor = false;
};

FrameBuffer draw(std::u32string text, int32_t w, int32_t h, Drawn how = {}) {
  DisplayList list;
  list.display_height = how.display_height;
  list.text.assign(text.begin(), text.end());
  Cell cell;
  cell.geometry = CellGeometry{Point{0, 0}, w, h, 0};
  cell.content = CellContent::Glyph;
  cell.font = how.font;
  cell.ink_from_cursor = how.ink_from_cursor;
  cell.text_count = static_cast<uint8_t>(text.size());
  cell.pattern = 7;
  list.ops.push_back(op(cell));
  return draw_picture(list, glyphs(), 640, 480);
}

// Rows of the picture as text, from bottom row `top` down to bottom row
// `bottom`, columns 0 to `columns` - 1: '#' lit, '.' not.
std::vector<std::string> rows_of(const FrameBuffer& f, int32_t top, int32_t bottom, int32_t columns) {
  std::vector<std::string> out;
  for (int32_t b = top; b >= bottom; --b) {
    std::string row;
    for (int32_t c = 0; c < columns; ++c) row += f.at(c, f.height() - 1 - b) != 0 ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

TEST(StrokeGlyphs, PensSteppedAlongTheStrokes) {
  // A 6/256 x 10/256 cell, 192 x 320 units: 15 x 25 pixels, centres at
  // half pixels. Columns x map to u = (x + offset) 15/8 pixels, rows y to
  // v = 7 (y + 1) 25/72: y 2, 5, 8 anchor at rows 7, 15, 22 (the last centre
  // below v + 1). The pen is 2 columns (0.3 x 6 columns of 12.8 units, 1.8
  // pixels) by 2 rows (2 rows of 6400/480 units, 2.08 pixels), from the
  // anchor rightward and downward.
  struct Case {
    std::u32string text;
    std::vector<std::string> want;  // bottom rows 22 down to 6, columns 0-14
  };
  std::vector<std::string> l(17, ".......##......");  // x 0 at offset 3.5: column 7
  std::vector<std::string> dash(17, "...............");
  // x 0-4 at offset 1.5: columns 3-10 anchored, the pen reaching 11.
  dash[22 - 15] = dash[22 - 14] = "...#########...";
  // Offset 0.5: x 0, 3, 6 anchor at columns 1, 7, 12. (1, 22) to (7, 15)
  // steps down a row at a time with the column rounded: 1 2 3 4 4 5 6 7;
  // (7, 15) to (12, 22): 7 8 8 9 10 11 11 12.
  const std::vector<std::string> m = {
      ".##.........##.",  // 22
      ".###.......###.",
      ".####......###.",  // 20
      ".#####....####.",
      ".##.##...#####.",
      ".##.###.###.##.",
      ".##..#####..##.",  // 16
      ".##...####..##.",
      ".##....##...##.",  // 14
      ".##.........##.", ".##.........##.", ".##.........##.", ".##.........##.",  // 13-10
      ".##.........##.", ".##.........##.", ".##.........##.", ".##.........##.",  // 9-6
  };
  const Case cases[] = {{U"l", l}, {U"-", dash}, {U"M", m}};
  // Proportional text starts the ink half a column from the cell's edge:
  // 'l' at 0.94 pixels, anchored at column 1.
  EXPECT_EQ(lit(draw(U"l", 192, 320, {.ink_from_cursor = true})), block(1, 2, 479 - 22, 479 - 6));
  for (const Case& c : cases) {
    const FrameBuffer f = draw(c.text, 192, 320);
    EXPECT_EQ(rows_of(f, 22, 6, 15), c.want) << "glyph " << static_cast<uint32_t>(c.text[0]);
    // Nothing outside those rows and columns.
    EXPECT_EQ(lit(f).size(), [&] {
      size_t n = 0;
      for (const std::string& r : c.want) n += static_cast<size_t>(std::count(r.begin(), r.end(), '#'));
      return n;
    }()) << "glyph " << static_cast<uint32_t>(c.text[0]);
  }
}

TEST(StrokeGlyphs, BaselineAndCapLineOnTheTerminalsRows) {
  // On the terminal's 480 rows of 6400 units a 10/256 cell is 24 rows; the
  // baseline is 7 rows above its bottom row and the cap line 21, and the pen
  // of 2 rows hangs from them: 'l' covers rows 6-21, and so does 'H'.
  const FrameBuffer l = draw(U"l", 192, 320, {.display_height = 6400});
  EXPECT_EQ(lit(l), block(7, 8, 479 - 21, 479 - 6));
  std::set<int32_t> rows;
  for (const Pixel& p : lit(draw(U"H", 192, 320, {.display_height = 6400}))) rows.insert(479 - p.second);
  EXPECT_EQ(*rows.begin(), 6);
  EXPECT_EQ(*rows.rbegin(), 21);
}

TEST(StrokeGlyphs, WeightGrowsWithTheCell) {
  // '-' (x 0-4, y 5) for its rows and 'l' (x 0, y 2-8) for its columns:
  // rows of 6400/480 units and 0.3 k columns of 8192/640 (at least one) for
  // a cell k/256 wide, each rounded to pixels of 12.8 units.
  struct Case {
    int32_t w, h;
    size_t dash_rows, l_columns;
  };
  const Case cases[] = {
      {192, 256, 1, 2},   // 8/256 high: one display row
      {192, 320, 2, 2},   // 10/256: two
      {384, 800, 3, 4},   // 25/256: three; 12/256 wide: 3.6 columns
      {192, 1280, 4, 2},  // 40/256: four (53.3 units, 4.2 pixels)
      {64, 96, 1, 1},     // a narrow cell still has a column
  };
  for (const Case& c : cases) {
    const PixelSet dash = lit(draw(U"-", c.w, c.h));
    std::set<int32_t> rows, columns;
    for (const Pixel& p : dash) rows.insert(p.second);
    for (const Pixel& p : lit(draw(U"l", c.w, c.h))) columns.insert(p.first);
    EXPECT_EQ(rows.size(), c.dash_rows) << c.w << " x " << c.h;
    EXPECT_EQ(columns.size(), c.l_columns) << c.w << " x " << c.h;
  }
}

TEST(StrokeGlyphs, WhatTheFaceLacksComesFromTheMonospacedFont) {
  // Katakana and the overline of the set 'A' are not in the face.
  for (char32_t cp : {char32_t{0xFF71}, char32_t{0x203E}}) {
    const PixelSet stroke = lit(draw(std::u32string(1, cp), 192, 320));
    EXPECT_EQ(stroke, lit(draw(std::u32string(1, cp), 192, 320, {.font = FontClass::Latin}))) << std::hex << static_cast<uint32_t>(cp);
    EXPECT_FALSE(stroke.empty()) << std::hex << static_cast<uint32_t>(cp);
  }
  // A mark the face lacks sends the whole cluster there.
  const std::u32string circled = U"e\u20dd";
  EXPECT_EQ(lit(draw(circled, 192, 320)), lit(draw(circled, 192, 320, {.font = FontClass::Latin})));
}

}  // namespace
