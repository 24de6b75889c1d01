/*
 * Turns font glyphs and pen strokes into SVG path data, streamed straight into a buffered writer.
 * A lookup yields a face number and glyph index; outline writing and ink measuring take that pair
 * and load the glyph again, because a face has one glyph slot that the next load overwrites.
 * FreeType walks a loaded outline and calls back once for each contour start, line or curve, with
 * a small state object carried through its user pointer. The stroke part needs no font: it places
 * a pen rectangle at both ends of a stroke and writes the hull of the two.
 */
#include "render/svg/glyph_outlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <array>
#include <utility>

#include "render/svg/path_data.h"

namespace render::svg {

namespace {

// The state shared by the four callbacks below. Besides spacing the letters, `started` tells
// move_to that an earlier contour is still open and write_outline that something was written.
struct Decomposer {
  pixstream::BufferedWriter* out;
  bool started = false;
  void letter(char c) {
    if (started) out->put(' ');
    started = true;
    out->put(c);
  }
  void pair(const FT_Vector* p) { write_pair(*out, static_cast<double>(p->x), static_cast<double>(p->y)); }
};

// FreeType announces the start of a contour but not its end, so the Z of the previous contour is
// written here and that of the last one in write_outline.
int move_to(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  if (d->started) d->letter('Z');
  d->letter('M');
  d->pair(to);
  return 0;
}

int line_to(const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->letter('L');
  d->pair(to);
  return 0;
}

// The control point goes before the end point, the order both FreeType and the Q command use.
int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->letter('Q');
  d->pair(control);
  d->out->put(' ');
  d->pair(to);
  return 0;
}

int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* d = static_cast<Decomposer*>(user);
  d->letter('C');
  d->pair(c1);
  d->out->put(' ');
  d->pair(c2);
  d->out->put(' ');
  d->pair(to);
  return 0;
}

}  // namespace

GlyphOutlines::GlyphOutlines(const FontNames& names) : faces_(names) {}

GlyphOutlines::~GlyphOutlines() = default;

bool GlyphOutlines::has_face(int face) const {
  return face >= 0 && face < 2 && faces_.face(face) != nullptr;
}

GlyphRef GlyphOutlines::find(char32_t code_point, int preferred_face) const {
  // Any preference other than 1 counts as face 0, so the order is {1, 0} or {0, 1} and stays
  // within the two faces.
  const int first = preferred_face == 1 ? 1 : 0;
  const int order[2] = {first, 1 - first};
  for (int i : order) {
    FT_Face face = faces_.face(i);
    if (face == nullptr) continue;
    FT_UInt index = FT_Get_Char_Index(face, code_point);
    // Index 0 is FreeType's missing glyph. Taking it would draw a placeholder box instead of
    // trying the other face.
    if (index == 0) continue;
    GlyphRef glyph;
    glyph.face = i;
    glyph.index = index;
    // What the cell fitting stretches: the advance to the cell width, the
    // ascender to four fifths of its height (a font without them uses its em).
    const double em = static_cast<double>(face->units_per_EM);
    // With an em of 1000 and no ascender this gives 800.
    glyph.ascender = face->ascender > 0 ? static_cast<double>(face->ascender) : 0.8 * em;
    glyph.advance = em;
    // The metrics describe this glyph only after a successful load; otherwise the advance stays at
    // one em, so it is not left at zero by a missing width.
    if (raster::load_outline(face, index) && face->glyph->metrics.horiAdvance > 0) {
      glyph.advance = static_cast<double>(face->glyph->metrics.horiAdvance);
    }
    return glyph;
  }
  return {};
}

bool GlyphOutlines::write_outline(const GlyphRef& glyph, pixstream::BufferedWriter& out) const {
  if (!has_face(glyph.face)) return false;
  FT_Face face = faces_.face(glyph.face);
  // Leaves before any output when there are no contours, as for a space.
  if (!raster::load_outline(face, glyph.index) || face->glyph->outline.n_contours <= 0) return false;
  // The two trailing zeros are FreeType's shift and delta: coordinates reach the callbacks
  // unchanged, in the units the outline was loaded in.
  static constexpr FT_Outline_Funcs kFuncs = {move_to, line_to, conic_to, cubic_to, 0, 0};
  Decomposer d{&out};
  FT_Outline_Decompose(&face->glyph->outline, &kFuncs, &d);
  if (d.started) d.letter('Z');
  return d.started;
}

