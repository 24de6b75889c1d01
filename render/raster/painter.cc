#include "render/raster/painter.h"

#include <algorithm>
#include <cstring>

namespace render::raster {
namespace {

int64_t sign(int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

__int128 ceil_div128(__int128 a, __int128 b) { return -floor_div128(-a, b); }

// The steps of a segment between two anchor pixels: the major coordinate
// moves by one each step, the minor one by the rounded slope.
struct Steps {
  bool x_major = true;
  int64_t m0 = 0, k0 = 0;  // major and minor coordinate of the first anchor
  int64_t sm = 1, sk = 1;  // their directions
  int64_t am = 0, an = 0;  // lengths along both axes, am >= an
  int64_t n() const { return am; }
  int64_t major(int64_t t) const { return m0 + t * sm; }
  int64_t minor(int64_t t) const {
    if (am == 0) return k0;
    return k0 + sk * static_cast<int64_t>((2 * static_cast<__int128>(t) * an + am) / (2 * static_cast<__int128>(am)));
  }
  // Steps whose major coordinate lies in [lo, hi], intersected with [t0, t1].
  void clip_major(int64_t lo, int64_t hi, int64_t& t0, int64_t& t1) const {
    const int64_t a = sm > 0 ? lo - m0 : m0 - hi;
    const int64_t b = sm > 0 ? hi - m0 : m0 - lo;
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  // Steps whose minor coordinate lies in [lo, hi].
  void clip_minor(int64_t lo, int64_t hi, int64_t& t0, int64_t& t1) const {
    const int64_t g_lo = sk >= 0 ? lo - k0 : k0 - hi;
    const int64_t g_hi = sk >= 0 ? hi - k0 : k0 - lo;
    if (an == 0) {
      if (g_lo > 0 || g_hi < 0) t1 = t0 - 1;
      return;
    }
    // g(t) = floor((2 t an + am) / (2 am)) >= g_lo  <=>  t >= ceil((2 g_lo - 1) am / (2 an))
    const __int128 first = ceil_div128((2 * static_cast<__int128>(g_lo) - 1) * am, 2 * static_cast<__int128>(an));
    const __int128 last = ceil_div128((2 * static_cast<__int128>(g_hi) + 1) * am, 2 * static_cast<__int128>(an)) - 1;
    if (first > t0) t0 = first > t1 ? t1 + 1 : static_cast<int64_t>(first);
    if (last < t1) t1 = last < t0 ? t0 - 1 : static_cast<int64_t>(last);
  }
};

Steps steps_between(int64_t ac, int64_t ab, int64_t zc, int64_t zb) {
  const int64_t dc = zc - ac, db = zb - ab;
  Steps s;
  if (abs64(dc) >= abs64(db)) {
    s = Steps{true, ac, ab, sign(dc) == 0 ? 1 : sign(dc), sign(db), abs64(dc), abs64(db)};
  } else {
    s = Steps{false, ab, ac, sign(db), sign(dc), abs64(db), abs64(dc)};
  }
  return s;
}

}  // namespace

Painter::Painter(FrameBuffer& target, int64_t display_height)
    : target_(target), grid_(PixelGrid::display(target.width(), target.height(), display_height)) {}

Painter::Painter(FrameBuffer& target, const PixelGrid& grid) : target_(target), grid_(grid) {}

Painter::Brush Painter::brush(Pel pel) const {
  Brush br;
  br.bw = grid_.x.cells_for(pel.dx);
  br.bh = grid_.y.cells_for(pel.dy);
  if (pel.dx >= 0) br.ch = br.bw - 1; else br.cl = -(br.bw - 1);
  if (pel.dy >= 0) br.rh = br.bh - 1; else br.rl = -(br.bh - 1);
  // A brush wider than the raster paints no more than the raster.
  return br;
}

PixelBox Painter::take_dirty() {
  const PixelBox d = dirty_;
  dirty_ = PixelBox{};
  return d;
}

bool Painter::pattern_on(int64_t c, int64_t b, const Fill& fill, const Grid* mask) const {
  // The centre is numerator / denominator units on each axis.
  const int64_t xn = grid_.x.centre_numerator(c), xd = grid_.x.centre_denominator();
  const int64_t yn = grid_.y.centre_numerator(b), yd = grid_.y.centre_denominator();
  auto hatch = [](int64_t n, int64_t d, int32_t pel) {
    if (pel == 0) return true;
    const int64_t p = pel < 0 ? -static_cast<int64_t>(pel) : pel;
    return (floor_div(n, d * p) & 1) == 0;
  };
  switch (fill.pattern) {
    case FillPattern::Solid:
      return true;
    case FillPattern::Vertical:
      return hatch(xn, xd, fill.hatch.dx);
    case FillPattern::Horizontal:
      return hatch(yn, yd, fill.hatch.dy);
    case FillPattern::Cross:
      return hatch(xn, xd, fill.hatch.dx) || hatch(yn, yd, fill.hatch.dy);
    case FillPattern::Mask: {
      if (mask == nullptr || mask->width <= 0 || mask->height <= 0) return false;
      if (fill.mask_size.dx == 0 || fill.mask_size.dy == 0) return true;
      // The element under the centre of a tile that repeats every |size|;
      // a negative size reflects the tiling.
      auto element = [](int64_t n, int64_t d, int32_t size, int32_t cells) {
        const int64_t m = (size < 0 ? -static_cast<int64_t>(size) : size) * d;
        int64_t r = (size < 0 ? -n : n) % m;
        if (r < 0) r += m;
        return (r * cells) / m;
      };
      const int64_t i = element(xn, xd, fill.mask_size.dx, mask->width);
      const int64_t j = element(yn, yd, fill.mask_size.dy, mask->height);
      return mask->on(static_cast<int32_t>(i), static_cast<int32_t>(j));
    }
  }
  return true;
}

void Painter::paint_span(int64_t b, int64_t c0, int64_t c1, const Ink& ink) {
  if (b < 0 || b >= grid_.height()) return;
  c0 = std::max<int64_t>(c0, 0);
  c1 = std::min<int64_t>(c1, grid_.width() - 1);
  if (c0 > c1) return;
  mark(PixelBox{c0, b, c1, b});
  Index* row = target_.bottom_row(b);
  if (ink.fill == nullptr || ink.fill->pattern == FillPattern::Solid) {
    std::memset(row + c0, ink.index, static_cast<size_t>(c1 - c0 + 1));
    return;
  }
  for (int64_t c = c0; c <= c1; ++c) {
    if (pattern_on(c, b, *ink.fill, ink.mask)) {
      row[c] = ink.index;
    } else if (ink.ground != kNone) {
      row[c] = static_cast<Index>(ink.ground);
    }
  }
}

void Painter::segment_run(int64_t ac, int64_t ab, int64_t zc, int64_t zb, const Brush& br, int64_t t0, int64_t t1,
                          const Ink& ink) {
  const Steps s = steps_between(ac, ab, zc, zb);
  t0 = std::max<int64_t>(t0, 0);
  t1 = std::min<int64_t>(t1, s.n());
  // Keep the steps whose stamp can touch the raster.
  const int64_t c_lo = -br.ch, c_hi = grid_.width() - 1 - br.cl;
  const int64_t b_lo = -br.rh, b_hi = grid_.height() - 1 - br.rl;
  if (s.x_major) {
    s.clip_major(c_lo, c_hi, t0, t1);
    if (t0 <= t1) s.clip_minor(b_lo, b_hi, t0, t1);
  } else {
    s.clip_major(b_lo, b_hi, t0, t1);
    if (t0 <= t1) s.clip_minor(c_lo, c_hi, t0, t1);
  }
  if (t0 > t1) return;

  // The anchors' rows form one range; for each, the range of their columns.
  const int64_t bf = s.x_major ? s.minor(t0) : s.major(t0);
  const int64_t bl = s.x_major ? s.minor(t1) : s.major(t1);
  const int64_t b_min = std::min(bf, bl), b_max = std::max(bf, bl);
  const size_t rows = static_cast<size_t>(b_max - b_min + 1);
  if (run_min_.size() < rows) {
    run_min_.resize(rows);
    run_max_.resize(rows);
  }
  std::fill_n(run_min_.begin(), rows, INT64_MAX);
  std::fill_n(run_max_.begin(), rows, INT64_MIN);
  for (int64_t t = t0; t <= t1; ++t) {
    const int64_t c = s.x_major ? s.major(t) : s.minor(t);
    const int64_t b = s.x_major ? s.minor(t) : s.major(t);
    const size_t k = static_cast<size_t>(b - b_min);
    run_min_[k] = std::min(run_min_[k], c);
    run_max_[k] = std::max(run_max_[k], c);
  }
  // A row of the raster is covered by the stamps of the anchors in
  // [row - rh, row - rl]; columns are monotone in the row, so the ends of
  // that range give the span.
  const int64_t r_first = std::max<int64_t>(b_min + br.rl, 0);
  const int64_t r_last = std::min<int64_t>(b_max + br.rh, grid_.height() - 1);
  for (int64_t r = r_first; r <= r_last; ++r) {
    const int64_t lo = std::max(r - br.rh, b_min), hi = std::min(r - br.rl, b_max);
    if (lo > hi) continue;
    const size_t kl = static_cast<size_t>(lo - b_min), kh = static_cast<size_t>(hi - b_min);
    const int64_t cmin = std::min(run_min_[kl], run_min_[kh]);
    const int64_t cmax = std::max(run_max_[kl], run_max_[kh]);
    paint_span(r, cmin + br.cl, cmax + br.ch, ink);
  }
}

void Painter::stamp(Point at, Pel pel, Index index) {
  const int64_t c = grid_.x.cell_of(at.x), b = grid_.y.cell_of(at.y);
  segment_run(c, b, c, b, brush(pel), 0, 0, Ink::solid(index));
}

void Painter::segment_with(Point from, Point to, Pel pel, LineTexture texture, const Ink& ink, OptIndex ground) {
  const Brush br = brush(pel);
  const int64_t ac = grid_.x.cell_of(from.x), ab = grid_.y.cell_of(from.y);
  const int64_t zc = grid_.x.cell_of(to.x), zb = grid_.y.cell_of(to.y);
  const Steps s = steps_between(ac, ab, zc, zb);
  const int64_t n = s.n();
  const bool vertical = from.x == to.x, horizontal = from.y == to.y;
  if (texture == LineTexture::Solid || (!vertical && pel.dx == 0) || (!horizontal && pel.dy == 0) || n == 0) {
    segment_run(ac, ab, zc, zb, br, 0, n, ink);
    return;
  }
  if (ground != kNone) segment_run(ac, ab, zc, zb, br, 0, n, Ink::solid(static_cast<Index>(ground)));
  const int64_t u = s.x_major ? br.bw : br.bh;
  const int64_t period = texture == LineTexture::Dotted ? 2 * u : 6 * u;
  // Only the periods whose steps can reach the raster are visited.
  int64_t v0 = 0, v1 = n;
  const int64_t c_lo = -br.ch - 1, c_hi = grid_.width() - br.cl;
  const int64_t b_lo = -br.rh - 1, b_hi = grid_.height() - br.rl;
  if (s.x_major) {
    s.clip_major(c_lo, c_hi, v0, v1);
    if (v0 <= v1) s.clip_minor(b_lo, b_hi, v0, v1);
  } else {
    s.clip_major(b_lo, b_hi, v0, v1);
    if (v0 <= v1) s.clip_minor(c_lo, c_hi, v0, v1);
  }
  if (v0 <= v1) {
    for (int64_t p = (v0 / period) * period; p <= v1; p += period) {
      switch (texture) {
        case LineTexture::Dotted:
          segment_run(ac, ab, zc, zb, br, p, p, ink);
          break;
        case LineTexture::Dashed:
          segment_run(ac, ab, zc, zb, br, p, p + 2 * u, ink);
          break;
        case LineTexture::DotDash:
          segment_run(ac, ab, zc, zb, br, p, p + 2 * u, ink);
          segment_run(ac, ab, zc, zb, br, p + 4 * u, p + 4 * u, ink);
          break;
        case LineTexture::Solid:
          break;
      }
    }
  }
  // The end pixel is always plotted.
  segment_run(ac, ab, zc, zb, br, n, n, ink);
}

void Painter::segment(Point from, Point to, const Pen& pen) {
  segment_with(from, to, pen.pel, pen.texture, Ink::solid(pen.index), pen.ground);
}

void Painter::polyline(std::span<const Point> v, bool closed, const Pen& pen) {
  if (v.empty()) return;
  if (v.size() == 1) {
    segment(v[0], v[0], pen);
    return;
  }
  for (size_t k = 0; k + 1 < v.size(); ++k) segment(v[k], v[k + 1], pen);
  if (closed) segment(v.back(), v.front(), pen);
}

void Painter::fill_inside(std::span<const Point> v, const Ink& ink) {
  const Axis& ax = grid_.x;
  const Axis& ay = grid_.y;
  const int64_t H = grid_.height();
  edges_.clear();
  for (size_t k = 0; k < v.size(); ++k) {
    const Point p = v[k], q = v[(k + 1) % v.size()];
    if (p.y == q.y) {
      // A centre on a horizontal edge lies on the outline: inside.
      const int64_t b = ay.first_centre_from(p.y, true);
      if (b >= 0 && b < H && ay.centre_scaled(b) == ay.scaled(p.y)) {
        paint_span(b, ax.first_centre_from(std::min(p.x, q.x), true), ax.last_centre_to(std::max(p.x, q.x), true), ink);
      }
      continue;
    }
    const Point lo = p.y < q.y ? p : q, hi = p.y < q.y ? q : p;
    Edge e;
    // Rows whose centre Yc has lo.y <= Yc < hi.y.
    e.b_first = std::max<int64_t>(ay.first_centre_from(lo.y, true), 0);
    e.b_last = std::min<int64_t>(ay.last_centre_to(hi.y, false), H - 1);
    if (e.b_first > e.b_last) continue;
    e.x0 = ax.scaled(lo.x);
    e.y0 = ay.scaled(lo.y);
    e.dx = ax.scaled(hi.x) - e.x0;
    e.dy = ay.scaled(hi.y) - e.y0;
    edges_.push_back(e);
  }
  if (edges_.empty()) return;
  std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.b_first < b.b_first; });
  active_.clear();
  size_t next = 0;
  const int64_t num2 = 2 * ax.num;
  constexpr int64_t kFar = int64_t{1} << 40;
  for (int64_t b = edges_.front().b_first; b < H; ++b) {
    while (next < edges_.size() && edges_[next].b_first == b) active_.push_back(static_cast<uint32_t>(next++));
    active_.erase(std::remove_if(active_.begin(), active_.end(), [&](uint32_t i) { return edges_[i].b_last < b; }),
                  active_.end());
    if (active_.empty()) {
      if (next == edges_.size()) break;
      b = edges_[next].b_first - 1;
      continue;
    }
    // Each crossing as f, the crossing x in column-centre units (centre c at
    // f = c), keyed 2k for f = k exactly and 2k + 1 for k < f < k + 1: an
    // order exact wherever a centre could fall between two crossings.
    const int64_t yc = ay.centre_scaled(b);
    keys_.clear();
    for (uint32_t i : active_) {
      const Edge& e = edges_[i];
      const __int128 num = static_cast<__int128>(e.x0) * e.dy + static_cast<__int128>(yc - e.y0) * e.dx -
                           static_cast<__int128>(ax.num) * e.dy;
      const __int128 den = static_cast<__int128>(num2) * e.dy;
      __int128 k = floor_div128(num, den);
      const bool exact = k * den == num;
      k = std::clamp<__int128>(k, -kFar, kFar);
      keys_.push_back(static_cast<int64_t>(2 * k + (exact ? 0 : 1)));
    }
    std::sort(keys_.begin(), keys_.end());
    for (size_t k = 0; k + 1 < keys_.size(); k += 2) {
      const int64_t first = floor_div(keys_[k] + 1, 2);  // ceil(f)
      const int64_t last = floor_div(keys_[k + 1], 2);   // floor(f)
      if (first <= last) paint_span(b, first, last, ink);
    }
  }
}

void Painter::area(std::span<const Point> v, Pel pel, const Ink& ink, OptIndex highlight, bool highlight_closed) {
  if (v.empty()) return;
  if (v.size() >= 3) fill_inside(v, ink);
  // The outline traced by the brush belongs to the area.
  if (v.size() == 1) {
    segment_with(v[0], v[0], pel, LineTexture::Solid, ink, kNone);
  } else {
    for (size_t k = 0; k < v.size(); ++k) segment_with(v[k], v[(k + 1) % v.size()], pel, LineTexture::Solid, ink, kNone);
  }
  if (highlight != kNone) {
    const Pen pen{pel, LineTexture::Solid, static_cast<Index>(highlight), kNone};
    polyline(v, highlight_closed, pen);
  }
}

PixelBox Painter::centres_in(int64_t x0, int64_t y0, int64_t x1, int64_t y1, bool x0_closed, bool x1_closed,
                             bool y0_closed, bool y1_closed) const {
  PixelBox box;
  box.c0 = std::max<int64_t>(grid_.x.first_centre_from(x0, x0_closed), 0);
  box.c1 = std::min<int64_t>(grid_.x.last_centre_to(x1, x1_closed), grid_.width() - 1);
  box.b0 = std::max<int64_t>(grid_.y.first_centre_from(y0, y0_closed), 0);
  box.b1 = std::min<int64_t>(grid_.y.last_centre_to(y1, y1_closed), grid_.height() - 1);
  return box;
}

void Painter::scroll(const Scroll& s) {
  const Box& bx = s.bounds;
  const PixelBox box = centres_in(bx.x0, bx.y0, bx.x1, bx.y1, true, false, true, false);
  if (box.empty()) return;
  const int64_t w = box.c1 - box.c0 + 1, h = box.b1 - box.b0 + 1;
  // Where each column and row of the box takes its pixel from; -1: the fill.
  source_col_.assign(static_cast<size_t>(w), -1);
  source_row_.assign(static_cast<size_t>(h), -1);
  if (s.kind == Scroll::Kind::Field) {
    const int64_t k = grid_.y.cell_of(static_cast<int64_t>(s.carried) + s.shift.y) - grid_.y.cell_of(s.carried);
    for (int64_t c = 0; c < w; ++c) source_col_[static_cast<size_t>(c)] = box.c0 + c;
    for (int64_t b = 0; b < h; ++b) {
      const int64_t src = box.b0 + b - k;
      if (src >= box.b0 && src <= box.b1) source_row_[static_cast<size_t>(b)] = src;
    }
  } else {
    // The pixel that holds P - shift, when P - shift lies in the bounds and
    // P in the part that kept its picture.
    auto source = [](const Axis& a, int64_t i, int64_t shift, int64_t lo, int64_t hi, int64_t kept_lo, int64_t kept_hi,
                     int64_t cells) -> int64_t {
      const int64_t centre = a.centre_scaled(i);
      if (centre < a.scaled(kept_lo) || centre >= a.scaled(kept_hi)) return -1;
      const int64_t p = centre - a.scaled(shift);
      if (p < a.scaled(lo) || p >= a.scaled(hi)) return -1;
      const int64_t src = floor_div(p, 2 * a.num);
      return src >= 0 && src < cells ? src : -1;
    };
    for (int64_t c = 0; c < w; ++c) {
      source_col_[static_cast<size_t>(c)] =
          source(grid_.x, box.c0 + c, s.shift.x, bx.x0, bx.x1, s.kept.x0, s.kept.x1, grid_.width());
    }
    for (int64_t b = 0; b < h; ++b) {
      source_row_[static_cast<size_t>(b)] =
          source(grid_.y, box.b0 + b, s.shift.y, bx.y0, bx.y1, s.kept.y0, s.kept.y1, grid_.height());
    }
  }
  // Read from a copy of the rows the box covers, as they were.
  const int64_t W = grid_.width();
  saved_.resize(static_cast<size_t>(grid_.height() * W));
  for (int64_t b = 0; b < grid_.height(); ++b) {
    std::memcpy(&saved_[static_cast<size_t>(b * W)], target_.bottom_row(b), static_cast<size_t>(W));
  }
  for (int64_t b = 0; b < h; ++b) {
    Index* row = target_.bottom_row(box.b0 + b);
    const int64_t sb = source_row_[static_cast<size_t>(b)];
    for (int64_t c = 0; c < w; ++c) {
      const int64_t sc = source_col_[static_cast<size_t>(c)];
      row[box.c0 + c] = (sb < 0 || sc < 0) ? s.fill : saved_[static_cast<size_t>(sb * W + sc)];
    }
  }
  mark(box);
}

}  // namespace render::raster
