// Glyph outlines for the drawing's text: the two scalable fonts the raster
// draws from (a monospaced Latin font and a Japanese one, found through
// fontconfig), read unscaled and unhinted, written as path data in font units
// so that a drawing never depends on the fonts of the program that shows it;
// and the stroke face's glyphs, as the shapes its pen sweeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/raster/font_faces.h"
#include "render/stroke_face.h"
#include "render/svg/xml_writer.h"

namespace render::svg {

// The same fonts as the raster's, opened the same way.
using FontNames = raster::FontOptions;

// One glyph of one of the faces, with what the cell fitting needs.
struct GlyphRef {
  int face = -1;           // 0 Latin, 1 Japanese; -1 when no font has it
  uint32_t index = 0;      // glyph index in that face
  double advance = 0;      // font units
  double ascender = 0;     // the face's ascender, font units
  bool found() const { return face >= 0; }
};

class GlyphOutlines {
 public:
  explicit GlyphOutlines(const FontNames& names);
  ~GlyphOutlines();
  GlyphOutlines(const GlyphOutlines&) = delete;
  GlyphOutlines& operator=(const GlyphOutlines&) = delete;

  // Whether a face could be opened (0 Latin, 1 Japanese).
  bool has_face(int face) const;
  // The glyph of a code point from the preferred face (0 or 1), else the other one.
  GlyphRef find(char32_t code_point, int preferred_face) const;
  // Writes the outline as path data in font units, y upward; returns false
  // (and writes nothing) for a glyph without contours.
  bool write_outline(const GlyphRef& glyph, pixstream::BufferedWriter& out) const;
  // Ink box in font units; false for an empty glyph.
  bool ink_box(const GlyphRef& glyph, double& x0, double& y0, double& x1, double& y1) const;

 private:
  raster::FontFaces faces_;
};

// A stroke glyph's cell as the raster sees it: its size in pixels, the phase
// of the pixel centres along its frame axes (centres at (phase + k) pixels),
// one pixel in frame units along each axis, and the pen.
struct StrokeFrame {
  double cell_u = 0, cell_v = 0;
  double phase_u = 0, phase_v = 0;
  double pixel_u = 1, pixel_v = 1;
  StrokePen pen;
};

// Writes the strokes of a placed cluster as path data in its cell's frame
// (u rightward, v upward, in units): each stroke the hull of the pen's pixels
// at its two anchors, so that a straight stroke covers exactly the raster's
// pixels; all counter-clockwise, uniting under the nonzero rule as the
// raster's stamps do.
void write_stroke_outline(const StrokeCluster& cluster, const StrokeFrame& frame, pixstream::BufferedWriter& out);

}  // namespace render::svg
