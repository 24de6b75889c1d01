// The raster back end: paints the ops of a display list into a frame buffer
// of colour-map indices, and writes still and progressively drawn pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/display_list.h"
#include "render/render.h"
#include "render/raster/glyphs.h"
#include "render/raster/painter.h"

namespace render::raster {

// One axis of a cell's frame: which raster axis it runs along and which way.
struct FrameAxis {
  bool along_x = true;
  int64_t sign = 1;
};

// A character cell laid on the raster: the pixels it paints, how its frame
// axes u and v run, and pixel centres as frame numerators over ud (along u)
// and vd (along v), one pixel being ustep and vstep.
struct CellLayout {
  int64_t w = 0, h = 0;  // the cell's size in units
  PixelBox box;          // its pixels, clipped to the raster
  int64_t uc0 = 0, uc1 = -1, ub0 = 0, ub1 = -1;  // unclipped
  FrameAxis fu, fv;
  const Axis* au = nullptr;
  const Axis* av = nullptr;
  int64_t ud = 1, vd = 1, ustep = 1, vstep = 1, u_origin = 0, v_origin = 0;
  bool mirror_u = false, mirror_v = false;
  // The pixel lattice in glyph coordinates: its lowest point and size.
  int64_t gu_min = 0, gv_min = 0, count_u = 0, count_v = 0;

  int64_t u_of(int64_t c, int64_t b) const;
  int64_t v_of(int64_t c, int64_t b) const;
  // Frame coordinates as the glyph sees them (mirrored by a negative size).
  int64_t glyph_u(int64_t un) const { return mirror_u ? w * ud - un : un; }
  int64_t glyph_v(int64_t vn) const { return mirror_v ? h * vd - vn : vn; }
};

// What a cell shows at a point of its frame: its content, the underline.
struct CellPattern {
  CellPattern(const Cell& c, const CellLayout& layout) : cell(c), l(layout), content(c.content) {}
  const Cell& cell;
  const CellLayout& l;
  CellContent content = CellContent::Space;
  GlyphBitmap bitmap{};
  int32_t first_i = 0, first_j = 0;  // the bitmap's first pixel in the lattice
  const Grid* drcs = nullptr;
  int64_t underline_n = -1;  // v below this is the underline band
  int64_t pdx = 0, pdy = 0;
  bool flat = false;  // wider than high, in pixels

  bool on(int64_t un, int64_t vn) const;
  bool rule_on(int64_t gu, int64_t gv) const;
};

// Paints one op after another into a frame buffer.
class Rasteriser {
 public:
  // Arcs are drawn as polylines for the target's width.
  Rasteriser(FrameBuffer& target, GlyphCache& glyphs, const DisplayList& list);
  // Onto a region of the unit screen mapped on the target's pixels; arcs
  // are drawn as polylines for a display `arc_width` pixels wide.
  Rasteriser(FrameBuffer& target, GlyphCache& glyphs, const DisplayList& list, const PixelGrid& grid,
             int32_t arc_width);
  Rasteriser(const Rasteriser&) = delete;
  Rasteriser& operator=(const Rasteriser&) = delete;

  // An op of the display list (the display area), or one op of a body.
  void paint(const Op& op);
  void paint(const OpBody& op);
  void paint_all();
  Painter& painter() { return painter_; }

 private:
  void paint_cell(const Cell& cell);
  bool lay_out_cell(const Cell& cell, CellLayout& layout) const;
  void fetch_glyph(const Cell& cell, const CellLayout& layout, CellPattern& pattern);
  void paint_cell_by_tables(const Cell& cell, const CellLayout& layout, const CellPattern& pattern);
  std::span<const Point> vertices(uint32_t first, uint32_t count, uint32_t arc);
  const Grid* grid(uint32_t index) const;

  Painter painter_;
  GlyphCache& glyphs_;
  const DisplayList& list_;
  int32_t arc_width_;
  std::vector<Point> arc_points_;  // the polyline of the arc being drawn
  // Per cell, for the columns and the rows of its box: the glyph bitmap
  // index along the frame axis each runs along, and the underline band.
  std::array<std::vector<int64_t>, 2> axis_index_;
  std::array<std::vector<uint8_t>, 2> axis_band_;
};

// Paints each op as the interpreter hands it over: the still picture drawn
// while the code is read, without keeping a display list.
class PaintingSink final : public OpSink {
 public:
  PaintingSink(FrameBuffer& target, GlyphCache& glyphs, const DisplayList& list) : rasteriser_(target, glyphs, list) {}
  void op(const Op& op, const DisplayList&) override { rasteriser_.paint(op); }

 private:
  Rasteriser rasteriser_;
};

// The storage buffers of DRCS characters and masks, painted by the same
// rasteriser as the picture, each element a pixel of the buffer's region.
class BufferRasteriser final : public BufferPainter {
 public:
  // Arcs in the bodies are drawn as the display draws them: as polylines for
  // a display `display_width` pixels wide.
  explicit BufferRasteriser(GlyphCache& glyphs, int32_t display_width = 1024)
      : glyphs_(glyphs), display_width_(display_width) {}
  void set_display_width(int32_t width) { display_width_ = width; }
  void begin(const GridMapping& mapping, const DisplayList& list) override;
  void paint(const OpBody& op) override;
  void end(Grid& grid) override;

 private:
  GlyphCache& glyphs_;
  int32_t display_width_;
  std::optional<FrameBuffer> frame_;
  std::optional<Rasteriser> rasteriser_;
};

// The still picture of a display list on a W x H raster.
FrameBuffer draw_picture(const DisplayList& list, GlyphCache& glyphs, int32_t width, int32_t height);

// The 16 output colours of a map.
std::array<Rgb8, 16> palette_of(const ColourMap& map);

}  // namespace render::raster
