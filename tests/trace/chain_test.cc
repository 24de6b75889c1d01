// Regions as incremental polygons: the chain along a region's outside, drawn
// back by the renderer at one pixel a cell, covers exactly the region and its
// holes; its codes for a small shape, worked by hand; the tracer takes the
// chain where it is shorter than the traced outline.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "pictures.h"
#include "render/raster/raster.h"
#include "render/render.h"
#include "trace/chain.h"
#include "trace/code.h"
#include "trace/shapes.h"

namespace {

using pixtrace::RegionMask;
using pixtrace::Shape;
using pixtrace::Vertex;

constexpr int32_t kWidth = 256, kHeight = 192;  // the strict terminal's cells

// The frame buffer's indices the code draws at one pixel a cell, rows from
// the bottom.
std::vector<uint8_t> draw_indices(const std::string& code) {
  render::raster::GlyphCache glyphs;
  render::RenderOptions ro;
  ro.width = kWidth;
  ro.height = kHeight;
  ro.profile = pixterm::ProfileId::Strict;
  const auto list = render::render_code(std::span(reinterpret_cast<const uint8_t*>(code.data()), code.size()), ro);
  const auto frame = render::raster::draw_picture(list, glyphs, kWidth, kHeight);
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) out[static_cast<size_t>(y) * kWidth + x] = frame.at(x, kHeight - 1 - y) & 15;
  return out;
}

// Two colours: the background (entry 0) and the shapes' (entry 8).
pixtrace::IndexedPicture two_colours() {
  pixtrace::IndexedPicture colours;
  colours.colours = {{255, 255, 255}, {255, 0, 0}};
  colours.values = {{7, 7, 7}, {0, 7, 0}};
  return colours;
}

std::string code_of(const std::vector<Shape>& shapes, std::string* source = nullptr) {
  pixtrace::Drawing drawing;
  drawing.shapes = shapes;
  pixtrace::CodeSettings settings;
  settings.rows = kHeight;
  const std::string s = pixtrace::drawing_source(drawing, two_colours(), settings, shapes.size());
  std::string code, messages;
  EXPECT_TRUE(pixtrace::assemble(s, code, messages)) << messages << s;
  if (source != nullptr) *source = s;
  return code;
}

// A mask from rows of text, the top row first, 'X' for the region.
RegionMask mask_of(int32_t x0, int32_t y0, const std::vector<std::string>& rows) {
  RegionMask m;
  m.x0 = x0;
  m.y0 = y0;
  m.height = static_cast<int32_t>(rows.size());
  m.width = static_cast<int32_t>(rows[0].size());
  m.cells.assign(static_cast<size_t>(m.width) * static_cast<size_t>(m.height), 0);
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x)
      m.cells[static_cast<size_t>(y) * m.width + x] = rows[static_cast<size_t>(m.height - 1 - y)][static_cast<size_t>(x)] == 'X';
  return m;
}

// The region and its holes: the cells the outside (8-connected round the
// box) cannot reach without crossing the region.
std::vector<uint8_t> region_and_holes(const RegionMask& m) {
  const int32_t w = m.width + 2, h = m.height + 2;
  std::vector<uint8_t> outside(static_cast<size_t>(w) * h, 0);
  std::vector<std::pair<int32_t, int32_t>> stack{{0, 0}};
  outside[0] = 1;
  while (!stack.empty()) {
    const auto [x, y] = stack.back();
    stack.pop_back();
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx) {
        const int32_t nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
        uint8_t& o = outside[static_cast<size_t>(ny) * w + nx];
        if (o != 0 || m.at(m.x0 + nx - 1, m.y0 + ny - 1)) continue;
        o = 1;
        stack.push_back({nx, ny});
      }
  }
  std::vector<uint8_t> want(static_cast<size_t>(kWidth) * kHeight, 0);
  for (int32_t y = 0; y < m.height; ++y)
    for (int32_t x = 0; x < m.width; ++x)
      if (outside[static_cast<size_t>(y + 1) * w + x + 1] == 0)
        want[static_cast<size_t>(m.y0 + y) * kWidth + m.x0 + x] = 8;
  return want;
}

