// The renderer's entry: code bytes in, display list out.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/display_list.h"
#include "terminal/profile.h"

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
  // (i, j), j from the bottom, is a glyph pixel. `cell_width` and
  // `cell_height` are the cell's size in units, which sets the stroke face's
  // weight. False when neither font has the glyph.
  virtual bool rasterise(std::span<const char32_t> cluster, FontClass font, int32_t columns, int32_t rows,
                         int32_t cell_width, int32_t cell_height, std::vector<uint8_t>& bits) const = 0;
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
  // The terminal whose picture is drawn: its display height, colour map,
  // SET COLOR rules and proportional text. The code is run from the start
  // state of that terminal.
  pixterm::ProfileId profile = pixterm::ProfileId::Standard;
};

// Where ops go as the interpreter makes them, when they are not collected
// into a display list: a still picture painted while the code is read.
class OpSink {
 public:
  virtual ~OpSink() = default;
  // One op, in stream order. `list` holds its vertices, text, arc and grids
  // until the call returns; they may be gone afterwards.
  virtual void op(const Op& op, const DisplayList& list) = 0;
};

// Code fed in pieces of any size. Without a sink the display list collects
// every op. With one, each op goes to the sink as it is made and the list
// keeps only what later ops need (the grids of the DRCS codes and masks in
// use, the running blink processes), so memory does not grow with the code;
// its final map and end time are set by finish all the same.
class CodeRenderer {
 public:
  CodeRenderer(const RenderOptions& options, DisplayList& list, OpSink* sink = nullptr);
  ~CodeRenderer();
  CodeRenderer(const CodeRenderer&) = delete;
  CodeRenderer& operator=(const CodeRenderer&) = delete;

  void feed(std::span<const uint8_t> code);
  // The end of the code: what is unfinished is completed or dropped.
  void finish();

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Runs the code through a terminal that follows the standard, as the
// options' profile has it, and returns the picture it draws.
// Never fails: any input, however broken, gives a display list.
DisplayList render_code(std::span<const uint8_t> code, const RenderOptions& options = {});

}  // namespace render
