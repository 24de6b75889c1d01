/*
 * Turns drawing operations into index writes on a grid of columns and rows, converting figure
 * coordinates from units to elements with exact integer ratios where it can. Stamps, lines,
 * outlines and areas share one route: cover_begin empties the box, the cover_ calls add rectangles
 * to a difference array, cover_end sums them into coverage flags, and the flags are then painted.
 * That order matters because the arrays, the box and the step budget are members reused from one
 * operation to the next. Cells, clears and scrolls skip coverage and write to the sink element by
 * element.
 */
#include "render/grid_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/render.h"

namespace render {

namespace {

// Rounds towards minus infinity, where plain C++ division truncates towards zero. For -1 / 4 the
// quotient is 0 with a remainder and differing signs, so the result is -1; without this, points
// just off the low edge would land in element 0. b must not be zero.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Rounds up by negating around the floor: 7 / 2 becomes -floor(-7 / 2) = -(-4) = 4.
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

int sign(int64_t v) { return (v > 0) - (v < 0); }

// Work allowed for the segments of one op, in steps: a huge brush over
// a narrow buffer may not make a figure cost more than this.
constexpr int64_t kStepBudget = 1 << 22;

}  // namespace

// The result is not clamped: a point off the grid gives a negative column or one past the end, and
// cover_rect does the clipping later. With 256 columns over 8192 units, x = 100 gives 25600 /
// 8192, so column 3.
int64_t GridRaster::col_of(int64_t x) const { return floor_div(x * m_.cols * m_.w_den, m_.w_num); }
int64_t GridRaster::row_of(int64_t y) const { return floor_div(y * m_.rows * m_.h_den, m_.h_num); }

// Brush width in columns, rounded up and at least 1, so a zero or very thin pen still marks
// something. At 32 units a column, 33 units make 2 columns. The sign is dropped here and handled
// in cover_stamp; the upper clamp keeps the cast within int32_t.
int32_t GridRaster::brush_w(int32_t pdx) const {
  const int64_t v = ceil_div(std::abs(static_cast<int64_t>(pdx)) * m_.cols * m_.w_den, m_.w_num);
  return static_cast<int32_t>(std::clamp<int64_t>(v, 1, 1 << 24));
}

int32_t GridRaster::brush_h(int32_t pdy) const {
  const int64_t v = ceil_div(std::abs(static_cast<int64_t>(pdy)) * m_.rows * m_.h_den, m_.h_num);
  return static_cast<int32_t>(std::clamp<int64_t>(v, 1, 1 << 24));
}

// Must run before each set of cover_ calls. Flags and sums are zeroed only when the grid size
// changes, so old values stay outside the current box and readers must keep to the box.
void GridRaster::cover_begin() {
  if (coverage_sum_.size() != static_cast<size_t>(m_.cols) * static_cast<size_t>(m_.rows)) {
    coverage_sum_.assign(static_cast<size_t>(m_.cols) * static_cast<size_t>(m_.rows), 0);
  }
  // One extra row and column hold the closing entries that cover_rect writes at c1 + 1 and b1 + 1.
  const size_t size = static_cast<size_t>(m_.cols + 1) * static_cast<size_t>(m_.rows + 1);
  if (diff_.size() != size) diff_.assign(size, 0);
  if (coverage_.size() != static_cast<size_t>(m_.cols) * static_cast<size_t>(m_.rows)) {
    coverage_.assign(static_cast<size_t>(m_.cols) * static_cast<size_t>(m_.rows), 0);
  }
  // An empty box: nothing covered yet.
  bc0_ = m_.cols;
  bb0_ = m_.rows;
  bc1_ = -1;
  bb1_ = -1;
}

// Corners are inclusive and may lie off the grid. Four entries record the rectangle whatever its
// size: columns 1 to 2 of row 0 give +1 at column 1 and -1 at column 3, then the opposite signs in
// row 1, so the sums in cover_end are 1 inside and 0 elsewhere.
void GridRaster::cover_rect(int64_t c0, int64_t b0, int64_t c1, int64_t b1) {
  c0 = std::max<int64_t>(c0, 0);
  b0 = std::max<int64_t>(b0, 0);
  c1 = std::min<int64_t>(c1, m_.cols - 1);
  b1 = std::min<int64_t>(b1, m_.rows - 1);
  // Leaving before the box grows keeps it empty when nothing reaches the grid, which cover_end and
  // draw_area test for.
  if (c0 > c1 || b0 > b1) return;
  bc0_ = std::min<int32_t>(bc0_, static_cast<int32_t>(c0));
  bb0_ = std::min<int32_t>(bb0_, static_cast<int32_t>(b0));
  bc1_ = std::max<int32_t>(bc1_, static_cast<int32_t>(c1));
  bb1_ = std::max<int32_t>(bb1_, static_cast<int32_t>(b1));
  const size_t w = static_cast<size_t>(m_.cols + 1);
  diff_[static_cast<size_t>(b0) * w + static_cast<size_t>(c0)] += 1;
  diff_[static_cast<size_t>(b0) * w + static_cast<size_t>(c1 + 1)] -= 1;
  diff_[static_cast<size_t>(b1 + 1) * w + static_cast<size_t>(c0)] -= 1;
  diff_[static_cast<size_t>(b1 + 1) * w + static_cast<size_t>(c1 + 1)] += 1;
}

// The brush extends from its anchor in the direction of the pel's sign. With c = 10 and a width of
// 3, a positive dx covers columns 10 to 12 and a negative one 8 to 10.
void GridRaster::cover_stamp(int64_t c, int64_t b, const Pel& pel) {
  const int64_t bw = brush_w(pel.dx), bh = brush_h(pel.dy);
  const int64_t c0 = pel.dx >= 0 ? c : c - bw + 1;
  const int64_t b0 = pel.dy >= 0 ? b : b - bh + 1;
  cover_rect(c0, b0, c0 + bw - 1, b0 + bh - 1);
}

// Steps one element at a time along the longer axis and stamps the brush at each step the texture
// leaves on. Textures are measured in u, the brush's extent along that axis, and start afresh at
// each segment's first point.
void GridRaster::cover_segment(Point from, Point to, const Pel& pel, LineTexture texture) {
  const int64_t c0 = col_of(from.x), b0 = row_of(from.y);
  const int64_t c1 = col_of(to.x), b1 = row_of(to.y);
  const int64_t dc = c1 - c0, db = b1 - b0;
  if (dc == 0 && db == 0) {
    cover_stamp(c0, b0, pel);
    return;
  }
  const bool along_columns = std::llabs(dc) >= std::llabs(db);
  const int64_t major = along_columns ? std::llabs(dc) : std::llabs(db);
  const int64_t minor = along_columns ? std::llabs(db) : std::llabs(dc);
  const int64_t u = along_columns ? brush_w(pel.dx) : brush_h(pel.dy);
  // A pen with no extent in a direction the line moves in is drawn solid, whatever texture was
  // asked for.
  if ((pel.dx == 0 && from.x != to.x) || (pel.dy == 0 && from.y != to.y)) texture = LineTexture::Solid;
  // The steps whose stamps can reach the grid.
  const int64_t reach = (along_columns ? m_.cols + brush_w(pel.dx) : m_.rows + brush_h(pel.dy)) + 1;
  const int64_t start = along_columns ? c0 : b0;
  const int s = along_columns ? sign(dc) : sign(db);
  int64_t t_lo = 0, t_hi = major;
  // Solves -reach <= start + t * s <= reach for t, so a far-off line costs no steps outside the
  // grid. With start = -1000, reach = 300 and s = 1, t begins at 700. t still counts from the
  // segment's start, so clipping doesn't shift the texture.
  if (s > 0) {
    t_lo = std::max<int64_t>(t_lo, -reach - start);
    t_hi = std::min<int64_t>(t_hi, reach - start);
  } else {
    t_lo = std::max<int64_t>(t_lo, start - reach);
    t_hi = std::min<int64_t>(t_hi, start + reach);
  }
  auto stamp_at = [&](int64_t t) {
    // The minor offset t * minor / major, rounded to nearest with halves up. For major 4 and minor
    // 1, t = 1 gives 6 / 8 = 0 and t = 2 gives 8 / 8 = 1. The sign is applied afterwards, so
    // mirrored lines round alike.
    const int64_t off = floor_div(2 * t * minor + major, 2 * major);
    const int64_t cmaj = start + t * s;
    if (along_columns) {
      cover_stamp(cmaj, b0 + sign(db) * off, pel);
    } else {
      cover_stamp(c0 + sign(dc) * off, cmaj, pel);
    }
  };
  for (int64_t t = t_lo; t <= t_hi; ++t) {
    // The budget is shared by all segments of the operation and also pays for steps the texture
    // leaves blank. Once it is spent, later segments get only their two end stamps.
    if (--budget_ < 0) break;
    bool on = true;
    const int64_t q6 = t % (6 * u), q2 = t % (2 * u);
    // Each stamp is u long, so a run of stamped steps covers u - 1 elements more than its steps.
    // For u = 2, Dotted covers 0-1 of every 4; Dashed stamps steps 0 to 4 and covers 0-5 of every
    // 12; DotDash adds step 8, which covers 8-9.
    switch (texture) {
      case LineTexture::Solid: break;
      case LineTexture::Dotted: on = q2 == 0; break;
      case LineTexture::Dashed: on = q6 <= 2 * u; break;
      case LineTexture::DotDash: on = q6 <= 2 * u || q6 == 4 * u; break;
    }
    if (on || t == major) stamp_at(t);
  }
  stamp_at(major);  // the last pixel whatever the texture or the budget
  // The start is stamped even if clipping skipped it. Stamping a place twice only raises its
  // count, and cover_end asks just whether the count is above zero.
  stamp_at(0);
}

// A single point becomes one stamp, and an empty span leaves the box as it was. Closing adds the
// edge from the last point back to the first.
void GridRaster::cover_outline(std::span<const Point> pts, bool closed, const Pel& pel, LineTexture texture) {
  if (pts.empty()) return;
  if (pts.size() == 1) {
    cover_stamp(col_of(pts[0].x), row_of(pts[0].y), pel);
    return;
  }
  for (size_t i = 0; i + 1 < pts.size(); ++i) cover_segment(pts[i], pts[i + 1], pel, texture);
  if (closed) cover_segment(pts.back(), pts.front(), pel, texture);
}

// Turns the recorded differences into flags. Each count is the running sum along the row plus the
// finished count from the row above, and the sums can start at the box's corner because no
// rectangle begins before it.
void GridRaster::cover_end() {
  if (bc1_ < bc0_) return;
  const size_t w = static_cast<size_t>(m_.cols + 1);
  const size_t cols = static_cast<size_t>(m_.cols);
  // Prefix sums over the covered box; the differences are cleared as they
  // are used, so the next op starts from zeros.
  for (int32_t b = bb0_; b <= bb1_; ++b) {
    int32_t run = 0;
    for (int32_t c = bc0_; c <= bc1_; ++c) {
      const size_t i = static_cast<size_t>(b) * w + static_cast<size_t>(c);
      run += diff_[i];
      // The first row takes 0 instead of the stored sum, which may be left over from an earlier
      // operation.
      const int32_t above = b > bb0_ ? coverage_sum_[static_cast<size_t>(b - 1) * cols + static_cast<size_t>(c)] : 0;
      coverage_sum_[static_cast<size_t>(b) * cols + static_cast<size_t>(c)] = run + above;
      // Every flag in the box is overwritten, so leftovers from earlier figures can't be painted.
      coverage_[static_cast<size_t>(b) * cols + static_cast<size_t>(c)] = run + above > 0;
    }
  }
  // Goes one row and one column past the box to clear the closing entries too; any left behind
  // would leak into the next operation's sums.
  for (int32_t b = bb0_; b <= bb1_ + 1; ++b) {
    for (int32_t c = bc0_; c <= bc1_ + 1; ++c) diff_[static_cast<size_t>(b) * w + static_cast<size_t>(c)] = 0;
  }
}

// Paints each covered element once however many stamps overlapped there. With an empty box the
// loops don't run.
void GridRaster::paint_cover(Index index, ElementSink& sink) const {
  for (int32_t b = bb0_; b <= bb1_; ++b) {
    for (int32_t c = bc0_; c <= bc1_; ++c) {
      if (coverage_[static_cast<size_t>(b) * static_cast<size_t>(m_.cols) + static_cast<size_t>(c)]) sink.paint(c, b, index);
    }
  }
}

// Decides at an element's centre whether the fill shows its pattern or its ground. Patterns are
// anchored at the unit origin, not at the figure, so areas with the same fill line up with each
// other.
bool GridRaster::pattern_on(const Fill& fill, const DisplayList& list, int32_t c, int32_t b) const {
  // The centre is (px / qx, py / qy) units.
  const int64_t px = (2 * static_cast<int64_t>(c) + 1) * m_.w_num, qx = 2 * static_cast<int64_t>(m_.cols) * m_.w_den;
  const int64_t py = (2 * static_cast<int64_t>(b) + 1) * m_.h_num, qy = 2 * static_cast<int64_t>(m_.rows) * m_.h_den;
  // Stripes |d| units wide, alternately on and off, starting with on. At 32 units a column and d =
  // 64, the centres 16 and 48 are on, 80 and 112 off. A zero d means on everywhere.
  auto hatch = [](int64_t p, int64_t q, int32_t d) {
    if (d == 0) return true;
    return (floor_div(p, q * std::abs(static_cast<int64_t>(d))) & 1) == 0;
  };
  switch (fill.pattern) {
    case FillPattern::Solid: return true;
    case FillPattern::Vertical: return hatch(px, qx, fill.hatch.dx);
    case FillPattern::Horizontal: return hatch(py, qy, fill.hatch.dy);
    case FillPattern::Cross: return hatch(px, qx, fill.hatch.dx) || hatch(py, qy, fill.hatch.dy);
    case FillPattern::Mask: {
      if (fill.grid == kNoGrid || fill.grid >= list.grids.size()) return false;
      if (fill.mask_size.dx == 0 || fill.mask_size.dy == 0) return true;
      const Grid& g = list.grids[fill.grid];
      // The tile size is scaled by the centre's denominator, so the remainder, the mask index and
      // the comparisons stay in integers. For an 8-wide mask over 256 units, a centre at 272
      // leaves 16 and picks mask column 0.
      const int64_t mx = std::abs(static_cast<int64_t>(fill.mask_size.dx)) * qx;
      const int64_t my = std::abs(static_cast<int64_t>(fill.mask_size.dy)) * qy;
      int64_t ux = px - floor_div(px, mx) * mx;  // 0 <= ux < mx
      int64_t vy = py - floor_div(py, my) * my;
      int64_t i = ux * g.width / mx, j = vy * g.height / my;
      // A negative size mirrors the mask: in that example 240 * 8 / 256 picks column 7. A
      // remainder of 0 would give the full width as index, which the clamp below brings back into
      // range.
      if (fill.mask_size.dx < 0) i = (mx - ux) * g.width / mx;
      if (fill.mask_size.dy < 0) j = (my - vy) * g.height / my;
      i = std::clamp<int64_t>(i, 0, g.width - 1);
      j = std::clamp<int64_t>(j, 0, g.height - 1);
      return g.on(static_cast<int32_t>(i), static_cast<int32_t>(j));
    }
  }
  return true;
}

// The outline is covered first, which sets the box and the border thickness; the inside is then
// added straight to the flags within that box. The fill pattern applies to the border as well as
// to the inside.
void GridRaster::draw_area(const Area& a, const DisplayList& list, ElementSink& sink) {
  // Adding in 64 bits keeps the sum from wrapping in a narrower type, so an operation whose points
  // run past the list is skipped.
  if (a.count == 0 || a.first + static_cast<uint64_t>(a.count) > list.points.size()) return;
  const std::span<const Point> pts(list.points.data() + a.first, a.count);
  cover_begin();
  cover_outline(pts, true, a.pel, LineTexture::Solid);
  cover_end();
  // The inside by centres, even-odd, row by row.
  if (bc1_ < bc0_) return;  // nothing of it on the grid
  std::vector<double> xs;
  for (int32_t b = bb0_; b <= bb1_; ++b) {
    const double yc = (2.0 * b + 1) * static_cast<double>(m_.h_num) / (2.0 * m_.rows * static_cast<double>(m_.h_den));
    xs.clear();
    for (size_t i = 0; i < pts.size(); ++i) {
      const Point p = pts[i], q = pts[(i + 1) % pts.size()];
      const double ylo = std::min(p.y, q.y), yhi = std::max(p.y, q.y);
      // The half-open test counts a vertex shared by a rising and a continuing edge once, and it
      // rejects horizontal edges, so the division below never has a zero divisor.
      if (!(ylo <= yc && yc < yhi)) continue;
      xs.push_back(p.x + (yc - p.y) * static_cast<double>(q.x - p.x) / static_cast<double>(q.y - p.y));
    }
    std::sort(xs.begin(), xs.end());
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      const double scale = 2.0 * m_.cols * static_cast<double>(m_.w_den) / static_cast<double>(m_.w_num);
      // Columns whose centre lies in [xs[k], xs[k+1]].
      const int64_t c0 = std::max<int64_t>(bc0_, static_cast<int64_t>(std::ceil((xs[k] * scale - 1) / 2)));
      const int64_t c1 = std::min<int64_t>(bc1_, static_cast<int64_t>(std::floor((xs[k + 1] * scale - 1) / 2)));
      for (int64_t c = c0; c <= c1; ++c) coverage_[static_cast<size_t>(b) * static_cast<size_t>(m_.cols) + static_cast<size_t>(c)] = 1;
    }
  }
  for (int32_t b = bb0_; b <= bb1_; ++b) {
    for (int32_t c = bc0_; c <= bc1_; ++c) {
      if (!coverage_[static_cast<size_t>(b) * static_cast<size_t>(m_.cols) + static_cast<size_t>(c)]) continue;
      if (pattern_on(a.fill, list, c, b)) {
        sink.paint(c, b, a.index);
      } else if (a.ground != kNone) {
        sink.paint(c, b, static_cast<Index>(a.ground));
      }
    }
  }
  // Has to follow the fill loop, because it reuses the same flags and box; it also lets the
  // highlight paint over the fill.
  if (a.highlight != kNone) {
    cover_begin();
    cover_outline(pts, a.highlight_closed, a.pel, LineTexture::Solid);
    cover_end();
    paint_cover(static_cast<Index>(a.highlight), sink);
  }
}

