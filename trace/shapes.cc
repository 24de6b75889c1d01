#include "trace/shapes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include <potracelib.h>

#include "trace/chain.h"

namespace pixtrace {
namespace {

// The 4-connected regions of one colour each.
struct Regions {
  std::vector<int32_t> label;  // per cell
  struct Region {
    uint8_t colour = 0;
    int32_t count = 0;
    int32_t c0 = INT32_MAX, r0 = INT32_MAX, c1 = -1, r1 = -1;  // bounding cells, rows from the top
    bool edge = false;  // touches the edge of the picture
  };
  std::vector<Region> regions;
};

Regions find_regions(const IndexedPicture& p) {
  Regions out;
  const int32_t w = p.width, h = p.height;
  out.label.assign(static_cast<size_t>(w) * static_cast<size_t>(h), -1);
  std::vector<int32_t> stack;
  for (int32_t start = 0; start < w * h; ++start) {
    if (out.label[static_cast<size_t>(start)] >= 0) continue;
    const int32_t id = static_cast<int32_t>(out.regions.size());
    Regions::Region reg;
    reg.colour = p.index[static_cast<size_t>(start)];
    stack.assign(1, start);
    out.label[static_cast<size_t>(start)] = id;
    while (!stack.empty()) {
      const int32_t at = stack.back();
      stack.pop_back();
      const int32_t c = at % w, r = at / w;
      ++reg.count;
      reg.c0 = std::min(reg.c0, c);
      reg.c1 = std::max(reg.c1, c);
      reg.r0 = std::min(reg.r0, r);
      reg.r1 = std::max(reg.r1, r);
      if (c == 0 || r == 0 || c == w - 1 || r == h - 1) reg.edge = true;
      auto visit = [&](int32_t n) {
        if (out.label[static_cast<size_t>(n)] < 0 && p.index[static_cast<size_t>(n)] == reg.colour) {
          out.label[static_cast<size_t>(n)] = id;
          stack.push_back(n);
        }
      };
      if (c > 0) visit(at - 1);
      if (c < w - 1) visit(at + 1);
      if (r > 0) visit(at - w);
      if (r < h - 1) visit(at + w);
    }
    out.regions.push_back(reg);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Outlines

struct PotraceFree {
  void operator()(potrace_state_t* s) const { potrace_state_free(s); }
  void operator()(potrace_param_t* p) const { potrace_param_free(p); }
};

struct Point2 {
  double x, y;
};

void flatten_bezier(Point2 p0, Point2 p1, Point2 p2, Point2 p3, double tolerance, std::vector<Point2>& out) {
  const double ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
  const double bx = p1.x - 2 * p2.x + p3.x, by = p1.y - 2 * p2.y + p3.y;
  const double d = std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by));
  const int n = std::clamp(static_cast<int>(std::ceil(std::sqrt(0.75 * d / tolerance))), 1, 16);
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    out.push_back({a * p0.x + b * p1.x + c * p2.x + e * p3.x, a * p0.y + b * p1.y + c * p2.y + e * p3.y});
  }
}

double segment_distance(Point2 p, Point2 a, Point2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
  return std::sqrt(ex * ex + ey * ey);
}

// Douglas-Peucker on points[first..last] (indices into a ring), keeping marks.
void simplify(const std::vector<Point2>& pts, size_t first, size_t last, double tolerance, std::vector<bool>& keep) {
  const size_t n = pts.size();
  std::vector<std::pair<size_t, size_t>> work{{first, last}};
  while (!work.empty()) {
    auto [a, b] = work.back();
    work.pop_back();
    double worst = -1;
    size_t at = a;
    for (size_t i = (a + 1) % n; i != b; i = (i + 1) % n) {
      const double d = segment_distance(pts[i], pts[a], pts[b]);
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
    if (worst > tolerance) {
      keep[at] = true;
      work.push_back({a, at});
      work.push_back({at, b});
    }
  }
}

// Twice the signed area the closed polygon through v encloses.
int64_t twice_area(const std::vector<Vertex>& v) {
  int64_t sum = 0;
  for (size_t k = 0; k < v.size(); ++k) {
    const Vertex& a = v[k];
    const Vertex& b = v[(k + 1) % v.size()];
    sum += static_cast<int64_t>(a.x) * b.y - static_cast<int64_t>(b.x) * a.y;
  }
  return sum;
}

double signed_area(const std::vector<Point2>& pts) {
  double s = 0;
  for (size_t i = 0, n = pts.size(); i < n; ++i) {
    const Point2 a = pts[i], b = pts[(i + 1) % n];
    s += a.x * b.y - b.x * a.y;
  }
  return s / 2;
}

// The curve of one path as a polygon in cell corners, simplified and moved
// inward: a filled polygon covers the cells whose centres are inside and the
// cells its outline passes through, so the outline should run through the
// centres of the outermost cells, half a cell in. The chords of the
// simplification and the curves' rounded corners already lie inside a convex
// outline, so the move is less: kInward (a ring traced at 0.3 misses or adds
// half the cells it does at 0.5).
constexpr double kInward = 0.3;
std::vector<Vertex> polygon_of(const potrace_curve_t& curve, double tolerance, int32_t offset_x, int32_t offset_y) {
  std::vector<Point2> pts;
  Point2 at{curve.c[curve.n - 1][2].x, curve.c[curve.n - 1][2].y};
  for (int i = 0; i < curve.n; ++i) {
    const potrace_dpoint_t* c = curve.c[i];
    if (curve.tag[i] == POTRACE_CORNER) {
      pts.push_back({c[1].x, c[1].y});
      pts.push_back({c[2].x, c[2].y});
    } else {
      flatten_bezier(at, {c[0].x, c[0].y}, {c[1].x, c[1].y}, {c[2].x, c[2].y}, tolerance / 2, pts);
    }
    at = {c[2].x, c[2].y};
  }
  std::vector<Vertex> out;
  if (pts.size() < 3) return out;
  // The farthest point from the first splits the ring in two.
  size_t far = 0;
  double best = -1;
  for (size_t i = 1; i < pts.size(); ++i) {
    const double dx = pts[i].x - pts[0].x, dy = pts[i].y - pts[0].y;
    if (dx * dx + dy * dy > best) {
      best = dx * dx + dy * dy;
      far = i;
    }
  }
  std::vector<bool> keep(pts.size(), false);
  keep[0] = keep[far] = true;
  simplify(pts, 0, far, tolerance, keep);
  simplify(pts, far, 0, tolerance, keep);
  std::vector<Point2> ring;
  for (size_t i = 0; i < pts.size(); ++i)
    if (keep[i]) ring.push_back(pts[i]);
  const double sign = signed_area(ring) >= 0 ? 1 : -1;
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const Point2 p = ring[(i + n - 1) % n], v = ring[i], q = ring[(i + 1) % n];
    auto normal = [sign](Point2 a, Point2 b) {
      const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
      return len > 0 ? Point2{-dy / len * sign, dx / len * sign} : Point2{0, 0};
    };
    const Point2 n1 = normal(p, v), n2 = normal(v, q);
    Point2 m{n1.x + n2.x, n1.y + n2.y};
    const double ml = std::hypot(m.x, m.y);
    double x = v.x, y = v.y;
    if (ml > 1e-9) {
      m = {m.x / ml, m.y / ml};
      const double cosine = m.x * n1.x + m.y * n1.y;
      const double len = std::min(kInward / std::max(cosine, 0.25), 1.0);
      x += m.x * len;
      y += m.y * len;
    }
    // The outline through the centre of the cell whose centre it nears most.
    const Vertex vert{static_cast<int32_t>(std::floor(x)) + offset_x, static_cast<int32_t>(std::floor(y)) + offset_y};
    if (out.empty() || !(out.back() == vert)) out.push_back(vert);
  }
  while (out.size() > 1 && out.front() == out.back()) out.pop_back();
  // Points on the line through their neighbours add nothing.
  for (bool changed = true; changed && out.size() > 3;) {
    changed = false;
    for (size_t i = 0; i < out.size() && out.size() > 3; ++i) {
      const Vertex a = out[(i + out.size() - 1) % out.size()], b = out[i], c = out[(i + 1) % out.size()];
      const int64_t cross = static_cast<int64_t>(b.x - a.x) * (c.y - a.y) - static_cast<int64_t>(b.y - a.y) * (c.x - a.x);
      const int64_t dot = static_cast<int64_t>(b.x - a.x) * (c.x - b.x) + static_cast<int64_t>(b.y - a.y) * (c.y - b.y);
      if (cross == 0 && dot >= 0) {
        out.erase(out.begin() + static_cast<ptrdiff_t>(i));
        changed = true;
      }
    }
  }
  return out;
}

}  // namespace

