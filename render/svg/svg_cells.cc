// The document writer's character cells: their frames, patterns and glyphs.
#include "render/svg/document_writer.h"

namespace render::svg::document {

namespace {

// The name of a font glyph's path in the drawing's defs: "g", the face, "_",
// the glyph index.
void write_glyph_name(pixstream::BufferedWriter& out, const GlyphRef& ref) {
  out.put('g');
  write_integer(out, ref.face);
  // The separator keeps names distinct: face 1 with glyph 23 is g1_23, face 12 with glyph 3 is
  // g12_3.
  out.put('_');
  write_integer(out, ref.index);
}

}  // namespace

// Builds the local frame that the pattern methods draw in, with u from 0 to w and v from 0 to h
// whatever the signs of the size. turn only rotates and places the cell; frame also mirrors it for
// a negative width or height.
CellFrame DocumentWriter::cell_frame(const CellGeometry& g) const {
  CellFrame f;
  f.w = std::abs(static_cast<double>(g.width));
  f.h = std::abs(static_cast<double>(g.height));
  const double x = g.origin.x, y = g.origin.y;
  // Rotation turns the frame counter-clockwise about the field origin.
  switch (g.rotation & 3) {
    case 0: f.turn = {1, 0, 0, 1, x, y}; break;
    case 1: f.turn = {0, 1, -1, 0, x, y}; break;
    case 2: f.turn = {-1, 0, 0, -1, x, y}; break;
    default: f.turn = {0, -1, 1, 0, x, y}; break;
  }
  // The mirror maps the cell onto itself: with width -40, u = 0 goes to 40 and u = 40 to 0. That
  // is why the cell's rectangle can be taken from turn alone.
  const Affine mirror{g.width < 0 ? -1.0 : 1.0, 0, 0, g.height < 0 ? -1.0 : 1.0, g.width < 0 ? f.w : 0,
                      g.height < 0 ? f.h : 0};
  f.frame = f.turn.after(mirror);
  const bool upright = (g.rotation & 1) == 0;
  // A quarter turn lays u along the screen's y, so the pixel sizes along u and v change places.
  f.pu = upright ? px_ : py_;
  f.pv = upright ? py_ : px_;
  f.cell = frame_rect(f.turn, 0, 0, f.w, f.h);
  return f;
}

// Lays out the base character and its combining marks for glyph_pattern, giving the shared scale
// in sx and sy and a shift along u for each glyph. False means there is no text or no glyph for
// the base; a mark without a glyph or without ink is merely left out.
bool DocumentWriter::cluster_of(const Cell& c, const CellFrame& f, std::vector<ClusterGlyph>& out, double& sx,
                                double& sy, bool& overflows) {
  out.clear();
  overflows = false;
  if (c.text_count == 0 || c.text_first >= list_.text.size()) return false;
  const std::size_t count = std::min<std::size_t>(c.text_count, list_.text.size() - c.text_first);
  const char32_t* text = list_.text.data() + c.text_first;
  const int preferred = c.font == FontClass::Japanese ? 1 : 0;
  GlyphRef base = glyphs_.find(text[0], preferred);
  if (!base.found()) return false;
  // Fitted as the raster fits it: the advance across the cell, the baseline
  // a fifth of the way up and the ascender at the top.
  sx = f.w / base.advance;
  sy = 0.8 * f.h / base.ascender;
  // Proportional text: the ink from a 16th of the cell, or ending at its
  // far side when wider; the marks then centre over the ink.
  double shift = 0;
  double mark_centre = f.w / 2;
  double bx0, by0, bx1, by1;
  if (c.ink_from_cursor && glyphs_.ink_box(base, bx0, by0, bx1, by1) && bx1 > bx0) {
    const double ink = (bx1 - bx0) * sx;
    // For a cell 160 wide, ink 120 wide starts at 10, ink 155 wide starts at 5 so that it ends at
    // the far side, and ink 200 wide starts at 0 and runs over.
    const double left = std::max(0.0, std::min(f.w / 16, f.w - ink));
    // The ink's own left bearing is taken off, so that the ink and not the glyph's origin lands at
    // left.
    shift = left - bx0 * sx;
    mark_centre = left + ink / 2;
  }
  out.push_back(ClusterGlyph{base, shift});
  for (std::size_t k = 1; k < count; ++k) {
    // Each combining mark centred over the cell (or the moved base's ink) by its ink.
    GlyphRef mark = glyphs_.find(text[k], base.face);
    double x0, y0, x1, y1;
    if (!mark.found() || !glyphs_.ink_box(mark, x0, y0, x1, y1) || x1 <= x0) continue;
    out.push_back(ClusterGlyph{mark, mark_centre - 0.5 * (x0 + x1) * sx});
  }
  // Scaled ink boxes are tested against the cell, and cell() uses the answer to decide whether a
  // clip path is needed.
  for (const ClusterGlyph& g : out) {
    double x0, y0, x1, y1;
    if (!glyphs_.ink_box(g.ref, x0, y0, x1, y1)) continue;
    const double u0 = g.shift_u + x0 * sx, u1 = g.shift_u + x1 * sx;
    const double v0 = f.h / 5 + y0 * sy, v1 = f.h / 5 + y1 * sy;
    if (u0 < 0 || v0 < 0 || u1 > f.w || v1 > f.h) overflows = true;
  }
  return true;
}

// Writes the outlines not yet in the drawing, in font units, so that one path serves cells of
// different sizes. The defs element is opened at the first new glyph, which avoids an empty one
// when all are known.
void DocumentWriter::define_glyphs(const std::vector<ClusterGlyph>& glyphs) {
  bool open = false;
  for (const ClusterGlyph& g : glyphs) {
    // Face in the upper 32 bits and index in the lower make one key per glyph. It is inserted at
    // once, so a mark occurring twice in a cluster is defined once.
    const uint64_t key = (static_cast<uint64_t>(g.ref.face) << 32) | g.ref.index;
    if (glyphs_defined_.count(key) != 0) continue;
    glyphs_defined_.insert(key);
    if (!open) xml_.open("defs");
    open = true;
    xml_.open("path");
    xml_.begin_attribute("id");
    write_glyph_name(out_, g.ref);
    xml_.end_attribute();
    xml_.begin_attribute("d");
    // A glyph without an outline still gets a path, so that a later reference to its name
    // resolves.
    if (!glyphs_.write_outline(g.ref, out_)) out_.write("M0 0");
    xml_.end_attribute();
    xml_.close();
  }
  if (open) xml_.close();
}

// Returns the number of the cell's stroke path, writing its definition on first use, or -1 when
// the cell must be drawn another way. cell() calls it first, outside any group or mask, so the
// definition is already there when glyph_pattern calls it again.
int DocumentWriter::stroke_glyph(const Cell& c, const CellFrame& f, bool& overflows) {
  overflows = false;
  if (c.font != FontClass::Stroke || c.text_count == 0 || c.text_first >= list_.text.size()) return -1;
  const std::size_t count = std::min<std::size_t>(c.text_count, list_.text.size() - c.text_first);
  const std::span<const char32_t> text(list_.text.data() + c.text_first, count);
  StrokeCluster cluster;
  const StrokePlacement placement = c.ink_from_cursor ? StrokePlacement::FromCursor : StrokePlacement::Centred;
  if (!place_strokes(text, placement, cluster)) return -1;
  // The cell as the raster sees it: the phase of the pixel centres along
  // each frame axis, kept to a sixteenth of a pixel as the raster's glyph
  // bitmaps are.
  StrokeFrame frame;
  frame.pixel_u = f.pu;
  frame.pixel_v = f.pv;
  frame.cell_u = f.w / f.pu;
  frame.cell_v = f.h / f.pv;
  auto phase = [&](bool along_x, double coefficient, double offset) {
    const double step = along_x ? px_ : py_;
    // Undoes the frame's map for the first pixel centre. With step 32, offset 8 and coefficient 1
    // this is (16 - 8) / 32 = 0.25, a phase of 4/16; with coefficient -1 it is -0.25, whose
    // fraction is 0.75.
    const double first = (step / 2 - offset) / coefficient / step;  // a centre, in pixels
    return std::round((first - std::floor(first)) * 16) / 16;
  };
  const Affine& m = f.frame;
  // A nonzero a means u runs along the screen's x, and a nonzero c means v does; otherwise the y
  // step and offset apply.
  frame.phase_u = m.a != 0 ? phase(true, m.a, m.e) : phase(false, m.b, m.f);
  frame.phase_v = m.c != 0 ? phase(true, m.c, m.e) : phase(false, m.d, m.f);
  frame.pen = stroke_pen(c.geometry.width, c.geometry.height, f.pu, f.pv);
  const double pen_u = frame.pen.across * f.pu, pen_v = frame.pen.up * f.pv;
  for_each_stroke(cluster, [&](double x0, double y0, double x1, double y1) {
    for (auto [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
      const StrokeAnchor a = stroke_anchor(x, y, frame.cell_u, frame.cell_v, frame.phase_u, frame.phase_v);
      // u is the left edge of the anchor pixel and v its upper edge; the pen reaches right and
      // down from there. Column 0 at phase 0.25 has its left edge a quarter pixel outside the
      // cell, which counts as overflow.
      const double u = (static_cast<double>(a.column) + frame.phase_u - 0.5) * f.pu;
      const double v = (static_cast<double>(a.row) + frame.phase_v + 0.5) * f.pv;
      if (u < 0 || u + pen_u > f.w || v - pen_v < 0 || v > f.h) overflows = true;
    }
  });
  // The key gathers what shapes the outline, the pixel grid included, so cells share a path only
  // when these agree. Phases are already sixteenths and become whole numbers; pixel sizes are
  // rounded to 1/1024 unit to compare as integers.
  StrokeKey key;
  std::copy(text.begin(), text.end(), key.text.begin());
  key.count = text.size();
  key.w = static_cast<int32_t>(f.w);
  key.h = static_cast<int32_t>(f.h);
  key.pen_u = frame.pen.across;
  key.pen_v = frame.pen.up;
  key.phase_u = std::lround(frame.phase_u * 16);
  key.phase_v = std::lround(frame.phase_v * 16);
  key.pixel_u = std::llround(f.pu * 1024);
  key.pixel_v = std::llround(f.pv * 1024);
  key.from_cursor = c.ink_from_cursor;
  // The map's size before insertion is the new number. For a known key emplace changes nothing and
  // it->second is the earlier number.
  auto [it, added] = strokes_.emplace(key, static_cast<int>(strokes_.size()));
  if (added) {
    xml_.open("defs");
    xml_.open("path");
    xml_.begin_attribute("id");
    out_.put('s');
    write_integer(out_, it->second);
    xml_.end_attribute();
    xml_.begin_attribute("d");
    write_stroke_outline(cluster, frame, out_);
    xml_.end_attribute();
    xml_.close();
    xml_.close();
  }
  return it->second;
}

void DocumentWriter::pattern_rect(const Affine& m, double u0, double v0, double u1, double v1, Paint paint) {
  // Empty or inverted spans draw nothing, which also covers a separated mosaic element whose pel
  // is as wide as the element.
  if (u1 <= u0 || v1 <= v0) return;
  xml_.open("rect");
  write_rect(frame_rect(m, u0, v0, u1, v1));
  write_paint_attribute("fill", paint);
  xml_.close();
}

// Corners are given in the cell's frame and mapped one by one, so a triangle turns and mirrors
// with its cell.
void DocumentWriter::pattern_polygon(const CellFrame& f, std::initializer_list<std::pair<double, double>> corners,
                                     Paint paint) {
  xml_.open("path");
  write_paint_attribute("fill", paint);
  xml_.begin_attribute("d");
  PathData d(out_, top_);
  bool first = true;
  for (auto [u, v] : corners) {
    UnitPoint p = f.frame.apply(u, v);
    if (first) d.move_to(p);
    else d.line_to(p);
    first = false;
  }
  d.close();
  xml_.end_attribute();
  xml_.close();
}

void DocumentWriter::pattern_line(const CellFrame& f, double u0, double v0, double u1, double v1, Paint paint) {
  xml_.open("path");
  xml_.attribute("fill", "none");
  write_paint_attribute("stroke", paint);
  xml_.attribute_decimal("stroke-width", px_);
  xml_.begin_attribute("d");
  PathData d(out_, top_);
  d.move_to(f.frame.apply(u0, v0));
  d.line_to(f.frame.apply(u1, v1));
  xml_.end_attribute();
  xml_.close();
}

// Tries the stroke path, then the font outlines, then the missing-glyph box. It only refers to
// definitions by name, so cell() must have written them beforehand.
void DocumentWriter::glyph_pattern(const Cell& c, const CellFrame& f, Paint paint) {
  double sx = 0, sy = 0;
  bool overflows = false;
  const int strokes = stroke_glyph(c, f, overflows);
  if (strokes >= 0) {
    xml_.open("use");
    xml_.begin_attribute("xlink:href");
    out_.write("#s");
    write_integer(out_, strokes);
    xml_.end_attribute();
    // Stroke outlines are already in cell units and need the frame alone, whereas font outlines
    // below also need scale, shift and baseline.
    write_matrix_attribute(xml_, f.frame, top_);
    write_paint_attribute("fill", paint);
    xml_.close();
    return;
  }
  if (!cluster_of(c, f, cluster_, sx, sy, overflows)) {
    // No font has it: the missing-glyph rectangle.
    Cell missing = c;
    missing.content = CellContent::Missing;
    // This cannot recurse again, since the Missing case draws its box without coming back here.
    cell_pattern(missing, f, paint);
    return;
  }
  for (const ClusterGlyph& g : cluster_) {
    xml_.open("use");
    xml_.begin_attribute("xlink:href");
    out_.put('#');
    write_glyph_name(out_, g.ref);
    xml_.end_attribute();
    // Read from the inside out: font units are scaled, moved along u by the glyph's shift and up
    // to the baseline at h / 5, then taken through the frame.
    write_matrix_attribute(xml_, f.frame.after(Affine{sx, 0, 0, sy, g.shift_u, f.h / 5}), top_);
    write_paint_attribute("fill", paint);
    xml_.close();
  }
}

void DocumentWriter::mosaic_pattern(const Cell& c, const CellFrame& f, Paint paint) {
  const double w = f.w, h = f.h;
  // Element bits by (column, row from the bottom).
  static constexpr std::array<std::array<uint8_t, 3>, 2> kBits{{{0x10, 0x04, 0x01}, {0x40, 0x08, 0x02}}};
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 3; ++j) {
      // For example, 0x41 sets the top left (0x01) and bottom right (0x40) elements.
      if ((c.mosaic & kBits[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]) == 0) continue;
      double u0 = i * w / 2, u1 = (i + 1) * w / 2, v0 = j * h / 3, v1 = (j + 1) * h / 3;
      // The gap is taken from the right and top of each element: in a cell 80 wide with a pel 8
      // wide, the columns cover 0 to 32 and 40 to 72.
      if (c.separated) {
        u1 -= std::abs(static_cast<double>(c.pel.dx));
        v1 -= std::abs(static_cast<double>(c.pel.dy));
      }
      pattern_rect(f.frame, u0, v0, u1, v1, paint);
    }
  }
}

