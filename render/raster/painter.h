// The index raster and the geometry that paints it: brush stamps merged into
// row spans, segments stepped between anchor pixels with their line texture,
// even-odd area fills by scanline over a sorted edge table with fill patterns
// and masks, clears and scrolls. Every test of which pixel a shape touches is
// done in integers on the pixel grid.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "render/display_list.h"
#include "render/raster/grid.h"

namespace render::raster {

// W x H colour-map indices, stored top row first.
class FrameBuffer {
 public:
  FrameBuffer(int32_t width, int32_t height, Index fill = 0)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), fill) {}

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // Column c, row r from the top.
  Index at(int32_t c, int32_t r) const { return pixels_[static_cast<size_t>(r) * static_cast<size_t>(width_) + static_cast<size_t>(c)]; }
  // The row counted from the bottom.
  Index* bottom_row(int64_t b) { return &pixels_[static_cast<size_t>(height_ - 1 - b) * static_cast<size_t>(width_)]; }
  const Index* top_row(int32_t r) const { return &pixels_[static_cast<size_t>(r) * static_cast<size_t>(width_)]; }
  const std::vector<Index>& pixels() const { return pixels_; }
  void fill(Index index) { std::fill(pixels_.begin(), pixels_.end(), index); }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<Index> pixels_;
};

// How the pixels of a span are painted: one index, or the fill pattern of an
// area tested at each pixel centre.
struct Ink {
  Index index = 7;
  OptIndex ground = kNone;         // where the pattern is off (colour mode 2)
  const Fill* fill = nullptr;      // null: solid
  const Grid* mask = nullptr;      // the mask's grid for FillPattern::Mask
  static Ink solid(Index i) { return Ink{i, kNone, nullptr, nullptr}; }
};

// A pixel rectangle, columns c0..c1 and bottom rows b0..b1 inclusive.
struct PixelBox {
  int64_t c0 = 0, b0 = 0, c1 = -1, b1 = -1;
  bool empty() const { return c0 > c1 || b0 > b1; }
};

class Painter {
 public:
  // Paints the display area, 8192 x display_height units; or the region of
  // the unit screen `grid` maps onto the target's pixels (a storage
  // buffer's elements).
  Painter(FrameBuffer& target, int64_t display_height);
  Painter(FrameBuffer& target, const PixelGrid& grid);
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  const PixelGrid& grid() const { return grid_; }
  void set_display_height(int64_t d) { grid_ = PixelGrid::display(target_.width(), target_.height(), d); }
  FrameBuffer& target() { return target_; }

  void stamp(Point at, Pel pel, Index index);
  void segment(Point from, Point to, const Pen& pen);
  void polyline(std::span<const Point> vertices, bool closed, const Pen& pen);
  void area(std::span<const Point> vertices, Pel pel, const Ink& ink, OptIndex highlight, bool highlight_closed);
  void clear(Index index) { target_.fill(index); mark_all(); }
  void scroll(const Scroll& s);

  // Paints columns c0..c1 of bottom row b (clipped to the raster).
  void paint_span(int64_t b, int64_t c0, int64_t c1, const Ink& ink);
  // The pixels whose centres lie in the half-open box (clipped).
  PixelBox centres_in(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool x0_closed, bool x1_closed,
                      bool y0_closed, bool y1_closed) const;
  bool pattern_on(int64_t c, int64_t b, const Fill& fill, const Grid* mask) const;

  // The box of pixels painted since the last call (for animation frames).
  PixelBox take_dirty();
  void mark(const PixelBox& box) {
    if (box.empty()) return;
    if (dirty_.empty()) {
      dirty_ = box;
      return;
    }
    dirty_.c0 = std::min(dirty_.c0, box.c0);
    dirty_.b0 = std::min(dirty_.b0, box.b0);
    dirty_.c1 = std::max(dirty_.c1, box.c1);
    dirty_.b1 = std::max(dirty_.b1, box.b1);
  }
  void mark_all() { mark(PixelBox{0, 0, grid_.width() - 1, grid_.height() - 1}); }

 private:
  // The brush of a pel: its size and the offsets of its columns and rows
  // from the anchor pixel.
  struct Brush {
    int64_t bw = 1, bh = 1;
    int64_t cl = 0, ch = 0, rl = 0, rh = 0;
  };
  Brush brush(Pel pel) const;
  // One run of steps t0..t1 of the segment between anchors a and z, stamped
  // with the brush as row spans.
  void segment_run(int64_t ac, int64_t ab, int64_t zc, int64_t zb, const Brush& br, int64_t t0, int64_t t1,
                   const Ink& ink);
  void segment_with(Point from, Point to, Pel pel, LineTexture texture, const Ink& ink, OptIndex ground);
  void fill_inside(std::span<const Point> vertices, const Ink& ink);

  FrameBuffer& target_;
  PixelGrid grid_;
  PixelBox dirty_;
  // Scratch, reused from op to op.
  std::vector<int64_t> run_min_, run_max_;
  struct Edge {
    int64_t b_first = 0, b_last = 0;  // rows whose centres the edge crosses
    int64_t x0 = 0, y0 = 0, dx = 0, dy = 0;  // scaled, lower end first
  };
  std::vector<Edge> edges_;
  std::vector<uint32_t> active_;
  std::vector<int64_t> keys_;
  std::vector<Index> saved_;
  std::vector<int64_t> source_col_, source_row_;
};

}  // namespace render::raster
