// The renderer's entry: code bytes in, display list out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/display_list.h"

namespace render {

// Glyph shapes for the glyphs drawn inside DRCS and mask bodies, which the
// interpreter rasterises itself onto the buffer's element grid. A back end
// with fonts supplies one; without it such glyphs are missing-glyph
// rectangles.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // The glyph pixels of `cluster` (a base and its combining marks) fitted to
  // a cell of columns x rows pixels, unrotated and unmirrored, as a Glyph cell
  // of the display list is fitted: bits[j * columns + i] = 1 where element
  // (i, j), j from the bottom, is a glyph pixel. False when neither font has
  // the glyph.
  virtual bool rasterise(std::span<const char32_t> cluster, FontClass font, int32_t columns, int32_t rows,
                         std::vector<uint8_t>& bits) const = 0;
};

struct RenderOptions {
  // The raster the arcs are approximated for (pieces deviate by at most a
  // quarter pixel of this width). The display list itself is independent of
  // the raster size otherwise.
  int32_t width = 1024;
  int32_t height = 768;
  // Line speed for effect times: bytes per second of the file (macro bytes
  // take no time).
  double bytes_per_second = 120;
  const GlyphSource* glyphs = nullptr;  // not owned; may be null
};

// Runs the code through a standard terminal and returns the picture it draws.
// Never fails: any input, however broken, gives a display list.
DisplayList render_code(std::span<const uint8_t> code, const RenderOptions& options = {});

}  // namespace render
