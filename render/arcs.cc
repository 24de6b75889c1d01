/*
 * Turns the points of an arc command into a figure and turns round figures into polylines fit for
 * a given raster. make_arc sorts the points into a stamp, lines, a spline, or a circle or arc kept
 * as centre, radius, direction and three points. flatten_arc later cuts such a shape into chords,
 * finer the wider the raster, in two runs that meet at the point passed through. figure_vertices
 * gives callers one view of the vertices, whether they come from a flattened arc or straight from
 * the list's points.
 */
#include "render/arcs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace render {

namespace {

constexpr double kMaxRadius = 1 << 20;
// Shared by the two runs of an arc, so each run is cut into at most 2048 pieces.
constexpr int kMaxPieces = 4096;

// The pieces for an angle `a` on a circle of radius r: even, at least 2.
int pieces(double a, double r, double s) {
  // Also keeps a radius of 0 out of the division below.
  if (r <= s) return 2;
  // A chord over angle t strays r * (1 - cos(t / 2)) from the circle, so 2 * acos(1 - s / r) is
  // the widest piece allowed and the step here covers two. With r = 1000 and s = 2 the step is
  // about 0.253; a half turn needs 12.4 steps, rounded up to 13, hence 26 pieces.
  const double step = 4 * std::acos(1 - s / r);
  const double n = 2 * std::ceil(a / step);
  if (!(n >= 2)) return 2;
  return static_cast<int>(std::min<double>(n, kMaxPieces / 2));
}

Point rounded(double x, double y) {
  return Point{static_cast<int32_t>(std::llround(x)), static_cast<int32_t>(std::llround(y))};
}

// Appends the vertices after `from` along the circle to `to` (exact).
void append_piece(std::vector<Point>& out, double cx, double cy, double r, Point from, Point to, bool ccw,
                  double s) {
  const double a0 = std::atan2(from.y - cy, from.x - cx);
  const double a1 = std::atan2(to.y - cy, to.x - cx);
  const double two_pi = 2 * std::numbers::pi;
  double sweep = ccw ? a1 - a0 : a0 - a1;
  sweep = std::fmod(sweep, two_pi);
  // Brings the sweep into the range above 0 up to a full turn: from 170 to -170 degrees
  // counter-clockwise, -340 becomes 20. Equal end points give a whole turn, not an empty one.
  if (sweep <= 0) sweep += two_pi;
  const int n = pieces(sweep, r, s);
  for (int i = 1; i < n; ++i) {
    const double a = a0 + (ccw ? 1 : -1) * sweep * i / n;
    out.push_back(rounded(cx + r * std::cos(a), cy + r * std::sin(a)));
  }
  // The given point itself ends the run, so rounding cannot open a gap where the next run starts.
  out.push_back(to);
}

ArcFigure circle(Point v0, Point v1) {
  ArcFigure f;
  f.kind = ArcFigure::Kind::Circle;
  const double cx = (static_cast<double>(v0.x) + v1.x) / 2, cy = (static_cast<double>(v0.y) + v1.y) / 2;
  const double r = std::hypot(static_cast<double>(v1.x) - v0.x, static_cast<double>(v1.y) - v0.y) / 2;
  // Starts and ends at v0 and passes through v1, the far end of the diameter, so flattening draws
  // two half turns.
  f.shape = ArcShape{cx, cy, r, true, true, v0, v1, v0};
  return f;
}

}  // namespace

