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

// Paints one op after another into a frame buffer.
class Rasteriser {
 public:
  Rasteriser(FrameBuffer& target, GlyphCache& glyphs, const DisplayList& list);
  // Onto a region of the unit screen mapped on the target's pixels.
  Rasteriser(FrameBuffer& target, GlyphCache& glyphs, const DisplayList& list, const PixelGrid& grid);
  Rasteriser(const Rasteriser&) = delete;
  Rasteriser& operator=(const Rasteriser&) = delete;

  // An op of the display list (the display area), or one op of a body.
  void paint(const Op& op);
  void paint(const OpBody& op);
  void paint_all();
  Painter& painter() { return painter_; }

 private:
  void paint_cell(const Cell& cell);
  std::span<const Point> vertices(uint32_t first, uint32_t count) const;
  const Grid* grid(uint32_t index) const;

  Painter painter_;
  GlyphCache& glyphs_;
  const DisplayList& list_;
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
  explicit BufferRasteriser(GlyphCache& glyphs) : glyphs_(glyphs) {}
  void begin(const GridMapping& mapping, const DisplayList& list) override;
  void paint(const OpBody& op) override;
  void end(Grid& grid) override;

 private:
  GlyphCache& glyphs_;
  std::optional<FrameBuffer> frame_;
  std::optional<Rasteriser> rasteriser_;
};

// The still picture of a display list on a W x H raster.
FrameBuffer draw_picture(const DisplayList& list, GlyphCache& glyphs, int32_t width, int32_t height);

// The 16 output colours of a map.
std::array<Rgb8, 16> palette_of(const ColourMap& map);

}  // namespace render::raster