void DocumentWriter::drcs_pattern(const Cell& c, const CellFrame& f, Paint paint) {
  if (c.grid >= list_.grids.size()) return;
  const Grid& g = list_.grids[c.grid];
  // Checked before dividing by the grid's size and reading its bits; the product is formed in
  // size_t so that two large int32 sides do not overflow.
  if (g.width <= 0 || g.height <= 0 ||
      g.bits.size() < static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height)) {
    return;
  }
  const double ew = f.w / g.width, eh = f.h / g.height;
  for (int32_t j = 0; j < g.height; ++j) {
    for (int32_t i = 0; i < g.width;) {
      if (!g.on(i, j)) {
        ++i;
        continue;
      }
      // Neighbouring set elements merge into one rectangle: a row 01101 gives one for columns 1
      // and 2 and one for column 4. Row 0 is at the bottom of the cell.
      int32_t k = i;
      while (k < g.width && g.on(k, j)) ++k;
      pattern_rect(f.frame, i * ew, j * eh, k * ew, (j + 1) * eh, paint);
      i = k;
    }
  }
}

void DocumentWriter::rule_pattern(const Cell& c, const CellFrame& f, Paint paint) {
  const double w = f.w, h = f.h;
  // Bars are a tenth of the height or an eighth of the width, but at least one pixel so they do
  // not vanish in small cells.
  const double tv = std::max(f.pv, h / 10), tu = std::max(f.pu, w / 8);
  switch (c.rule) {
    case 0x56: pattern_rect(f.frame, 0, h / 2 - tv / 2, w, h / 2 + tv / 2, paint); break;
    case 0x57: pattern_rect(f.frame, w / 2 - tu / 2, 0, w / 2 + tu / 2, h, paint); break;
    case 0x65:
      pattern_rect(f.frame, 0, h / 2 - tv / 2, w, h / 2 + tv / 2, paint);
      pattern_rect(f.frame, w / 2 - tu / 2, 0, w / 2 + tu / 2, h, paint);
      break;
    case 0x58: pattern_line(f, 0, 0, w, h, paint); break;
    case 0x59: pattern_line(f, 0, h, w, 0, paint); break;
    case 0x5A: pattern_polygon(f, {{0, 0}, {w, 0}, {w, h}}, paint); break;
    case 0x5B: pattern_polygon(f, {{0, 0}, {w, 0}, {0, h}}, paint); break;
    default: break;
  }
}