void merge_small_regions(IndexedPicture& picture, int32_t min_area) {
  const int32_t w = picture.width, h = picture.height;
  for (int pass = 0; pass < 8; ++pass) {
    const Regions found = find_regions(picture);
    if (found.regions.size() <= 1) return;
    bool any = false;
    // The cells of each region, gathered by one counting sort.
    std::vector<int32_t> start(found.regions.size() + 1, 0);
    for (int32_t l : found.label) ++start[static_cast<size_t>(l) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<int32_t> cells(found.label.size());
    std::vector<int32_t> fill(start.begin(), start.end() - 1);
    for (int32_t i = 0; i < w * h; ++i) cells[static_cast<size_t>(fill[static_cast<size_t>(found.label[static_cast<size_t>(i)])]++)] = i;
    std::vector<int32_t> order;
    for (size_t i = 0; i < found.regions.size(); ++i)
      if (found.regions[i].count < min_area) order.push_back(static_cast<int32_t>(i));
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return found.regions[static_cast<size_t>(a)].count < found.regions[static_cast<size_t>(b)].count; });
    std::vector<int32_t> contact(picture.colours.size(), 0);
    for (int32_t id : order) {
      std::fill(contact.begin(), contact.end(), 0);
      const uint8_t own = picture.index[static_cast<size_t>(cells[static_cast<size_t>(start[static_cast<size_t>(id)])])];
      for (int32_t k = start[static_cast<size_t>(id)]; k < start[static_cast<size_t>(id) + 1]; ++k) {
        const int32_t at = cells[static_cast<size_t>(k)], c = at % w, r = at / w;
        auto look = [&](int32_t n) {
          const uint8_t col = picture.index[static_cast<size_t>(n)];
          if (col != own) ++contact[col];
        };
        if (c > 0) look(at - 1);
        if (c < w - 1) look(at + 1);
        if (r > 0) look(at - w);
        if (r < h - 1) look(at + w);
      }
      const auto best = std::max_element(contact.begin(), contact.end());
      if (*best == 0) continue;
      const uint8_t to = static_cast<uint8_t>(best - contact.begin());
      for (int32_t k = start[static_cast<size_t>(id)]; k < start[static_cast<size_t>(id) + 1]; ++k)
        picture.index[static_cast<size_t>(cells[static_cast<size_t>(k)])] = to;
      any = true;
    }
    if (!any) return;
  }
}

