/*
 * Turns the ops of a display list into palette indices in a frame buffer. A visitor sends strokes,
 * areas, clears and scrolls to the painter, while cells are worked out here: a layout maps pixel
 * centres into the cell's turned frame, a pattern then decides for a centre whether it takes the
 * cell's pattern or ground index. Positions stay integer numerators over a denominator per axis,
 * so these tests are exact; floating point appears only in the fit passed to the glyph cache. The
 * buffer variant runs the same code on a small region grid between begin and end, and reduces the
 * result to bits.
 */
#include "render/raster/raster.h"

#include <algorithm>

#include "render/arcs.h"

namespace render::raster {
namespace {

using i128 = __int128;

int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// The frame coordinate of a pixel centre as a numerator over the axis's
// denominator (2 * cells): sign * (centre - origin).
int64_t frame_numerator(const Axis& a, int64_t cell, int64_t origin, int64_t sign) {
  return sign * (a.centre_numerator(cell) - a.scaled(origin));
}

}  // namespace

// Only one of c and b matters, depending on the rotation: u changes along a row or along a column,
// not both. paint_cell_by_tables relies on this to compute it once per column or row.
int64_t CellLayout::u_of(int64_t c, int64_t b) const {
  return frame_numerator(*au, fu.along_x ? c : b, u_origin, fu.sign);
}
int64_t CellLayout::v_of(int64_t c, int64_t b) const {
  return frame_numerator(*av, fv.along_x ? c : b, v_origin, fv.sign);
}

bool CellPattern::on(int64_t un, int64_t vn) const {
  // The underline is tested before the content and in the frame's own v, so it also shows in a
  // space and stays at v = 0 when the glyph is mirrored. A value of -1 switches it off, since vn
  // is not negative inside the cell.
  if (vn < underline_n) return true;
  const int64_t w = l.w, h = l.h, ud = l.ud, vd = l.vd, ustep = l.ustep, vstep = l.vstep;
  const int64_t gu = l.glyph_u(un), gv = l.glyph_v(vn);
  switch (content) {
    case CellContent::Space:
      return false;
    case CellContent::Glyph:
      // Pixel centres lie a whole number of steps above the lattice minimum, so the division is
      // exact. first_i and first_j shift the index when only part of a huge cell was rasterised.
      return bitmap.on((gu - l.gu_min) / ustep - first_i, (gv - l.gv_min) / vstep - first_j);
    case CellContent::Missing: {
      // A hollow box from 1/8 to 7/8 of the cell, one pixel thick: inner is outer drawn in by a
      // step on each side. With w * ud = 80 and ustep = 2, outer takes gu from 10 to below 70 and
      // inner from 12 to below 68.
      const bool outer = 8 * gu >= w * ud && 8 * gu < 7 * w * ud && 8 * gv >= h * vd && 8 * gv < 7 * h * vd;
      const bool inner = 8 * gu >= w * ud + 8 * ustep && 8 * gu < 7 * w * ud - 8 * ustep &&
                         8 * gv >= h * vd + 8 * vstep && 8 * gv < 7 * h * vd - 8 * vstep;
      return outer && !inner;
    }
    case CellContent::Mosaic: {
      // Two columns by three rows, j = 0 being the lowest third of an unmirrored, unturned cell.
      // The min keeps a sample at the far edge, where gu = w * ud gives 2, in the last column.
      const int64_t i = std::min<int64_t>(2 * gu / (w * ud), 1);
      const int64_t j = std::min<int64_t>(3 * gv / (h * vd), 2);
      static constexpr uint8_t kBits[3][2] = {{0x10, 0x40}, {0x04, 0x08}, {0x01, 0x02}};
      if ((cell.mosaic & kBits[j][i]) == 0) return false;
      if (!cell.separated) return true;
      // Separated blocks lose a strip of pdx at their high u side and pdy at their high v side.
      // With w = 12 and pdx = 1, the left block covers u from 0 to below 5 and the right one from
      // 6 to below 11.
      return 2 * gu < ((i + 1) * w - 2 * pdx) * ud && 3 * gv < ((j + 1) * h - 3 * pdy) * vd;
    }
    case CellContent::Drcs: {
      // Without a usable grid the whole cell, apart from any underline, counts as off and takes
      // the ground index.
      if (drcs == nullptr) return false;
      // Nearest-sample scaling of the grid to the cell: a centre halfway across a grid 8 wide
      // reads column 4. The min again holds the far edge in the last column.
      const int64_t i = std::min<int64_t>(gu * drcs->width / (w * ud), drcs->width - 1);
      const int64_t j = std::min<int64_t>(gv * drcs->height / (h * vd), drcs->height - 1);
      return drcs->on(static_cast<int32_t>(i), static_cast<int32_t>(j));
    }
    case CellContent::Rule:
      return rule_on(gu, gv);
  }
  return false;
}

// Products here multiply two sizes by two denominators, which can exceed 64 bits, so one operand
// is widened to i128 before each multiplication chain.
bool CellPattern::rule_on(int64_t gu, int64_t gv) const {
  const int64_t w = l.w, h = l.h, ud = l.ud, vd = l.vd, ustep = l.ustep, vstep = l.vstep;
  // Bands: across the width at v = h / 2, at least a pixel or h / 10
  // thick; over the height at u = w / 2, a pixel or w / 8.
  auto across = [&] {
    // Both sides are scaled by 20 to avoid fractions. With h * vd = 200 and vstep = 10, t is 200
    // and m is 2000, so gv runs from 90 to below 110: a tenth of the height, here two pixels. The
    // half-open test keeps a band of minimum thickness at one row instead of two when centres fall
    // on both edges.
    const i128 t = std::max<i128>(i128{10} * vstep, i128{h} * vd);
    const i128 m = i128{h} * 10 * vd, p = i128{20} * gv;
    return p >= m - t && p < m + t;
  };
  auto down = [&] {
    const i128 t = std::max<i128>(i128{8} * ustep, i128{w} * ud);
    const i128 m = i128{w} * 8 * ud, p = i128{16} * gu;
    return p >= m - t && p < m + t;
  };
  // Diagonals one pixel wide: the pixel nearest the line along the
  // cell's longer axis.
  auto diagonal = [&](bool rising) {
    // Stepping along the longer axis gives one pixel per column here, or per row below, so the
    // line has no gaps. d is twice the distance from the line, and the half-open range picks a
    // single pixel when two are equally near.
    if (flat) {
      const i128 line = rising ? i128{gu} * h * vd : i128{h} * vd * w * ud - i128{gu} * h * vd;
      const i128 d = 2 * (i128{gv} * w * ud - line);
      const i128 half = i128{vstep} * w * ud;
      return d >= -half && d < half;
    }
    const i128 line = rising ? i128{gv} * w * ud : i128{w} * ud * h * vd - i128{gv} * w * ud;
    const i128 d = 2 * (i128{gu} * h * vd - line);
    const i128 half = i128{ustep} * h * vd;
    return d >= -half && d < half;
  };
  switch (cell.rule) {
    case 0x56: return across();
    case 0x57: return down();
    case 0x65: return across() || down();
    case 0x58: return diagonal(true);
    case 0x59: return diagonal(false);
    // The two filled triangles include their slanted edge: this one lies below the rising
    // diagonal, the next below the falling one.
    case 0x5A: return i128{gv} * w * ud <= i128{gu} * h * vd;
    case 0x5B: return i128{gu} * h * vd + i128{gv} * w * ud <= i128{w} * h * ud * vd;
    default: return false;
  }
}

std::array<Rgb8, 16> palette_of(const ColourMap& map) {
  std::array<Rgb8, 16> p{};
  for (size_t i = 0; i < 16; ++i) p[i] = to_rgb8(map[i]);
  return p;
}

Rasteriser::Rasteriser(FrameBuffer& target, GlyphCache& glyphs, const DisplayList& list)
    : painter_(target, list.display_height), glyphs_(glyphs), list_(list), arc_width_(target.width()) {}

// For a target that is not the whole display: the grid says which region the pixels cover, and
// arcs are worked out for arc_width instead of the target's own width.
Rasteriser::Rasteriser(FrameBuffer& target, GlyphCache& glyphs, const DisplayList& list, const PixelGrid& grid,
                       int32_t arc_width)
    : painter_(target, grid), glyphs_(glyphs), list_(list), arc_width_(arc_width) {}

// arc_points_ is shared by all calls, so use the span before asking for another; both callers hand
// it straight to the painter.
std::span<const Point> Rasteriser::vertices(uint32_t first, uint32_t count, uint32_t arc) {
  return figure_vertices(list_, first, count, arc, arc_width_, arc_points_);
}

// Null stands for a grid that cannot be read: no index, an index past the end, an empty size or
// too few bits. The sign tests come before the casts, which would turn a negative size into a huge
// one.
const Grid* Rasteriser::grid(uint32_t index) const {
  if (index == kNoGrid || index >= list_.grids.size()) return nullptr;
  const Grid& g = list_.grids[index];
  if (g.width <= 0 || g.height <= 0 ||
      g.bits.size() < static_cast<size_t>(g.width) * static_cast<size_t>(g.height)) {
    return nullptr;
  }
  return &g;
}

void Rasteriser::paint(const Op& op) {
  // A painter made before the code began learns the terminal's display
  // height with the first op.
  if (painter_.grid().y.num != list_.display_height) painter_.set_display_height(list_.display_height);
  paint(op.body);
}

// Paints without the display height check, so a rasteriser on a region grid keeps that grid when
// ops arrive through this overload.
void Rasteriser::paint(const OpBody& op) {
  struct Visitor {
    Rasteriser& r;
    void operator()(const Stamp& s) { r.painter_.stamp(s.at, s.pel, s.index); }
    void operator()(const Segment& s) { r.painter_.segment(s.from, s.to, s.pen); }
    void operator()(const Polyline& p) { r.painter_.polyline(r.vertices(p.first, p.count, p.arc), p.closed, p.pen); }
    void operator()(const Area& a) {
      Ink ink{a.index, a.ground, &a.fill, nullptr};
      if (a.fill.pattern == FillPattern::Mask) ink.mask = r.grid(a.fill.grid);
      r.painter_.area(r.vertices(a.first, a.count, a.arc), a.pel, ink, a.highlight, a.highlight_closed);
    }
    void operator()(const Cell& c) { r.paint_cell(c); }
    void operator()(const Clear& c) { r.painter_.clear(c.index); }
    void operator()(const Scroll& s) { r.painter_.scroll(s); }
    // These two leave the pixels alone: the frame holds palette indices, so a map change affects
    // only how they are later turned into colours.
    void operator()(const Snapshot&) {}
    void operator()(const MapChange&) {}
  };
  std::visit(Visitor{*this}, op);
}

void Rasteriser::paint_all() {
  for (const Op& op : list_.ops) paint(op);
}

// Fills in the layout and answers false when there is nothing to paint: a zero size, neither
// pattern nor ground, or no pixel centre inside. The other fields of l may then be unset.
bool Rasteriser::lay_out_cell(const Cell& cell, CellLayout& l) const {
  const CellGeometry& g = cell.geometry;
  l.w = abs64(g.width), l.h = abs64(g.height);
  if (l.w == 0 || l.h == 0 || (cell.pattern == kNone && cell.ground == kNone)) return false;
  const int64_t x = g.origin.x, y = g.origin.y;
  const int64_t w = l.w, h = l.h;
  const PixelGrid& pixels = painter_.grid();

  // The cell in units with its open and closed ends, and how the frame
  // axes u and v run on the raster.
  int64_t x0 = x, x1 = x, y0 = y, y1 = y;
  bool x0c = true, x1c = false, y0c = true, y1c = false;
  // Quarter turns about the origin, each with the end at the origin closed and the far end open,
  // so that abutting cells neither share nor miss a centre. With rotation 1, x = 100 and h = 10, v
  // is 100 minus the centre's x, and 0 <= v < 10 means x above 90 up to and including 100.
  switch (g.rotation & 3) {
    case 0:
      x1 = x + w, y1 = y + h;
      l.fu = {true, 1}, l.fv = {false, 1};
      break;
    case 1:
      x0 = x - h, y1 = y + w;
      x0c = false, x1c = true;
      l.fu = {false, 1}, l.fv = {true, -1};
      break;
    case 2:
      x0 = x - w, y0 = y - h;
      x0c = false, x1c = true, y0c = false, y1c = true;
      l.fu = {true, -1}, l.fv = {false, -1};
      break;
    default:
      x1 = x + h, y0 = y - w;
      y0c = false, y1c = true;
      l.fu = {false, -1}, l.fv = {true, 1};
      break;
  }
  // The cell's pixels, unclipped and clipped.
  l.uc0 = pixels.x.first_centre_from(x0, x0c), l.uc1 = pixels.x.last_centre_to(x1, x1c);
  l.ub0 = pixels.y.first_centre_from(y0, y0c), l.ub1 = pixels.y.last_centre_to(y1, y1c);
  l.box = painter_.centres_in(x0, y0, x1, y1, x0c, x1c, y0c, y1c);
  if (l.box.empty() || l.uc0 > l.uc1 || l.ub0 > l.ub1) return false;

  // au and av point into the painter's grid, so a layout must not be used after that grid changes.
  l.au = l.fu.along_x ? &pixels.x : &pixels.y;
  l.av = l.fv.along_x ? &pixels.x : &pixels.y;
  l.ud = l.au->centre_denominator(), l.vd = l.av->centre_denominator();
  l.ustep = 2 * l.au->num, l.vstep = 2 * l.av->num;
  l.u_origin = l.fu.along_x ? x : y, l.v_origin = l.fv.along_x ? x : y;
  l.mirror_u = g.width < 0, l.mirror_v = g.height < 0;

  // The pixel lattice in glyph coordinates: its lowest point.
  const int64_t gu_a = l.glyph_u(l.u_of(l.uc0, l.ub0)), gu_b = l.glyph_u(l.u_of(l.uc1, l.ub1));
  const int64_t gv_a = l.glyph_v(l.v_of(l.uc0, l.ub0)), gv_b = l.glyph_v(l.v_of(l.uc1, l.ub1));
  l.gu_min = std::min(gu_a, gu_b), l.gv_min = std::min(gv_a, gv_b);
  l.count_u = (std::max(gu_a, gu_b) - l.gu_min) / l.ustep + 1;
  l.count_v = (std::max(gv_a, gv_b) - l.gv_min) / l.vstep + 1;
  return true;
}

void Rasteriser::fetch_glyph(const Cell& cell, const CellLayout& l, CellPattern& p) {
  const int64_t w = l.w, h = l.h;
  GlyphFit fit;
  // Sizes and phases are in pixels: w * ud = 450, ustep = 100 and gu_min = 50 describe a cell 4.5
  // pixels wide whose first sample lies 0.5 in.
  fit.cell_u = static_cast<double>(w * l.ud) / static_cast<double>(l.ustep);
  fit.cell_v = static_cast<double>(h * l.vd) / static_cast<double>(l.vstep);
  fit.phase_u = static_cast<double>(l.gu_min) / static_cast<double>(l.ustep);
  fit.phase_v = static_cast<double>(l.gv_min) / static_cast<double>(l.vstep);
  fit.cell_width = static_cast<int32_t>(std::min<int64_t>(w, INT32_MAX));
  fit.cell_height = static_cast<int32_t>(std::min<int64_t>(h, INT32_MAX));
  fit.ink_from_cursor = cell.ink_from_cursor;
  // A cell of up to a million pixels is rasterised whole, and kept.
  if (l.count_u * l.count_v <= (int64_t{1} << 20)) {
    fit.columns = static_cast<int32_t>(l.count_u);
    fit.rows = static_cast<int32_t>(l.count_v);
  } else {
    // Only the part of a huge cell that meets the raster.
    const PixelBox& box = l.box;
    const int64_t ga = l.glyph_u(l.u_of(box.c0, box.b0)), gb = l.glyph_u(l.u_of(box.c1, box.b1));
    const int64_t ha = l.glyph_v(l.v_of(box.c0, box.b0)), hb = l.glyph_v(l.v_of(box.c1, box.b1));
    p.first_i = static_cast<int32_t>((std::min(ga, gb) - l.gu_min) / l.ustep);
    p.first_j = static_cast<int32_t>((std::min(ha, hb) - l.gv_min) / l.vstep);
    fit.columns = static_cast<int32_t>(abs64(ga - gb) / l.ustep + 1);
    fit.rows = static_cast<int32_t>(abs64(ha - hb) / l.vstep + 1);
    fit.first_i = p.first_i;
    fit.first_j = p.first_j;
  }
  std::span<const char32_t> text;
  // The first test keeps the unsigned subtraction from wrapping, and subtracting avoids a sum that
  // could overflow. A range outside the text leaves the span empty.
  if (cell.text_first <= list_.text.size() && cell.text_count <= list_.text.size() - cell.text_first) {
    text = std::span<const char32_t>(list_.text).subspan(cell.text_first, cell.text_count);
  }
  p.bitmap = glyphs_.glyph(text, cell.font, fit);
  // Changing the content here makes paint_cell take its per-pixel path, which draws the hollow
  // box. The glyph must therefore be fetched before that path is chosen.
  if (!p.bitmap.found) p.content = CellContent::Missing;
}

void Rasteriser::paint_cell(const Cell& cell) {
  CellLayout l;
  if (!lay_out_cell(cell, l)) return;
  CellPattern p(cell, l);
  if (p.content == CellContent::Glyph) fetch_glyph(cell, l, p);
  p.drcs = p.content == CellContent::Drcs ? grid(cell.grid) : nullptr;
  // Underline: v below k pixels (the frame's own v, not mirrored).
  p.underline_n = cell.underline ? l.av->cells_for(cell.pel.dy) * l.vstep : -1;
  p.pdx = abs64(cell.pel.dx), p.pdy = abs64(cell.pel.dy);
  // Compares w * ud / ustep with h * vd / vstep by cross-multiplying, so no rounding enters.
  p.flat = l.w * l.ud * l.vstep >= l.h * l.vd * l.ustep;  // wider than high, in pixels
  if (p.content == CellContent::Glyph || p.content == CellContent::Space) {
    paint_cell_by_tables(cell, l, p);
  } else {
    const PixelBox& box = l.box;
    for (int64_t b = box.b0; b <= box.b1; ++b) {
      Index* row = painter_.target().bottom_row(b);
      for (int64_t c = box.c0; c <= box.c1; ++c) {
        const bool on = p.on(l.u_of(c, b), l.v_of(c, b));
        const OptIndex paint = on ? cell.pattern : cell.ground;
        // kNone leaves what was painted before, which makes a missing pattern or ground
        // transparent.
        if (paint != kNone) row[c] = static_cast<Index>(paint);
      }
    }
  }
  // Cells write into the rows directly rather than through a painter call, so the touched box has
  // to be reported here.
  painter_.mark(l.box);
}

void Rasteriser::paint_cell_by_tables(const Cell& cell, const CellLayout& l, const CellPattern& p) {
  // The common case by tables: for each column and each row of the box,
  // the bitmap index along the frame axis it runs along, and whether it
  // lies in the underline band.
  const PixelBox& box = l.box;
  const size_t nc = static_cast<size_t>(box.c1 - box.c0 + 1), nb = static_cast<size_t>(box.b1 - box.b0 + 1);
  // The tables are members, so their storage is reused from cell to cell; resizing does not clear
  // them, but the loop below fills each entry.
  axis_index_[0].resize(nc);
  axis_index_[1].resize(nb);
  axis_band_[0].resize(nc);
  axis_band_[1].resize(nb);
  for (int k = 0; k < 2; ++k) {
    const bool along_x = k == 0;
    const int64_t first = along_x ? box.c0 : box.b0;
    const size_t n = along_x ? nc : nb;
    for (size_t t = 0; t < n; ++t) {
      const int64_t cc = along_x ? first + static_cast<int64_t>(t) : box.c0;
      const int64_t bb = along_x ? box.b0 : first + static_cast<int64_t>(t);
      // Table 0 is per column and table 1 per row. Whichever runs along u gets bitmap columns, the
      // other bitmap rows and the underline flags. With gu_min = 50 and ustep = 100, a centre at
      // gu = 250 has index 2.
      if (l.fu.along_x == along_x) {
        axis_index_[k][t] = (l.glyph_u(l.u_of(cc, bb)) - l.gu_min) / l.ustep - p.first_i;
        axis_band_[k][t] = 0;
      } else {
        axis_index_[k][t] = (l.glyph_v(l.v_of(cc, bb)) - l.gv_min) / l.vstep - p.first_j;
        axis_band_[k][t] = l.v_of(cc, bb) < p.underline_n ? 1 : 0;
      }
    }
  }
  const int ku = l.fu.along_x ? 0 : 1;
  const bool glyph = p.content == CellContent::Glyph;
  const GlyphBitmap& bitmap = p.bitmap;
  // A space has no bitmap to read, so only its underline band takes the pattern index.
  auto bit = [&](int64_t i, int64_t j) -> bool { return glyph && bitmap.on(i, j); };
  for (int64_t b = box.b0; b <= box.b1; ++b) {
    Index* row = painter_.target().bottom_row(b) + box.c0;
    const size_t tb = static_cast<size_t>(b - box.b0);
    if (ku == 0) {
      // u along the row, v fixed for it.
      const bool band = axis_band_[1][tb] != 0;
      const int64_t j = axis_index_[1][tb];
      for (size_t tc = 0; tc < nc; ++tc) {
        const OptIndex paint = (band || bit(axis_index_[0][tc], j)) ? cell.pattern : cell.ground;
        if (paint != kNone) row[tc] = static_cast<Index>(paint);
      }
    } else {
      // v along the row, u fixed for it.
      const int64_t i = axis_index_[1][tb];
      for (size_t tc = 0; tc < nc; ++tc) {
        const OptIndex paint =
            (axis_band_[0][tc] != 0 || bit(i, axis_index_[0][tc])) ? cell.pattern : cell.ground;
        if (paint != kNone) row[tc] = static_cast<Index>(paint);
      }
    }
  }
}

void BufferRasteriser::begin(const GridMapping& m, const DisplayList& list) {
  // The rasteriser paints into the frame, so it goes before emplace replaces that frame. The new
  // frame starts at index 0, which end reads as an unset bit.
  rasteriser_.reset();
  frame_.emplace(m.cols, m.rows, 0);
  rasteriser_.emplace(*frame_, glyphs_, list, PixelGrid::region(m.cols, m.rows, m.w_num, m.w_den, m.h_num, m.h_den),
                      display_width_);
}

void BufferRasteriser::paint(const OpBody& op) {
  if (rasteriser_) rasteriser_->paint(op);
}

// Expects the size given to begin and grid.bits already holding width * height entries. On a size
// mismatch the grid is untouched and the buffer stays until the next begin.
void BufferRasteriser::end(Grid& grid) {
  if (!frame_ || frame_->width() != grid.width || frame_->height() != grid.height) return;
  // The frame stores its top row first; the grid its bottom row first.
  const size_t w = static_cast<size_t>(grid.width);
  for (int32_t b = 0; b < grid.height; ++b) {
    // With a height of 3, grid row 0 comes from frame row 2. Any index other than 0 becomes a set
    // bit.
    const Index* row = frame_->top_row(grid.height - 1 - b);
    for (size_t c = 0; c < w; ++c) grid.bits[static_cast<size_t>(b) * w + c] = row[c] != 0 ? 1 : 0;
  }
  rasteriser_.reset();
  frame_.reset();
}

// The result holds indices after the last op; palette_of supplies colours for a map separately.
FrameBuffer draw_picture(const DisplayList& list, GlyphCache& glyphs, int32_t width, int32_t height) {
  FrameBuffer frame(width, height, 0);
  Rasteriser r(frame, glyphs, list);
  r.paint_all();
  return frame;
}

}  // namespace render::raster