// Draws the cell's content and then its underline in one paint. cell() uses it both for visible
// ink and, in black, to cut the hole in a mask.
void DocumentWriter::cell_pattern(const Cell& c, const CellFrame& f, Paint paint) {
  const double w = f.w, h = f.h;
  switch (c.content) {
    case CellContent::Space: break;
    case CellContent::Glyph: glyph_pattern(c, f, paint); break;
    case CellContent::Missing: {
      const double u0 = w / 8, v0 = h / 8, u1 = w - w / 8, v1 = h - h / 8;
      // Four one-pixel edges of a box inset by an eighth; min and max keep an edge inside the box
      // when the box is thinner than a pixel.
      pattern_rect(f.frame, u0, v0, u1, std::min(v1, v0 + f.pv), paint);
      pattern_rect(f.frame, u0, std::max(v0, v1 - f.pv), u1, v1, paint);
      pattern_rect(f.frame, u0, v0, std::min(u1, u0 + f.pu), v1, paint);
      pattern_rect(f.frame, std::max(u0, u1 - f.pu), v0, u1, v1, paint);
      break;
    }
    case CellContent::Mosaic: mosaic_pattern(c, f, paint); break;
    case CellContent::Drcs: drcs_pattern(c, f, paint); break;
    case CellContent::Rule: rule_pattern(c, f, paint); break;
  }
  if (c.underline) {
    // k pixels of the axis v runs along, the pel's height setting k.
    const bool upright = (c.geometry.rotation & 1) == 0;
    // A pel height of 40 over pixels of 32 is 1.25 and gives 2 pixels. The 1e-9 stops rounding
    // error from pushing an exact multiple up by one.
    const double k = upright ? std::max(1.0, std::ceil(std::abs(static_cast<double>(c.pel.dy)) / py_ - 1e-9))
                             : std::max(1.0, std::ceil(std::abs(static_cast<double>(c.pel.dy)) / px_ - 1e-9));
    // Uses turn and not frame, so a cell mirrored by a negative height keeps its underline at v =
    // 0.
    pattern_rect(f.turn, 0, 0, w, std::min(h, k * f.pv), paint);
  }
}