ArcFigure make_arc(const std::vector<Point>& v) {
  ArcFigure f;
  switch (v.size()) {
    case 0: return f;
    case 1:
      f.kind = ArcFigure::Kind::Stamp;
      f.vertices = v;
      return f;
    case 2: return circle(v[0], v[1]);
    case 3: break;
    default:
      f.kind = ArcFigure::Kind::Spline;
      f.vertices = v;
      return f;
  }
  const Point v0 = v[0], v1 = v[1], v2 = v[2];
  // Must come before the cross product test: with v2 equal to v0 the product is 0 and the circle
  // would become lines.
  if (v2 == v0) return circle(v0, v1);
  const int64_t ax = static_cast<int64_t>(v1.x) - v0.x, ay = static_cast<int64_t>(v1.y) - v0.y;
  const int64_t bx = static_cast<int64_t>(v2.x) - v1.x, by = static_cast<int64_t>(v2.y) - v1.y;
  const int64_t cross = ax * by - ay * bx;
  auto as_lines = [&] {
    f.kind = ArcFigure::Kind::Lines;
    // V1 on the segment V0 V2: that segment; else the polyline.
    const int64_t dot = (static_cast<int64_t>(v1.x) - v0.x) * (static_cast<int64_t>(v2.x) - v0.x) +
                        (static_cast<int64_t>(v1.y) - v0.y) * (static_cast<int64_t>(v2.y) - v0.y);
    const int64_t len = (static_cast<int64_t>(v2.x) - v0.x) * (static_cast<int64_t>(v2.x) - v0.x) +
                        (static_cast<int64_t>(v2.y) - v0.y) * (static_cast<int64_t>(v2.y) - v0.y);
    // For (0,0), (5,0), (10,0) dot is 50 and len 100, so the middle point is dropped; with (15,0)
    // in the middle dot is 150, and the line out and back is kept.
    if (cross == 0 && dot >= 0 && dot <= len) {
      f.vertices = {v0, v2};
    } else {
      f.vertices = {v0, v1, v2};
    }
    return f;
  };
  if (cross == 0) return as_lines();
  // The circle through the three points.
  const double x0 = v0.x, y0 = v0.y, x1 = v1.x, y1 = v1.y, x2 = v2.x, y2 = v2.y;
  // Twice the cross product, so the return above for points in a line keeps this divisor from
  // being 0.
  const double d = 2 * (x0 * (y1 - y2) + x1 * (y2 - y0) + x2 * (y0 - y1));
  const double q0 = x0 * x0 + y0 * y0, q1 = x1 * x1 + y1 * y1, q2 = x2 * x2 + y2 * y2;
  const double cx = (q0 * (y1 - y2) + q1 * (y2 - y0) + q2 * (y0 - y1)) / d;
  const double cy = (q0 * (x2 - x1) + q1 * (x0 - x2) + q2 * (x1 - x0)) / d;
  const double r = std::hypot(x0 - cx, y0 - cy);
  // Written as a negation so that a NaN radius also falls back to lines.
  if (!(r <= kMaxRadius)) return as_lines();
  const bool ccw = cross > 0;
  f.kind = ArcFigure::Kind::Arc;
  f.shape = ArcShape{cx, cy, r, ccw, false, v0, v1, v2};
  return f;
}

void flatten_arc(const ArcShape& arc, int32_t width, std::vector<Point>& out) {
  out.clear();
  out.push_back(arc.start);
  // The interpreter's shapes all pass: their points are 16-bit.
  if (!(arc.radius >= 0 && arc.radius <= kMaxRadius) || !(std::abs(arc.cx) <= 2 * kMaxRadius) ||
      !(std::abs(arc.cy) <= 2 * kMaxRadius)) {
    out.push_back(arc.through);
    out.push_back(arc.end);
    return;
  }
  const double s = 2048.0 / std::max(1, width);
  append_piece(out, arc.cx, arc.cy, arc.radius, arc.start, arc.through, arc.counter_clockwise, s);
  append_piece(out, arc.cx, arc.cy, arc.radius, arc.through, arc.end, arc.counter_clockwise, s);
}

std::span<const Point> figure_vertices(const DisplayList& list, uint32_t first, uint32_t count, uint32_t arc,
                                       int32_t width, std::vector<Point>& scratch) {
  if (arc < list.arcs.size()) {
    flatten_arc(list.arcs[arc], width, scratch);
    return scratch;
  }
  // Subtracts rather than adding first and count, whose 32-bit sum could wrap around and pass the
  // test.
  if (first > list.points.size() || count > list.points.size() - first) return {};
  return std::span<const Point>(list.points).subspan(first, count);
}

}  // namespace render