// The chain is a closed walk of single steps through the region's cells.
void expect_chain_of(const RegionMask& m, const std::vector<Vertex>& cells) {
  ASSERT_FALSE(cells.empty());
  for (size_t k = 0; k < cells.size(); ++k) {
    const Vertex a = cells[k], b = cells[(k + 1) % cells.size()];
    EXPECT_TRUE(m.at(a.x, a.y)) << a.x << "," << a.y;
    if (cells.size() > 1) {
      EXPECT_EQ(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y)), 1) << k;
    }
  }
}

void expect_drawn_exactly(const RegionMask& m, const std::string& name) {
  SCOPED_TRACE(name);
  const pixtrace::Chain chain = pixtrace::outer_chain(m);
  expect_chain_of(m, chain.cells);
  Shape shape{Shape::Kind::Chain, 1, chain.cells, 0};
  const std::vector<uint8_t> drawn = draw_indices(code_of({shape}));
  const std::vector<uint8_t> want = region_and_holes(m);
  EXPECT_EQ(chain.enclosed, std::count(want.begin(), want.end(), 8));
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      ASSERT_EQ(drawn[static_cast<size_t>(y) * kWidth + x], want[static_cast<size_t>(y) * kWidth + x]) << x << "," << y;
}

TEST(Chain, DrawsExactlyTheRegionAndItsHoles) {
  const struct {
    const char* name;
    int32_t x0, y0;
    std::vector<std::string> rows;
  } cases[] = {
      {"one cell", 40, 40, {"X"}},
      {"L", 10, 10, {"X..", "X..", "XXX"}},
      // Up to the right: the diagonal steps go round its top left side and
      // its bottom right side; down to the right: its bottom left side needs
      // the cells between.
      {"staircase up", 60, 20, {"...XX", "..XX.", ".XX..", "XX..."}},
      {"staircase down", 80, 20, {"XX...", ".XX..", "..XX.", "...XX"}},
      {"thin staircase", 100, 20, {"..XX", ".XX.", "XX..", "X..."}},
      {"ring", 120, 60, {"XXXXX", "X...X", "X.X.X", "X...X", "XXXXX"}},
      // Meets itself at corners: what it closes off there is outside.
      {"corners", 140, 60, {"XX.XX", "X.X.X", "XXXXX"}},
      {"comb", 150, 100, {"X.X.X.X", "XXXXXXX", "X.X.X.X", "X.X.X.X"}},
      {"lower left corner", 0, 0, {"X..", "XX.", "XXX"}},
      {"upper right corner", 252, 188, {"XXXX", ".XXX", "..XX", "..X."}},
  };
  for (const auto& c : cases) expect_drawn_exactly(mask_of(c.x0, c.y0, c.rows), c.name);
}

TEST(Chain, DrawsExactlyAnyRegion) {
  // The 4-connected region round the middle of random 9 x 9 patterns.
  std::mt19937 random(17);
  for (int n = 0; n < 150; ++n) {
    RegionMask m;
    m.x0 = 20 + 10 * (n % 20);
    m.y0 = 20 + 12 * (n / 20);
    m.width = m.height = 9;
    std::vector<uint8_t> pattern(81);
    const unsigned density = 45 + random() % 30;
    for (uint8_t& p : pattern) p = random() % 100 < density;
    pattern[40] = 1;
    m.cells.assign(81, 0);
    std::vector<int32_t> stack{40};
    m.cells[40] = 1;
    while (!stack.empty()) {
      const int32_t at = stack.back();
      stack.pop_back();
      const int32_t x = at % 9, y = at / 9;
      for (const int32_t next : {x > 0 ? at - 1 : -1, x < 8 ? at + 1 : -1, y > 0 ? at - 9 : -1, y < 8 ? at + 9 : -1})
        if (next >= 0 && pattern[static_cast<size_t>(next)] != 0 && m.cells[static_cast<size_t>(next)] == 0) {
          m.cells[static_cast<size_t>(next)] = 1;
          stack.push_back(next);
        }
    }
    expect_drawn_exactly(m, "pattern " + std::to_string(n));
    if (HasFatalFailure()) return;
  }
}

