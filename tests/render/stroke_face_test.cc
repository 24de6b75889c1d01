// The stroke face as data: the ink of each primary glyph against its width
// class, the supplementary table against the character sets, and the weight
// of horizontal strokes by cell height.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/charsets.h"
#include "render/stroke_face.h"

namespace {

using namespace render;

// The lowest x of a glyph's points, -1 without ink.
int leftmost(std::string_view strokes) {
  int least = -1;
  for (size_t i = 0; i + 1 < strokes.size(); ++i) {
    if (strokes[i] == ' ') continue;
    if (least < 0 || strokes[i] - '0' < least) least = strokes[i] - '0';
    ++i;
  }
  return least;
}

TEST(StrokeFace, PrimaryInkSpansItsWidthClassFromColumnZero) {
  // The width classes of the primary set (SPACE, of class 6, has no ink).
  struct Class {
    int width;
    std::string_view glyphs;
  };
  const Class classes[] = {
      {0, "!'.:il|"},
      {1, "()1`"},
      {2, ",;I^t"},
      {3, "\"[]j"},
      {4, "-023456789<>ABCDEFHJKLNPRSUabcdefghknopqrsuyz{}"},
      {5, "#=?GQ"},
      {6, "$%&*+/@MOTVWXYZ\\_mvwx~\x7f"},
  };
  std::string seen;
  for (const Class& c : classes) {
    for (char ch : c.glyphs) {
      const StrokeGlyph& g = kStrokePrimary[static_cast<size_t>(ch - 0x20)];
      EXPECT_EQ(ink_columns(g.strokes), c.width + 1) << "'" << ch << "'";
      EXPECT_EQ(leftmost(g.strokes), 0) << "'" << ch << "'";
      seen += ch;
    }
  }
  EXPECT_EQ(seen.size(), 95u);  // every code but SPACE, each once
  EXPECT_EQ(ink_columns(kStrokePrimary[0].strokes), 0);
}

TEST(StrokeFace, SupplementaryFollowsTheCharacterSet) {
  for (uint8_t code = 0x20; code <= 0x7F; ++code) {
    const SupplementaryCode s = supplementary_code(code);
    const StrokeGlyph& g = kStrokeSupplementary[code - 0x20];
    EXPECT_EQ(g.code_point, s.code_point) << std::hex << int{code};
    if (s.kind == SupplementaryKind::None) continue;
    const StrokeGlyph* found = find_stroke_glyph(s.code_point);
    ASSERT_NE(found, nullptr) << std::hex << int{code};
    EXPECT_EQ(found->code_point, s.code_point);
    EXPECT_GT(ink_columns(found->strokes), 0) << std::hex << int{code};
    // Spacing glyphs start at column 0 like the primary ones; accents lie in
    // the rows above the cap line or below the baseline.
    if (s.kind != SupplementaryKind::NonSpacing) {
      EXPECT_EQ(leftmost(g.strokes), 0) << std::hex << int{code};
      continue;
    }
    StrokeCluster alone;
    alone.glyph[0] = &g;
    alone.count = 1;
    for_each_stroke(alone, [&](double, double y0, double, double y1) {
      for (double y : {y0, y1}) EXPECT_TRUE(y >= 8 || y <= 2) << std::hex << int{code} << ": row " << y;
    });
  }
  EXPECT_EQ(find_stroke_glyph(0x00A0), &kStrokePrimary[0]);  // under accents drawn alone
  EXPECT_EQ(find_stroke_glyph(0xFF71), nullptr);             // katakana: another font's
  EXPECT_EQ(find_stroke_glyph(0x203E), nullptr);
}

TEST(StrokeFace, PlacementCentresFixedTextAndStartsProportionalTextAtTheCursor) {
  struct Case {
    std::u32string cluster;
    StrokePlacement placement;
    std::vector<double> offsets;
  };
  const Case cases[] = {
      {U"i", StrokePlacement::Centred, {3.5}},
      {U"M", StrokePlacement::Centred, {0.5}},
      {U"A", StrokePlacement::Centred, {1.5}},
      {U"i", StrokePlacement::FromCursor, {0.5}},
      {U"A", StrokePlacement::FromCursor, {0.5}},
      // Marks over the ink's middle: 'e' spans columns 1.5-6.5 (middle 4), a
      // mark is centred on 3.5 of its own.
      {U"e\u0301\u0327", StrokePlacement::Centred, {1.5, 0.5, 0.5}},
      {U"e\u0301", StrokePlacement::FromCursor, {0.5, -0.5}},
      // Over a narrow glyph at the cursor the acute (columns 2-4) would start
      // left of the cell: it starts at the cell's edge.
      {U"i\u0301", StrokePlacement::FromCursor, {0.5, -2}},
      {U"\u00a0\u0308", StrokePlacement::Centred, {0.5, 0.5}},
  };
  for (const Case& c : cases) {
    StrokeCluster placed;
    ASSERT_TRUE(place_strokes(c.cluster, c.placement, placed));
    ASSERT_EQ(placed.count, c.offsets.size());
    for (size_t k = 0; k < placed.count; ++k) EXPECT_EQ(placed.offset[k], c.offsets[k]) << k;
  }
  // The accented i and j are dotless; a cluster the face lacks is refused
  // whole.
  StrokeCluster placed;
  ASSERT_TRUE(place_strokes(std::u32string(U"i\u0301"), StrokePlacement::Centred, placed));
  EXPECT_EQ(placed.glyph[0]->code_point, 0x0131u);
  ASSERT_TRUE(place_strokes(std::u32string(U"j\u0302"), StrokePlacement::Centred, placed));
  EXPECT_EQ(placed.glyph[0]->strokes, "36312000");
  EXPECT_FALSE(place_strokes(std::u32string(U"e\u20dd"), StrokePlacement::Centred, placed));
  EXPECT_FALSE(place_strokes(std::u32string(), StrokePlacement::Centred, placed));
}

TEST(StrokeFace, HorizontalStrokesThickenWithTheCellHeight) {
  // Display rows (1/480 of 6400 units) by cell height in 1/256 (32 units).
  const std::pair<int64_t, int32_t> cases[] = {
      {0, 1}, {8, 1}, {9, 2}, {10, 2}, {24, 2}, {25, 3}, {32, 3}, {33, 4}, {40, 4}, {41, 5}, {-40, 4},
  };
  for (auto [height, rows] : cases) EXPECT_EQ(stroke_rows(32 * height), rows) << height << "/256";
  EXPECT_EQ(stroke_rows(257), 2);
  // In pixels of pictures of 8192 x 6400 units: vertical strokes 0.3 k
  // columns of 640 for a cell k/256 wide, at least one such column;
  // horizontal ones whole rows of 480; each at least a pixel.
  struct Pen {
    int64_t w, h;
    int32_t width, height;  // the picture
    int32_t across, up;
  };
  const Pen pens[] = {
      {192, 320, 640, 480, 2, 2},    // 1.8 columns
      {192, 320, 1024, 768, 3, 3},   // 2.88 x 3.2 pixels
      {160, 320, 1024, 768, 2, 3},   // 2.4 pixels
      {96, 256, 1024, 768, 2, 2},    // 0.9 columns make one, 1.6 pixels
      {384, 1280, 640, 480, 4, 4},   // 3.6 columns, 4 rows
      {192, 320, 256, 192, 1, 1},
      {64, 96, 256, 192, 1, 1},
  };
  for (const Pen& p : pens) {
    const StrokePen pen = stroke_pen(p.w, p.h, 8192.0 / p.width, 6400.0 / p.height);
    EXPECT_EQ(pen.across, p.across) << p.w << " x " << p.h << " at " << p.width;
    EXPECT_EQ(pen.up, p.up) << p.w << " x " << p.h << " at " << p.width;
  }
}

}  // namespace
