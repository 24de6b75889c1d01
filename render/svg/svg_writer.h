// The SVG back end: a display list written as an SVG document.
//
// The drawing uses the terminal's units as user units: viewBox 0 0 8192 D
// over width x height pixels (D the list's display height),
// preserveAspectRatio none, a unit point (x, y) at (x, D - y). The first element is a rectangle over the whole display
// area in entry 0 (the start picture); then one element (or small group) per
// op, in stream order, later ones painting over earlier ones. Colours are
// #rrggbb of the entry's final value; an entry that still blinks at the end
// is a paint server "bN" whose stop colour runs the blink. Glyphs are paths
// taken from the same font outlines the raster draws from and fitted to the
// cell the same way, so the drawing shows the same text in any viewer.
// Shapes are geometric: the PNG is the reference for exact pixels, the
// drawing shows the same shapes in the same colours.
//
// With `animate` the drawing is progressive: every element is hidden until
// the time of its op (<set attributeName="visibility" ...>), every map entry
// is a paint server "mN" whose stop colour changes at each time the entry
// changes, and blink processes run as <animate> elements on those servers.
//
// The document is written as it is produced, through a fixed buffer: memory
// does not grow with the number of ops (the few definitions that are shared,
// glyph outlines and fill patterns, are remembered by name only).
#pragma once

#include <cstddef>  // before the display list, which uses size_t
#include <cstdint>

#include "render/display_list.h"
#include "render/limits.h"
#include "render/svg/glyph_outlines.h"
#include "stream/stream.h"

namespace render::svg {

struct SvgOptions {
  // The raster the drawing stands for: its width and height attributes, the
  // size of one pixel for one-pixel lines, and the raster embedded images
  // are taken from. 1-16384 each.
  int32_t width = 1024;
  int32_t height = 768;
  // A progressive drawing (see above) instead of the finished picture.
  bool animate = false;
  // Ask viewers for whole pixels, as the terminal paints them: no blended
  // edges and no seams between abutting cells (shape-rendering crispEdges).
  // Off, viewers smooth the edges.
  bool crisp_edges = true;
  // The fonts glyph outlines come from, when `outlines` is not given.
  FontNames fonts;
  // Outlines to use (not owned); the writer opens the fonts itself when null.
  const GlyphOutlines* outlines = nullptr;
  // The picture's work budget (not owned), which the writer charges with the
  // bytes it writes and the pixels of the images it embeds. Once it would
  // pass the bounds, the ops after are left out and the document is closed;
  // the bound is reached in the budget. Null: the same bounds, unreported.
  WorkBudget* budget = nullptr;
};

// Writes the document to `out` and flushes it; false when a write failed. The list is never rejected: every list gives
// a well-formed document.
bool write_svg(const DisplayList& list, const SvgOptions& options, pixstream::BufferedWriter& out);

}  // namespace render::svg