TEST(Chain, CodesOfAnLShape) {
  // Round the outside: down from the top, along the bottom, back along it
  // and up past the corner, the cells (10,12) (10,11) (10,10) (11,10)
  // (12,10) (11,10) (10,11). It starts where the run down ends, at (10,10):
  // east, east, west, north-west, north; the run down is the closing edge.
  // The step starts (+1, +1); west needs dx negated: 00 01. Codes 01 01 00,
  // 01 01 11, 10 and two 00 of padding.
  const pixtrace::Chain chain = pixtrace::outer_chain(mask_of(10, 10, {"X..", "X..", "XXX"}));
  ASSERT_EQ(chain.cells.size(), 7u);
  EXPECT_EQ(chain.cells[0], (Vertex{10, 10}));
  EXPECT_EQ(chain.enclosed, 5);
  const std::string head = "bit8\nselectcolor 0\nsetcolor (7,7,7)\ncolors (0,7,0)\nsrectfa 0 0 255 191\n";
  {
    // After the background: SELECT COLOR 8 (one address byte, the entry in
    // bits 5-2), POINT SET (10, 10), INCRPOLY, the step (1, 1), the codes,
    // all in GR. It leaves the drawing point at its start, the upper right
    // corner of a rectangle drawn from there.
    const std::vector<Shape> shapes = {{Shape::Kind::Chain, 1, chain.cells, 0},
                                       {Shape::Kind::Rectangle, 1, {{5, 5}, {10, 10}}, 0}};
    std::string source;
    const std::string code = code_of(shapes, &source);
    EXPECT_EQ(source, head + "selectcolor 8\npseta 10 10\ngset 0x57 0x3b\npoints 1 1\ngset 0x57 0x54 0x57 0x60\n"
                             "rectfa 5 5\n");
    std::string background, messages;
    ASSERT_TRUE(pixtrace::assemble(head, background, messages));
    EXPECT_EQ(code.substr(background.size(), 13), std::string("\xBE\xE0" "\xA4\xC0\xC9\xD2\xBB\xC0\xC0\xC9\xD4\xD7\xE0"));
  }
  // A red rectangle that leaves the drawing point at the chain's start, the
  // chain in white from there (no set point), which leaves it there for a
  // red rectangle whose upper right corner it is.
  const std::vector<Shape> shapes = {{Shape::Kind::Rectangle, 1, {{5, 10}, {10, 15}}, 0},
                                     {Shape::Kind::Chain, 0, chain.cells, 0},
                                     {Shape::Kind::Rectangle, 1, {{5, 5}, {10, 10}}, 0}};
  std::string source;
  const std::string code = code_of(shapes, &source);
  EXPECT_EQ(source, head + "selectcolor 8\nsrectfa 5 10 10 15\nselectcolor 0\ngset 0x57 0x3b\npoints 1 1\n"
                           "gset 0x57 0x54 0x57 0x60\nselectcolor 8\nrectfa 5 5\n");
  const std::vector<uint8_t> drawn = draw_indices(code);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const bool first = x >= 5 && x <= 10 && y >= 10 && y <= 15;
      const bool l = (x == 10 && y >= 10 && y <= 12) || (y == 10 && x >= 10 && x <= 12);
      const bool last = x >= 5 && x <= 10 && y >= 5 && y <= 10;
      ASSERT_EQ(drawn[static_cast<size_t>(y) * kWidth + x], last || (first && !l) ? 8 : 0) << x << "," << y;
    }
}