// Visits the elements around the cell, turns each centre into cell coordinates u (along the width)
// and v (along the height), and picks pattern or ground there. Negative sizes mirror the content,
// and a zero size draws nothing.
void GridRaster::draw_cell(const Cell& cell, const DisplayList& list, ElementSink& sink) {
  const CellGeometry& g = cell.geometry;
  const double w = std::abs(static_cast<double>(g.width)), h = std::abs(static_cast<double>(g.height));
  if (w == 0 || h == 0) return;
  const double x = g.origin.x, y = g.origin.y;
  // The cell in units and its pixel sizes along the frame axes.
  double x0, x1, y0, y1;
  switch (g.rotation & 3) {
    case 0: x0 = x; x1 = x + w; y0 = y; y1 = y + h; break;
    case 1: x0 = x - h; x1 = x; y0 = y; y1 = y + w; break;
    case 2: x0 = x - w; x1 = x; y0 = y - h; y1 = y; break;
    default: x0 = x; x1 = x + h; y0 = y - w; y1 = y; break;
  }
  const double unit_w = static_cast<double>(m_.w_num) / (static_cast<double>(m_.cols) * static_cast<double>(m_.w_den));
  const double unit_h = static_cast<double>(m_.h_num) / (static_cast<double>(m_.rows) * static_cast<double>(m_.h_den));
  const bool v_along_y = (g.rotation & 1) == 0;
  const double pu = v_along_y ? unit_w : unit_h;  // one pixel along u
  const double pv = v_along_y ? unit_h : unit_w;  // one pixel along v
  // Glyph pixels, fitted to the cell's size in elements.
  bool have_glyph = false;
  int32_t gc = 0, gr = 0;
  if (cell.content == CellContent::Glyph && glyphs_ != nullptr && cell.text_count > 0 &&
      cell.text_first + static_cast<uint64_t>(cell.text_count) <= list.text.size()) {
    // The glyph is requested at the cell's size in elements, limited to 256 each way; a larger
    // cell samples the same bitmap more coarsely.
    gc = static_cast<int32_t>(std::clamp(std::lround(w / pu), 1L, 256L));
    gr = static_cast<int32_t>(std::clamp(std::lround(h / pv), 1L, 256L));
    have_glyph = glyphs_->rasterise(std::span<const char32_t>(list.text.data() + cell.text_first, cell.text_count),
                                    cell.font, gc, gr, static_cast<int32_t>(w), static_cast<int32_t>(h), glyph_bits_) &&
                 glyph_bits_.size() >= static_cast<size_t>(gc) * static_cast<size_t>(gr);
  }
  // Without a glyph source, with a bad text range or after a failed rasterise, the cell shows a
  // hollow box instead.
  const CellContent content = cell.content == CellContent::Glyph && !have_glyph ? CellContent::Missing : cell.content;
  // Underline thickness.
  double band = 0;
  if (cell.underline) {
    // A whole number of elements, at least one. The small subtraction stops rounding noise from
    // lifting an exact 2 to 3.
    const double k = std::max(1.0, std::ceil(std::abs(static_cast<double>(cell.pel.dy)) / pv - 1e-9));
    band = k * pv;
  }
  // These ranges may be slightly too wide; the exact test on each centre below decides.
  const int64_t cb0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(y0 / unit_h - 0.5)));
  const int64_t cb1 = std::min<int64_t>(m_.rows - 1, static_cast<int64_t>(std::ceil(y1 / unit_h)));
  const int64_t cc0 = std::max<int64_t>(0, static_cast<int64_t>(std::floor(x0 / unit_w - 0.5)));
  const int64_t cc1 = std::min<int64_t>(m_.cols - 1, static_cast<int64_t>(std::ceil(x1 / unit_w)));
  for (int64_t b = cb0; b <= cb1; ++b) {
    const double yc = (static_cast<double>(b) + 0.5) * unit_h;
    for (int64_t c = cc0; c <= cc1; ++c) {
      const double xc = (static_cast<double>(c) + 0.5) * unit_w;
      double u, v;
      bool in;
      // Which sides are inclusive changes with the rotation so that 0 <= u < w and 0 <= v < h hold
      // in all four cases. Adjoining cells of the same rotation therefore don't both claim an
      // element.
      switch (g.rotation & 3) {
        case 0: in = xc >= x0 && xc < x1 && yc >= y0 && yc < y1; u = xc - x; v = yc - y; break;
        case 1: in = xc > x0 && xc <= x1 && yc >= y0 && yc < y1; u = yc - y; v = x - xc; break;
        case 2: in = xc > x0 && xc <= x1 && yc > y0 && yc <= y1; u = x - xc; v = y - yc; break;
        default: in = xc >= x0 && xc < x1 && yc > y0 && yc <= y1; u = y - yc; v = xc - x; break;
      }
      if (!in) continue;
      // Taken before mirroring, so the underline stays at the same side of the cell when the
      // height is negative.
      const double v_plain = v;
      if (g.width < 0) u = w - u;
      if (g.height < 0) v = h - v;
      bool pattern = false;
      switch (content) {
        case CellContent::Space: break;
        case CellContent::Glyph: {
          // Mirroring can make u equal to w, which would index one past the last column; hence the
          // clamp.
          const int32_t i = std::clamp(static_cast<int32_t>(u / w * gc), 0, gc - 1);
          const int32_t j = std::clamp(static_cast<int32_t>(v / h * gr), 0, gr - 1);
          pattern = glyph_bits_[static_cast<size_t>(j) * static_cast<size_t>(gc) + static_cast<size_t>(i)] != 0;
          break;
        }
        case CellContent::Missing: {
          const bool inside = u >= w / 8 && u < 7 * w / 8 && v >= h / 8 && v < 7 * h / 8;
          pattern = inside && (u < w / 8 + pu || u >= 7 * w / 8 - pu || v < h / 8 + pv || v >= 7 * h / 8 - pv);
          break;
        }
        case CellContent::Mosaic: {
          // Picks one of 2 by 3 blocks: in a cell 320 by 480, u = 200 and v = 100 give i = 1 and j
          // = 0.
          const int i = std::clamp(static_cast<int>(2 * u / w), 0, 1);
          const int j = std::clamp(static_cast<int>(3 * v / h), 0, 2);
          static constexpr uint8_t kBits[3][2] = {{0x10, 0x40}, {0x04, 0x08}, {0x01, 0x02}};
          pattern = (cell.mosaic & kBits[j][i]) != 0;
          if (pattern && cell.separated) {
            // Separated blocks lose the pel's size at their high ends. With w = 320 and dx = 32,
            // the blocks cover u from 0 to 128 and from 160 to 288. A pel as large as the block
            // leaves nothing of it.
            const double ew = w / 2 - std::abs(static_cast<double>(cell.pel.dx));
            const double eh = h / 3 - std::abs(static_cast<double>(cell.pel.dy));
            pattern = ew > 0 && eh > 0 && u < i * w / 2 + ew && v < j * h / 3 + eh;
          }
          break;
        }
        case CellContent::Drcs: {
          // An unknown grid leaves pattern false, so only the ground or the underline is painted.
          if (cell.grid == kNoGrid || cell.grid >= list.grids.size()) break;
          const Grid& dg = list.grids[cell.grid];
          const int32_t i = std::clamp(static_cast<int32_t>(u / w * dg.width), 0, dg.width - 1);
          const int32_t j = std::clamp(static_cast<int32_t>(v / h * dg.height), 0, dg.height - 1);
          pattern = dg.on(i, j);
          break;
        }
        case CellContent::Rule: {
          // Strokes are at least one element thick, so they survive in very small cells.
          const double tv = std::max(pv, h / 10), tu = std::max(pu, w / 8);
          const bool across = std::abs(v - h / 2) < tv / 2;
          const bool down = std::abs(u - w / 2) < tu / 2;
          const double diag = std::hypot(w, h);
          switch (cell.rule) {
            case 0x56: pattern = across; break;
            case 0x57: pattern = down; break;
            case 0x65: pattern = across || down; break;
            // The left side is the centre's perpendicular distance from the diagonal. The limit is
            // half the average element size on either side, which makes a line about one element
            // thick.
            case 0x58: pattern = std::abs(v * w - u * h) / diag < (pu + pv) / 4; break;
            case 0x59: pattern = std::abs((h - v) * w - u * h) / diag < (pu + pv) / 4; break;
            // Compares v / h with u / w multiplied out, which fills the half of the cell on one
            // side of the diagonal.
            case 0x5A: pattern = v * w <= u * h; break;
            case 0x5B: pattern = v * w <= (w - u) * h; break;
            default: break;
          }
          break;
        }
      }
      if (cell.underline && v_plain < band) pattern = true;
      const OptIndex paint = pattern ? cell.pattern : cell.ground;
      if (paint != kNone) sink.paint(static_cast<int32_t>(c), static_cast<int32_t>(b), static_cast<Index>(paint));
    }
  }
}