bool GlyphOutlines::ink_box(const GlyphRef& glyph, double& x0, double& y0, double& x1, double& y1) const {
  if (!has_face(glyph.face)) return false;
  FT_Face face = faces_.face(glyph.face);
  if (!raster::load_outline(face, glyph.index) || face->glyph->outline.n_contours <= 0) return false;
  FT_BBox box;
  // The control box also encloses off-curve control points, so around curves it can be larger than
  // the ink but not smaller.
  FT_Outline_Get_CBox(&face->glyph->outline, &box);
  x0 = static_cast<double>(box.xMin);
  y0 = static_cast<double>(box.yMin);
  x1 = static_cast<double>(box.xMax);
  y1 = static_cast<double>(box.yMax);
  return true;
}

void write_stroke_outline(const StrokeCluster& cluster, const StrokeFrame& frame, pixstream::BufferedWriter& out) {
  bool started = false;
  auto letter = [&](char c) {
    if (started) out.put(' ');
    started = true;
    out.put(c);
  };
  // The pen's size goes from pixels to frame units: 2 pixels across at 8 units a pixel are 16
  // units.
  const double pen_u = frame.pen.across * frame.pixel_u, pen_v = frame.pen.up * frame.pixel_v;
  // The lower left corner of the pen's pixels at a grid point.
  auto corner = [&](double x, double y) {
    // The anchor is the pen's top left pixel. Centres lie at phase + k, so half a pixel less is
    // the left edge and half a pixel more the top edge. With row 5, phase 0.5, 8 units a pixel and
    // a pen 2 high, the top is 48 and the corner returned is 32, which covers rows 4 and 5.
    const StrokeAnchor a = stroke_anchor(x, y, frame.cell_u, frame.cell_v, frame.phase_u, frame.phase_v);
    return UnitPoint{(static_cast<double>(a.column) + frame.phase_u - 0.5) * frame.pixel_u,
                     (static_cast<double>(a.row) + frame.phase_v + 0.5) * frame.pixel_v - pen_v};
  };
  for_each_stroke(cluster, [&](double x0, double y0, double x1, double y1) {
    // a runs leftmost (lowest when the stroke is vertical), so that one
    // corner order serves every slope.
    UnitPoint a = corner(x0, y0), z = corner(x1, y1);
    // When both ends share an anchor nothing is swapped and the rising order applies; its corners
    // coincide in pairs and leave the plain pen rectangle, so a dot still has area.
    if (z.x < a.x || (z.x == a.x && z.y < a.y)) std::swap(a, z);
    // Counter-clockwise: rising, along the bottom of a's pen to z's; falling,
    // along the bottom-left edges from a's pen to z's.
    const std::array<UnitPoint, 6> corners =
        z.y >= a.y ? std::array<UnitPoint, 6>{{{a.x, a.y},
                                                {a.x + pen_u, a.y},
                                                {z.x + pen_u, z.y},
                                                {z.x + pen_u, z.y + pen_v},
                                                {z.x, z.y + pen_v},
                                                {a.x, a.y + pen_v}}}
                   : std::array<UnitPoint, 6>{{{a.x, a.y},
                                                {z.x, z.y},
                                                {z.x + pen_u, z.y},
                                                {z.x + pen_u, z.y + pen_v},
                                                {a.x + pen_u, a.y + pen_v},
                                                {a.x, a.y + pen_v}}};
    letter('M');
    write_pair(out, corners[0].x, corners[0].y);
    // Further pairs after one L are read as more line ends, so a single letter serves the five
    // remaining corners.
    letter('L');
    for (size_t k = 1; k < corners.size(); ++k) {
      if (k > 1) out.put(' ');
      write_pair(out, corners[k].x, corners[k].y);
    }
    letter('Z');
  });
}

}  // namespace render::svg