TEST(Chain, TracerTakesTheShorterForm) {
  // A disc of radius 30, whose outline needs a few vertices and whose chain
  // many codes, and a frame of 5 x 4 cells, whose chain (a set point, the
  // opcode, the step and 12 codes in 4 bytes) is shorter than an outline of
  // four or more vertices, and exact.
  pixtrace::IndexedPicture picture = two_colours();
  picture.width = kWidth;
  picture.height = kHeight;
  picture.index.assign(static_cast<size_t>(kWidth) * kHeight, 0);
  RegionMask disc;
  disc.x0 = 50;
  disc.y0 = kHeight - 1 - 120;
  disc.width = disc.height = 61;
  disc.cells.assign(61 * 61, 0);
  for (int32_t r = 60; r <= 120; ++r)
    for (int32_t c = 50; c <= 110; ++c)
      if ((c - 80) * (c - 80) + (r - 90) * (r - 90) <= 900) {
        picture.index[static_cast<size_t>(r) * kWidth + c] = 1;
        disc.cells[static_cast<size_t>(120 - r) * 61 + (c - 50)] = 1;
      }
  // The frame: rows 20-23 from the top, columns 200-204.
  auto in_frame = [](int32_t c, int32_t r) {
    return c >= 200 && c <= 204 && r >= 20 && r <= 23 && (c == 200 || c == 204 || r == 20 || r == 23);
  };
  for (int32_t r = 20; r <= 23; ++r)
    for (int32_t c = 200; c <= 204; ++c)
      if (in_frame(c, r)) picture.index[static_cast<size_t>(r) * kWidth + c] = 1;
  const pixtrace::Drawing drawing = pixtrace::trace_shapes(picture, {.min_area = 1, .tolerance = 1.0});
  // The disc, the frame, the frame's hole.
  ASSERT_EQ(drawing.shapes.size(), 3u);
  const Shape& round = drawing.shapes[0];
  const Shape& frame = drawing.shapes[1];
  EXPECT_EQ(round.kind, Shape::Kind::Polygon);
  EXPECT_LT(pixtrace::statement_bytes(round),
            pixtrace::chain_statement_bytes(pixtrace::chain_code(pixtrace::outer_chain(disc).cells)));
  ASSERT_EQ(frame.kind, Shape::Kind::Chain);
  EXPECT_EQ(pixtrace::statement_bytes(frame), 12u);
  EXPECT_EQ(drawing.shapes[2].kind, Shape::Kind::Rectangle);
  // The frame's chain covers the frame and its hole, and nothing else.
  const std::vector<uint8_t> drawn = draw_indices(code_of({frame}));
  for (int32_t y = 160; y < 180; ++y)
    for (int32_t x = 190; x < 210; ++x) {
      const int32_t r = kHeight - 1 - y;
      const bool in = x >= 200 && x <= 204 && r >= 20 && r <= 23;
      ASSERT_EQ(drawn[static_cast<size_t>(y) * kWidth + x], in ? 8 : 0) << x << "," << y;
    }
}

}  // namespace

TEST(Chain, AnOutlineWithNoAreaGivesWayToTheChain) {
  // Small random blobs traced at the tracer's tolerances: potrace flattens
  // the outline of some to two vertices, or three on one line, which would
  // draw a line and lose the region; those regions are drawn as their chain
  // however long it is. Every blob keeps a shape with area.
  std::mt19937 random(5);
  int chains = 0;
  for (int n = 0; n < 400; ++n) {
    pixtrace::IndexedPicture picture = two_colours();
    picture.width = picture.height = 12;
    picture.index.assign(144, 0);
    int32_t c = 5, r = 5;
    picture.index[static_cast<size_t>(r) * 12 + c] = 1;
    for (int k = 3 + static_cast<int>(random() % 5); k > 0; --k) {
      const unsigned d = random() % 4;
      c = std::clamp<int32_t>(c + (d == 0) - (d == 1), 1, 10);
      r = std::clamp<int32_t>(r + (d == 2) - (d == 3), 1, 10);
      picture.index[static_cast<size_t>(r) * 12 + c] = 1;
    }
    for (const double tolerance : {0.5, 1.0, 2.0, 3.0}) {
      const pixtrace::Drawing drawing =
          pixtrace::trace_shapes(picture, {.min_area = 1, .tolerance = tolerance});
      ASSERT_FALSE(drawing.shapes.empty()) << "blob " << n;
      for (const Shape& s : drawing.shapes) {
        if (s.kind == Shape::Kind::Chain) ++chains;
        if (s.kind != Shape::Kind::Polygon) continue;
        int64_t twice_area = 0;
        for (size_t k = 0; k < s.vertices.size(); ++k) {
          const Vertex& a = s.vertices[k];
          const Vertex& b = s.vertices[(k + 1) % s.vertices.size()];
          twice_area += int64_t{a.x} * b.y - int64_t{b.x} * a.y;
        }
        EXPECT_NE(twice_area, 0) << "blob " << n << " at tolerance " << tolerance;
      }
    }
  }
  EXPECT_GT(chains, 0);  // the case arises
}