void GridRaster::draw(const OpBody& op, const DisplayList& list, ElementSink& sink) {
  // Each operation starts with a full budget; the ground pass and the pattern pass of a textured
  // line both draw on it.
  budget_ = kStepBudget;
  if (const auto* s = std::get_if<Stamp>(&op)) {
    cover_begin();
    cover_stamp(col_of(s->at.x), row_of(s->at.y), s->pel);
    cover_end();
    paint_cover(s->index, sink);
  } else if (const auto* seg = std::get_if<Segment>(&op)) {
    // A solid pass in the ground index goes first, then the textured pass over it, so the ground
    // shows in the gaps. A solid pen would hide it completely, so the pass is skipped.
    if (seg->pen.ground != kNone && seg->pen.texture != LineTexture::Solid) {
      cover_begin();
      cover_segment(seg->from, seg->to, seg->pen.pel, LineTexture::Solid);
      cover_end();
      paint_cover(static_cast<Index>(seg->pen.ground), sink);
    }
    cover_begin();
    cover_segment(seg->from, seg->to, seg->pen.pel, seg->pen.texture);
    cover_end();
    paint_cover(seg->pen.index, sink);
  } else if (const auto* pl = std::get_if<Polyline>(&op)) {
    if (pl->first + static_cast<uint64_t>(pl->count) > list.points.size()) return;
    const std::span<const Point> pts(list.points.data() + pl->first, pl->count);
    if (pl->pen.ground != kNone && pl->pen.texture != LineTexture::Solid) {
      cover_begin();
      cover_outline(pts, pl->closed, pl->pen.pel, LineTexture::Solid);
      cover_end();
      paint_cover(static_cast<Index>(pl->pen.ground), sink);
    }
    cover_begin();
    cover_outline(pts, pl->closed, pl->pen.pel, pl->pen.texture);
    cover_end();
    paint_cover(pl->pen.index, sink);
  } else if (const auto* a = std::get_if<Area>(&op)) {
    draw_area(*a, list, sink);
  } else if (const auto* cell = std::get_if<Cell>(&op)) {
    draw_cell(*cell, list, sink);
  } else if (const auto* cl = std::get_if<Clear>(&op)) {
    for (int32_t b = 0; b < m_.rows; ++b) {
      for (int32_t c = 0; c < m_.cols; ++c) sink.paint(c, b, cl->index);
    }
  } else if (const auto* sc = std::get_if<Scroll>(&op)) {
    // Source and destination overlap, so the whole grid is copied first; reading the sink while
    // writing would pick up elements already moved.
    scroll_copy_.resize(static_cast<size_t>(m_.cols) * static_cast<size_t>(m_.rows));
    for (int32_t b = 0; b < m_.rows; ++b) {
      for (int32_t c = 0; c < m_.cols; ++c) scroll_copy_[static_cast<size_t>(b) * static_cast<size_t>(m_.cols) + static_cast<size_t>(c)] = sink.get(c, b);
    }
    // Centres as (2c + 1) * w_num / (2 cols w_den): compare doubled.
    const int64_t qx = 2 * static_cast<int64_t>(m_.cols) * m_.w_den, qy = 2 * static_cast<int64_t>(m_.rows) * m_.h_den;
    auto in_x = [&](int64_t p) { return p >= sc->bounds.x0 * qx && p < sc->bounds.x1 * qx; };
    auto in_y = [&](int64_t p) { return p >= sc->bounds.y0 * qy && p < sc->bounds.y1 * qy; };
    // Taking the difference of two rounded positions keeps fractions of a row from being lost. At
    // 40 units a row and shifts of 30, carried values of 0, 30, 60 and 90 move 0, 1, 1 and 1 rows:
    // 3 rows for 120 units.
    const int64_t k = row_of(static_cast<int64_t>(sc->carried) + sc->shift.y) - row_of(sc->carried);
    for (int32_t b = 0; b < m_.rows; ++b) {
      const int64_t py = (2 * static_cast<int64_t>(b) + 1) * m_.h_num;
      if (!in_y(py)) continue;
      for (int32_t c = 0; c < m_.cols; ++c) {
        const int64_t px = (2 * static_cast<int64_t>(c) + 1) * m_.w_num;
        if (!in_x(px)) continue;
        int value = -1;  // the fill
        if (sc->kind == Scroll::Kind::Text) {
          const int64_t sx = px - static_cast<int64_t>(sc->shift.x) * qx;
          const int64_t sy = py - static_cast<int64_t>(sc->shift.y) * qy;
          // kept is tested at the destination, while the bounds must hold for both destination and
          // source; anything else gets the fill.
          const bool kept = px >= sc->kept.x0 * qx && px < sc->kept.x1 * qx && py >= sc->kept.y0 * qy &&
                            py < sc->kept.y1 * qy;
          if (kept && in_x(sx) && in_y(sy)) {
            // Finds the element holding the shifted centre. At 32 units a column and a shift of
            // 64, column 5 reads from 5.5 - 2 = 3.5, so column 3.
            const int64_t scol = floor_div(sx, 2 * m_.w_num), srow = floor_div(sy, 2 * m_.h_num);
            if (scol >= 0 && scol < m_.cols && srow >= 0 && srow < m_.rows) {
              value = scroll_copy_[static_cast<size_t>(srow) * static_cast<size_t>(m_.cols) + static_cast<size_t>(scol)];
            }
          }
        } else {
          // Here whole rows move by k and the column stays the same, so shift.x has no effect. A
          // source row whose centre lies outside the bounds gives the fill.
          const int64_t srow = b - k;
          const int64_t spy = (2 * srow + 1) * m_.h_num;
          if (srow >= 0 && srow < m_.rows && in_y(spy)) {
            value = scroll_copy_[static_cast<size_t>(srow) * static_cast<size_t>(m_.cols) + static_cast<size_t>(c)];
          }
        }
        if (value < 0) {
          sink.paint(c, b, sc->fill);
        } else {
          sink.set(c, b, static_cast<Index>(value));
        }
      }
    }
  }
  // Snapshot and MapChange paint nothing.
}

// Spreads 8192 units over the grid's columns and display_height, which must not be zero, over its
// rows. One raster serves all operations, so its buffers are reused, and list order decides what
// ends up on top. glyphs may be null.
void draw_display_list(const DisplayList& list, IndexGrid& grid, const GlyphSource* glyphs) {
  GridRaster raster(GridMapping{grid.cols(), grid.rows(), 8192, 1, list.display_height, 1}, glyphs);
  for (const Op& op : list.ops) raster.draw(op.body, list, grid);
}

}  // namespace render
