// The document writer's stamps, segments and outlines.
#include "render/svg/document_writer.h"

#include "render/arcs.h"

namespace render::svg::document {

Brush DocumentWriter::brush_of(Pel pel) const {
  const double ax = std::abs(static_cast<double>(pel.dx));
  const double ay = std::abs(static_cast<double>(pel.dy));
  Brush b;
  b.thin = ax <= px_ && ay <= py_;
  b.ex = std::max(ax, px_) * (pel.dx < 0 ? -1 : 1);
  b.ey = std::max(ay, py_) * (pel.dy < 0 ? -1 : 1);
  return b;
}

UnitPoint DocumentWriter::pixel_centre(Point p) const {
  // The pixel is floor(x W / 8192), floor(y H / D), as the raster's grid has it.
  auto floor_div = [](int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); };
  const int64_t w = std::max(1, options_.width), h = std::max(1, options_.height);
  const int64_t top = static_cast<int64_t>(top_);
  const int64_t c = floor_div(int64_t{p.x} * w, kScreenWidth);
  const int64_t b = top > 0 ? floor_div(int64_t{p.y} * h, top) : 0;
  return UnitPoint{(static_cast<double>(c) + 0.5) * px_, (static_cast<double>(b) + 0.5) * py_};
}

void DocumentWriter::hull(PathData& d, UnitPoint a, UnitPoint b, const Brush& brush) {
  // The convex hull of the brush rectangle at both ends, counter-clockwise,
  // so that the hulls of one path add up under the nonzero rule.
  std::array<UnitPoint, 8> p;
  std::size_t n = 0;
  for (UnitPoint e : {a, b}) {
    for (double dx : {0.0, brush.ex}) {
      for (double dy : {0.0, brush.ey}) p[n++] = UnitPoint{e.x + dx, e.y + dy};
    }
  }
  std::sort(p.begin(), p.end(), [](UnitPoint l, UnitPoint r) { return l.x < r.x || (l.x == r.x && l.y < r.y); });
  // Andrew's monotone chain: the lower hull left to right, then the upper.
  std::array<UnitPoint, 16> h;
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    while (k >= 2 && turn(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = n - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && turn(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  if (k > 1) --k;  // the last point repeats the first
  for (std::size_t i = 0; i < k; ++i) {
    if (i == 0) d.move_to(h[i]);
    else d.line_to(h[i]);
  }
  d.close();
}

bool DocumentWriter::textured(Point a, Point b, Pel pel, LineTexture texture) const {
  if (texture == LineTexture::Solid) return false;
  // With a pel of no width a line that is not vertical is solid, with a pel
  // of no height one that is not horizontal.
  if (a.x != b.x && pel.dx == 0) return false;
  if (a.y != b.y && pel.dy == 0) return false;
  return true;
}

void DocumentWriter::textured_pieces(PathData& d, Point a, Point b, Pel pel, LineTexture texture, const Brush& brush) {
  // The raster steps along the major axis one pixel at a time and stamps
  // where the texture is on; here each run of stamps is the brush swept over
  // the same stretch, measured in pixels along the major axis.
  const UnitPoint pa{static_cast<double>(a.x), static_cast<double>(a.y)};
  const UnitPoint pb{static_cast<double>(b.x), static_cast<double>(b.y)};
  const double across = std::abs(pb.x - pa.x) / px_;
  const double up = std::abs(pb.y - pa.y) / py_;
  const bool columns = across >= up;
  const double length = columns ? across : up;
  const double u = columns ? std::max(1.0, std::ceil(std::abs(static_cast<double>(pel.dx)) / px_ - 1e-9))
                           : std::max(1.0, std::ceil(std::abs(static_cast<double>(pel.dy)) / py_ - 1e-9));
  auto at = [&](double steps) {
    const double s = length > 0 ? std::min(1.0, steps / length) : 0;
    return UnitPoint{pa.x + (pb.x - pa.x) * s, pa.y + (pb.y - pa.y) * s};
  };
  double period = 0;
  // On stretches within one period, in pel lengths: [from, to] sweeps.
  std::array<std::pair<double, double>, 2> on{};
  std::size_t count = 0;
  switch (texture) {
    case LineTexture::Solid: period = 0; break;
    case LineTexture::Dotted: period = 2; on[count++] = {0, 0}; break;
    case LineTexture::Dashed: period = 6; on[count++] = {0, 2}; break;
    case LineTexture::DotDash: period = 6; on[count++] = {0, 2}; on[count++] = {4, 4}; break;
  }
  if (period == 0) {
    hull(d, pa, pb, brush);
    return;
  }
  // Only the stretch that can reach the display area is written, so a huge
  // line costs no more than the pieces that can be seen.
  double s0 = 0, s1 = 1;
  const double reach_x = std::abs(brush.ex) + px_, reach_y = std::abs(brush.ey) + py_;
  const double lo[2] = {-reach_x, -reach_y};
  const double hi[2] = {kScreenWidth + reach_x, top_ + reach_y};
  const double p0[2] = {pa.x, pa.y};
  const double dp[2] = {pb.x - pa.x, pb.y - pa.y};
  for (int k = 0; k < 2; ++k) {
    if (dp[k] == 0) {
      if (p0[k] < lo[k] || p0[k] > hi[k]) s1 = -1;
      continue;
    }
    double t0 = (lo[k] - p0[k]) / dp[k], t1 = (hi[k] - p0[k]) / dp[k];
    if (t0 > t1) std::swap(t0, t1);
    s0 = std::max(s0, t0);
    s1 = std::min(s1, t1);
  }
  const double step = period * u;
  const double first = s0 <= s1 ? std::floor(s0 * length / step) * step : length + 1;
  const double limit = s0 <= s1 ? s1 * length : -1;
  for (double start = first; start <= limit; start += step) {
    for (std::size_t i = 0; i < count; ++i) {
      const double from = start + on[i].first * u;
      if (from > limit) break;
      const double to = std::min(start + on[i].second * u, length);
      hull(d, at(from), at(to), brush);
    }
  }
  // The last pixel of a segment is always plotted.
  hull(d, pb, pb, brush);
}

void DocumentWriter::arc_path(PathData& d, const ArcShape& arc, UnitPoint offset, bool chord) {
  auto shifted = [&](Point p) { return UnitPoint{p.x + offset.x, p.y + offset.y}; };
  const UnitPoint start = shifted(arc.start);
  const UnitPoint through = shifted(arc.through);
  const double r = arc.radius;
  d.move_to(start);
  if (arc.circle) {
    d.arc_to(r, false, arc.counter_clockwise, through);
    d.arc_to(r, false, arc.counter_clockwise, start);
    d.close();
    return;
  }
  const UnitPoint end = shifted(arc.end);
  auto angle = [&](Point p) { return std::atan2(p.y - arc.cy, p.x - arc.cx); };
  auto large = [&](Point from, Point to) {
    double turn = arc.counter_clockwise ? angle(to) - angle(from) : angle(from) - angle(to);
    while (turn <= 0) turn += 2 * M_PI;
    while (turn > 2 * M_PI) turn -= 2 * M_PI;
    return turn > M_PI;
  };
  d.arc_to(r, large(arc.start, arc.through), arc.counter_clockwise, through);
  d.arc_to(r, large(arc.through, arc.end), arc.counter_clockwise, end);
  if (chord) d.close();
}

void DocumentWriter::outline(std::span<const Point> v, bool closed, Pel pel, LineTexture texture, Paint paint,
                             OptIndex ground, const ArcShape* arc, double time) {
  if (v.empty() || paint.none()) return;
  const Brush brush = brush_of(pel);
  const std::size_t n = v.size();
  const std::size_t segments = n == 1 ? 0 : (closed ? n : n - 1);
  auto seg = [&](std::size_t k) { return std::pair<Point, Point>{v[k], v[(k + 1) % n]}; };
  bool any_textured = false;
  for (std::size_t k = 0; k < segments && !any_textured; ++k) {
    auto [a, b] = seg(k);
    any_textured = textured(a, b, pel, texture);
  }
  auto unit = [](Point p) { return UnitPoint{static_cast<double>(p.x), static_cast<double>(p.y)}; };

  if (n == 1) {
    begin_shown("path", time);
    write_paint_attribute("fill", paint);
    xml_.begin_attribute("d");
    PathData d(out_, top_);
    hull(d, unit(v[0]), unit(v[0]), brush);
    xml_.end_attribute();
    end_shown(time);
    return;
  }
  if (brush.thin && !any_textured) {
    // A one-pixel line: the stroke of the path through the centres of the
    // pixels that hold its vertices, which are the pixels the raster steps
    // between. (Half a pixel from the vertex is the centre only when the
    // vertex lies on a pixel's edge; with 6400 units over 768 rows most do
    // not, and a stroke one pixel wide but 0.96 of a row high then misses
    // every row centre on some rows.) An arc keeps the half-pixel shift.
    const UnitPoint offset{brush.ex / 2, brush.ey / 2};
    begin_shown("path", time);
    xml_.attribute("fill", "none");
    write_paint_attribute("stroke", paint);
    xml_.attribute_decimal("stroke-width", px_);
    xml_.attribute("stroke-linecap", "square");
    xml_.begin_attribute("d");
    PathData d(out_, top_);
    if (arc != nullptr) {
      arc_path(d, *arc, offset, closed);
    } else {
      for (std::size_t k = 0; k < n; ++k) {
        const UnitPoint p = pixel_centre(v[k]);
        if (k == 0) d.move_to(p);
        else d.line_to(p);
      }
      if (closed) d.close();
    }
    xml_.end_attribute();
    end_shown(time);
    return;
  }
  const bool grouped = any_textured && ground != kNone;
  if (grouped) begin_shown("g", time);
  for (int pass = grouped ? 0 : 1; pass < 2; ++pass) {
    // Pass 0: the whole line in the ground, under the texture's gaps.
    if (grouped) xml_.open("path");
    else begin_shown("path", time);
    write_paint_attribute("fill", pass == 0 ? Paint::entry(ground) : paint);
    xml_.begin_attribute("d");
    PathData d(out_, top_);
    for (std::size_t k = 0; k < segments; ++k) {
      auto [a, b] = seg(k);
      if (pass == 1 && textured(a, b, pel, texture)) textured_pieces(d, a, b, pel, texture, brush);
      else hull(d, unit(a), unit(b), brush);
    }
    xml_.end_attribute();
    if (grouped) xml_.close();
    else end_shown(time);
  }
  if (grouped) end_shown(time);
}

void DocumentWriter::flush_stamps() {
  if (!run_.open) return;
  run_.open = false;
  begin_shown("rect", run_.time);
  write_rect(run_.r);
  write_paint_attribute("fill", Paint::entry(run_.index));
  end_shown(run_.time);
}

void DocumentWriter::stamp(const Stamp& s, double time) {
  const Brush brush = brush_of(s.pel);
  const UnitRect r = bounding({static_cast<double>(s.at.x), static_cast<double>(s.at.y)},
                              {s.at.x + brush.ex, s.at.y + brush.ey});
  // Pels deposited side by side along a row become one rectangle.
  if (run_.open && run_.index == s.index && run_.pel == s.pel && run_.r.y0 == r.y0 && run_.r.y1 == r.y1 &&
      (!options_.animate || run_.time == time)) {
    if (r.x0 == run_.r.x1) {
      run_.r.x1 = r.x1;
      return;
    }
    if (r.x1 == run_.r.x0) {
      run_.r.x0 = r.x0;
      return;
    }
  }
  flush_stamps();
  run_ = Run{r, s.index, time, s.pel, true};
}

void DocumentWriter::segment(const Segment& s, double time) {
  const std::array<Point, 2> v{s.from, s.to};
  outline(std::span<const Point>(v.data(), s.from == s.to ? 1 : 2), false, s.pen.pel, s.pen.texture,
          Paint::entry(s.pen.index), s.pen.ground, nullptr, time);
}

void DocumentWriter::polyline(const Polyline& p, double time) {
  const std::span<const Point> v = figure_vertices(list_, p.first, p.count, p.arc, options_.width, arc_points_);
  const ArcShape* arc = p.arc < list_.arcs.size() ? &list_.arcs[p.arc] : nullptr;
  outline(v, p.closed, p.pen.pel, p.pen.texture, Paint::entry(p.pen.index), p.pen.ground, arc, time);
}

}  // namespace render::svg::document
