// A small rasteriser of display-list ops onto an element grid that covers a
// region of the unit screen: the storage buffers of DRCS characters and
// programmable masks, drawn with the same rules as the picture with the
// buffer's elements in place of pixels. It also serves the tests, which draw
// a display list onto a 256 x 192 grid over the display area.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/display_list.h"

namespace render {

class GlyphSource;

// A grid of cols x rows elements over the region [0, Rw) x [0, Rh) of the
// unit screen, Rw = w_num / w_den and Rh = h_num / h_den units.
struct GridMapping {
  int32_t cols = 0;
  int32_t rows = 0;
  int64_t w_num = 8192;
  int64_t w_den = 1;
  int64_t h_num = 6144;
  int64_t h_den = 1;
};

// Receives the painted elements: the element (c, b), b from the bottom,
// painted with an index.
class ElementSink {
 public:
  virtual ~ElementSink() = default;
  virtual void paint(int32_t c, int32_t b, Index index) = 0;
  // The index of an element, for scrolls.
  virtual Index get(int32_t c, int32_t b) const = 0;
  virtual void set(int32_t c, int32_t b, Index index) = 0;
};

class GridRaster {
 public:
  GridRaster(GridMapping mapping, const GlyphSource* glyphs) : m_(mapping), glyphs_(glyphs) {}

  // Paints one op; `list` holds the op's vertices, text and grids.
  void draw(const OpBody& op, const DisplayList& list, ElementSink& sink);

 private:
  // Anchor element of a point.
  int64_t col_of(int64_t x) const;
  int64_t row_of(int64_t y) const;
  int32_t brush_w(int32_t pdx) const;
  int32_t brush_h(int32_t pdy) const;

  // Coverage of the current op, accumulated from rectangles of elements.
  void cover_begin();
  void cover_rect(int64_t c0, int64_t b0, int64_t c1, int64_t b1);  // inclusive
  void cover_stamp(int64_t c, int64_t b, const Pel& pel);
  void cover_segment(Point from, Point to, const Pel& pel, LineTexture texture);
  void cover_outline(std::span<const Point> pts, bool closed, const Pel& pel, LineTexture texture);
  void cover_end();  // coverage_ now holds 0/1 per element
  void paint_cover(Index index, ElementSink& sink) const;

  void draw_area(const Area& a, const DisplayList& list, ElementSink& sink);
  void draw_cell(const Cell& cell, const DisplayList& list, ElementSink& sink);
  bool pattern_on(const Fill& fill, const DisplayList& list, int32_t c, int32_t b) const;

  GridMapping m_;
  const GlyphSource* glyphs_;
  std::vector<int32_t> diff_;
  std::vector<uint8_t> coverage_;
  std::vector<int32_t> coverage_sum_;
  // The box of elements the current op covers, inclusive.
  int32_t bc0_ = 0, bb0_ = 0, bc1_ = -1, bb1_ = -1;
  std::vector<uint8_t> glyph_bits_;
  std::vector<Index> scroll_copy_;
  int64_t budget_ = 0;
};

// A grid of indices, for tests and buffers: index 0 everywhere at the start.
class IndexGrid : public ElementSink {
 public:
  IndexGrid(int32_t cols, int32_t rows) : cols_(cols), rows_(rows), cells_(static_cast<size_t>(cols) * static_cast<size_t>(rows), 0) {}
  void paint(int32_t c, int32_t b, Index index) override { cells_[at(c, b)] = index; }
  Index get(int32_t c, int32_t b) const override { return cells_[at(c, b)]; }
  void set(int32_t c, int32_t b, Index index) override { cells_[at(c, b)] = index; }
  int32_t cols() const { return cols_; }
  int32_t rows() const { return rows_; }

 private:
  size_t at(int32_t c, int32_t b) const { return static_cast<size_t>(b) * static_cast<size_t>(cols_) + static_cast<size_t>(c); }
  int32_t cols_;
  int32_t rows_;
  std::vector<Index> cells_;
};

// Draws a whole display list onto a grid over the display area.
void draw_display_list(const DisplayList& list, IndexGrid& grid, const GlyphSource* glyphs = nullptr);

}  // namespace render