Drawing trace_shapes(const IndexedPicture& source, const TraceSettings& settings) {
  IndexedPicture picture = source;
  merge_small_regions(picture, settings.min_area);
  const int32_t w = picture.width, h = picture.height;
  Drawing drawing;
  if (w <= 0 || h <= 0) return drawing;
  // The background: the colour of most of the edge.
  std::vector<int32_t> edge(picture.colours.size() + 1, 0);
  for (int32_t c = 0; c < w; ++c) {
    ++edge[picture.at(c, 0)];
    ++edge[picture.at(c, h - 1)];
  }
  for (int32_t r = 0; r < h; ++r) {
    ++edge[picture.at(0, r)];
    ++edge[picture.at(w - 1, r)];
  }
  drawing.background = static_cast<uint8_t>(std::max_element(edge.begin(), edge.end()) - edge.begin());

  const Regions found = find_regions(picture);
  std::unique_ptr<potrace_param_t, PotraceFree> param(potrace_param_default());
  param->turdsize = 0;
  param->turnpolicy = POTRACE_TURNPOLICY_MINORITY;
  param->alphamax = 1.0;
  param->opticurve = 1;
  param->opttolerance = std::min(0.5, settings.tolerance / 2);
  std::vector<potrace_word> map;
  RegionMask mask;
  std::vector<Shape> pieces;
  constexpr int kWordBits = static_cast<int>(sizeof(potrace_word) * 8);
  for (size_t id = 0; id < found.regions.size(); ++id) {
    const Regions::Region& reg = found.regions[id];
    if (reg.colour == drawing.background && reg.edge) continue;
    Shape shape;
    shape.colour = reg.colour;
    const int32_t bw = reg.c1 - reg.c0 + 1, bh = reg.r1 - reg.r0 + 1;
    if (reg.count == bw * bh) {
      // The region is its bounding box: a rectangle of two corner cells.
      shape.kind = Shape::Kind::Rectangle;
      shape.vertices = {{reg.c0, h - 1 - reg.r1}, {reg.c1, h - 1 - reg.r0}};
      shape.area = static_cast<double>(reg.count);
      drawing.shapes.push_back(std::move(shape));
      continue;
    }
    // The chain along the region's outside, exact, against the traced
    // outline within the tolerance: the chain where it is no longer.
    mask.x0 = reg.c0;
    mask.y0 = h - 1 - reg.r1;
    mask.width = bw;
    mask.height = bh;
    mask.cells.assign(static_cast<size_t>(bw) * static_cast<size_t>(bh), 0);
    for (int32_t r = reg.r0; r <= reg.r1; ++r)
      for (int32_t c = reg.c0; c <= reg.c1; ++c)
        if (found.label[static_cast<size_t>(r) * static_cast<size_t>(w) + static_cast<size_t>(c)] == static_cast<int32_t>(id))
          mask.cells[static_cast<size_t>(reg.r1 - r) * static_cast<size_t>(bw) + static_cast<size_t>(c - reg.c0)] = 1;
    // The region alone on a bitmap of its box with a margin of one cell;
    // scan line j is the row j from the bottom of that box.
    const int32_t mw = bw + 2, mh = bh + 2;
    const int dy = (mw + kWordBits - 1) / kWordBits;
    map.assign(static_cast<size_t>(dy) * static_cast<size_t>(mh), 0);
    for (int32_t j = 0; j < bh; ++j)
      for (int32_t x = 0; x < bw; ++x) {
        if (mask.cells[static_cast<size_t>(j) * static_cast<size_t>(bw) + static_cast<size_t>(x)] == 0) continue;
        map[static_cast<size_t>(j + 1) * static_cast<size_t>(dy) + static_cast<size_t>((x + 1) / kWordBits)] |=
            static_cast<potrace_word>(1) << (kWordBits - 1 - (x + 1) % kWordBits);
      }
    potrace_bitmap_t bitmap{mw, mh, dy, map.data()};
    std::unique_ptr<potrace_state_t, PotraceFree> state(potrace_trace(param.get(), &bitmap));
    pieces.clear();
    size_t polygon_bytes = 0;
    bool flat = false;  // an outline that flattened to a line would lose the region
    if (state && state->status == POTRACE_STATUS_OK) {
      // Only the outer outline: the holes are filled by what lies in them,
      // drawn later.
      for (const potrace_path_t* path = state->plist; path != nullptr; path = path->next) {
        if (path->sign != '+' || path->curve.n == 0) continue;
        Shape piece;
        piece.colour = reg.colour;
        piece.vertices = polygon_of(path->curve, settings.tolerance, reg.c0 - 1, h - 1 - reg.r1 - 1);
        piece.area = path->area;
        if (piece.vertices.empty()) continue;
        if (twice_area(piece.vertices) == 0) {
          flat = true;
          // The outline form alone (the search's) keeps it as it was.
          if (settings.chains) continue;
        }
        polygon_bytes += 1 + 3 * piece.vertices.size();
        pieces.push_back(std::move(piece));
      }
    }
    // The chain when it is no longer, and wherever the outline would lose
    // the region (nothing traced, or an outline with no area).
    if (settings.chains) {
      Chain chain = outer_chain(mask);
      if (pieces.empty() || flat || chain_statement_bytes(chain_code(chain.cells)) <= polygon_bytes) {
        shape.kind = Shape::Kind::Chain;
        shape.vertices = std::move(chain.cells);
        shape.area = static_cast<double>(chain.enclosed);
        drawing.shapes.push_back(std::move(shape));
        continue;
      }
    }
    for (Shape& piece : pieces) drawing.shapes.push_back(std::move(piece));
  }
  // Back to front: a region is larger than anything inside its holes.
  std::stable_sort(drawing.shapes.begin(), drawing.shapes.end(),
                   [](const Shape& a, const Shape& b) { return a.area > b.area; });
  group_colours(drawing.shapes);
  return drawing;
}

