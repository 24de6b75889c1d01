// Any code gives a picture: every prefix of the example codes, and random
// bytes, drawn through the interpreter and the raster without a fault (the
// sanitizers watch), and degenerate ops painted safely.
#include <gtest/gtest.h>

#include <random>

#include "render/raster/png.h"
#include "render/raster/raster.h"
#include "render/render.h"
#include "tests/raster/raster_test_helpers.h"
#include "tests/support/test_support.h"

namespace {

using namespace render;
using namespace render::raster;
using namespace raster_testing;


BufferRasteriser& buffers() {
  static BufferRasteriser painter(glyphs());
  return painter;
}

void draw_bytes(const std::string& code, int32_t w, int32_t h) {
  RenderOptions options;
  options.width = w;
  options.height = h;
  options.buffers = &buffers();
  const DisplayList list =
      render_code(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(code.data()), code.size()), options);
  const FrameBuffer f = draw_picture(list, glyphs(), w, h);
  ASSERT_EQ(f.pixels().size(), static_cast<size_t>(w) * static_cast<size_t>(h));
  for (Index i : f.pixels()) ASSERT_LT(i, 16);
}

TEST(Robustness, EveryPrefixOfTheExamplesDraws) {
  for (const char* name : {"house.7", "house.8", "palette.7", "textpage.8"}) {
    const std::string code = testing_support::read_file(std::string(SOURCE_ROOT) + "/tests/golden/" + name + ".nap");
    ASSERT_FALSE(code.empty()) << name;
    for (size_t n = 0; n <= code.size(); ++n) draw_bytes(code.substr(0, n), 48, 36);
  }
}

TEST(Robustness, RandomCodeDraws) {
  std::mt19937 rng(20261224);
  for (int k = 0; k < 300; ++k) {
    std::string code(1 + rng() % 96, '\0');
    for (char& c : code) c = static_cast<char>(rng());
    draw_bytes(code, 40, 30);
  }
}

TEST(Robustness, DegenerateOpsPaintSafely) {
  DisplayList list = empty_list();
  // Vertex and text ranges past the ends, a grid index past the end, a
  // short grid, zero and huge cells, a scroll by a huge distance.
  Polyline p;
  p.first = 5;
  p.count = 1000;
  list.ops.push_back(op(p));
  Area a;
  a.first = 0;
  a.count = 3;
  a.fill.pattern = FillPattern::Mask;
  a.fill.mask_size = Pel{-7, 3};
  a.fill.grid = 9;
  list.points = {Point{0, 0}, Point{INT32_MAX, 0}, Point{0, INT32_MIN}};
  list.ops.push_back(op(a));
  Grid short_grid;
  short_grid.width = 4;
  short_grid.height = 4;
  short_grid.bits = {1};
  list.grids.push_back(short_grid);
  Cell c;
  c.content = CellContent::Drcs;
  c.grid = 0;
  c.pattern = 7;
  c.geometry = CellGeometry{Point{0, 0}, 300, 300, 1};
  list.ops.push_back(op(c));
  c.content = CellContent::Glyph;
  c.text_first = 100;
  c.text_count = 3;
  list.ops.push_back(op(c));
  c.geometry = CellGeometry{Point{-32768, -32768}, 32767, -32767, 3};
  c.text_first = 0;
  c.text_count = 0;
  list.ops.push_back(op(c));
  list.text = {U'W'};
  c.text_count = 1;
  c.geometry = CellGeometry{Point{0, 0}, 32767, 32767, 0};
  list.ops.push_back(op(c));
  c.geometry.width = 0;
  list.ops.push_back(op(c));
  Scroll s;
  s.bounds = Box{-100, -100, 9000, 7000};
  s.shift = Point{INT32_MAX / 4, INT32_MIN / 4};
  list.ops.push_back(op(s));
  s.kind = Scroll::Kind::Field;
  s.carried = INT32_MAX / 4;
  list.ops.push_back(op(s));
  const FrameBuffer f = draw_picture(list, glyphs(), 64, 48);
  EXPECT_EQ(f.pixels().size(), 64u * 48u);
  Collected sink;
  EXPECT_TRUE(write_animated_png(list, glyphs(), 64, 48, sink.writer));

  // A glyph far larger than the raster is rasterised where it meets the
  // raster only: the middle of a 'W' four screens wide.
  DisplayList big = empty_list();
  big.text = {U'W'};
  Cell w;
  w.content = CellContent::Glyph;
  w.text_count = 1;
  w.pattern = 7;
  w.geometry = CellGeometry{Point{-16000, -8000}, 32767, 32767, 0};
  big.ops.push_back(op(w));
  const FrameBuffer g = draw_picture(big, glyphs(), 1024, 768);
  EXPECT_FALSE(lit(g).empty());
}

}  // namespace