void DocumentWriter::cell(const Cell& c, double time) {
  if (c.geometry.width == 0 || c.geometry.height == 0) return;
  if (c.pattern == kNone && c.ground == kNone) return;
  const CellFrame f = cell_frame(c.geometry);
  const bool has_pattern = c.content != CellContent::Space || c.underline;
  if (c.pattern == kNone && !has_pattern) {
    // Reverse video of an empty glyph: the whole cell.
    begin_shown("rect", time);
    write_rect(f.cell);
    write_paint_attribute("fill", Paint::entry(c.ground));
    end_shown(time);
    return;
  }
  // Glyph outlines are defined once, before their first use.
  bool overflows = false;
  // Definitions and the overflow answer are needed before the group opens, because clip-path is an
  // attribute of the group. A stroke result below 0 hands over to cluster_of, which sets overflows
  // afresh.
  if (c.content == CellContent::Glyph) {
    double sx, sy;
    if (stroke_glyph(c, f, overflows) < 0 && cluster_of(c, f, cluster_, sx, sy, overflows)) define_glyphs(cluster_);
  }
  int clip = -1;
  int hole = -1;
  if (c.pattern == kNone) {
    // Reverse video: the ground everywhere but the pattern, through a mask.
    hole = next_id_++;
    xml_.open("defs");
    xml_.open("mask");
    xml_.begin_attribute("id");
    out_.put('k');
    write_integer(out_, hole);
    xml_.end_attribute();
    xml_.attribute("maskUnits", "userSpaceOnUse");
    write_rect(f.cell);
    // White in a mask shows and black hides, so the pattern drawn over this rectangle leaves holes
    // in the ground. No clip is needed here, as the masked rectangle is the cell itself.
    xml_.open("rect");
    write_rect(f.cell);
    xml_.attribute("fill", "#ffffff");
    xml_.close();
    cell_pattern(c, f, Paint::black());
    xml_.close();
    xml_.close();
  } else if (overflows) {
    // Ink outside the cell is cut off.
    clip = next_id_++;
    xml_.open("defs");
    xml_.open("clipPath");
    xml_.begin_attribute("id");
    out_.put('c');
    write_integer(out_, clip);
    xml_.end_attribute();
    xml_.open("rect");
    write_rect(f.cell);
    xml_.close();
    xml_.close();
    xml_.close();
  }
  if (hole >= 0) {
    begin_shown("rect", time);
    write_rect(f.cell);
    write_paint_attribute("fill", Paint::entry(c.ground));
    xml_.begin_attribute("mask");
    out_.write("url(#k");
    write_integer(out_, hole);
    out_.put(')');
    xml_.end_attribute();
    end_shown(time);
    return;
  }
  begin_shown("g", time);
  if (clip >= 0) {
    xml_.begin_attribute("clip-path");
    out_.write("url(#c");
    write_integer(out_, clip);
    out_.put(')');
    xml_.end_attribute();
  }
  // The ground goes first because SVG paints later elements over earlier ones.
  if (c.ground != kNone) {
    xml_.open("rect");
    write_rect(f.cell);
    write_paint_attribute("fill", Paint::entry(c.ground));
    xml_.close();
  }
  cell_pattern(c, f, Paint::entry(c.pattern));
  end_shown(time);
}

}  // namespace render::svg::document