void group_colours(std::vector<Shape>& shapes) {
  struct Box {
    int32_t x0, y0, x1, y1;
    bool meets(const Box& o) const { return x0 <= o.x1 + 1 && o.x0 <= x1 + 1 && y0 <= o.y1 + 1 && o.y0 <= y1 + 1; }
  };
  auto box_of = [](const Shape& s) {
    Box b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const Vertex& v : s.vertices) {
      b.x0 = std::min(b.x0, v.x);
      b.y0 = std::min(b.y0, v.y);
      b.x1 = std::max(b.x1, v.x);
      b.y1 = std::max(b.y1, v.y);
    }
    return b;
  };
  std::vector<Shape> out;
  std::vector<Box> boxes;
  out.reserve(shapes.size());
  for (Shape& shape : shapes) {
    const Box b = box_of(shape);
    // Back past shapes it cannot touch, to just after one of its colour.
    size_t at = out.size();
    for (size_t k = out.size(); k-- > 0;) {
      if (out[k].colour == shape.colour) {
        at = k + 1;
        break;
      }
      if (boxes[k].meets(b)) break;
    }
    out.insert(out.begin() + static_cast<ptrdiff_t>(at), std::move(shape));
    boxes.insert(boxes.begin() + static_cast<ptrdiff_t>(at), b);
  }
  shapes = std::move(out);
}

}  // namespace pixtrace
