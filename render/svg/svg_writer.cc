#include "render/svg/svg_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include "render/svg/paint.h"
#include "render/svg/path_data.h"
#include "render/svg/snapshot.h"
#include "render/svg/xml_writer.h"

namespace render::svg {

namespace {

// A rectangle in units, y upward, x0 <= x1 and y0 <= y1.
struct UnitRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

UnitRect bounding(UnitPoint a, UnitPoint b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// What a shape is painted with: a map entry, a fill pattern (by number), or nothing.
struct Paint {
  enum class Kind : uint8_t { None, Entry, Pattern };
  Kind kind = Kind::None;
  int value = 0;
  static Paint entry(int index) { return Paint{Kind::Entry, index & 15}; }
  static Paint pattern(int id) { return Paint{Kind::Pattern, id}; }
  static Paint black() { return Paint{Kind::Entry, -1}; }  // mask holes, not an entry
  bool none() const { return kind == Kind::None; }
};

// The extent of the brush in units, signed by the corner the pel grows
// toward, each side at least one pixel (the raster's smallest brush). A thin
// brush (both sides within a pixel) draws lines as one-pixel strokes.
struct Brush {
  double ex = 0, ey = 0;
  bool thin = true;
};

// The frame of a character cell: frame point (u, v) to units, mirroring
// included; `turn` is the same without mirroring (the underline keeps to the
// bottom of the unmirrored frame).
struct CellFrame {
  Affine frame;
  Affine turn;
  double w = 0, h = 0;
  double pu = 0, pv = 0;  // one pixel along u and along v, in frame units
  UnitRect cell;
};

// Which way o -> a -> b turns: positive counter-clockwise.
double turn(UnitPoint o, UnitPoint a, UnitPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

class DocumentWriter {
 public:
  DocumentWriter(const DisplayList& list, const SvgOptions& options, pixstream::BufferedWriter& out, const GlyphOutlines& glyphs)
      : list_(list),
        options_(options),
        out_(out),
        xml_(out),
        glyphs_(glyphs),
        palette_(list, options.animate),
        top_(list.display_height),
        px_(8192.0 / std::max(1, options.width)),
        py_(top_ / std::max(1, options.height)),
        own_budget_(options.width, options.height),
        budget_(options.budget != nullptr ? *options.budget : own_budget_) {}

  void write();

 private:
  // Whether the op still fits in the output (the bytes written, the pixels
  // of an image it embeds); false, with the bound reached, when not.
  bool within_bounds(const Op& op);
  bool hidden(double time) const { return options_.animate && time > 0; }
  // An element that appears at `time`; end_shown reveals it and ends it.
  void begin_shown(std::string_view name, double time);
  void end_shown(double time);

  void write_paint_attribute(std::string_view name, Paint paint);
  void write_rect(const UnitRect& r);
  Brush brush_of(Pel pel) const;
  // The centre of the raster's pixel that holds a point.
  UnitPoint pixel_centre(Point p) const;

  // Shapes built from the brush.
  void hull(PathData& d, UnitPoint a, UnitPoint b, const Brush& brush);
  void textured_pieces(PathData& d, Point a, Point b, Pel pel, LineTexture texture, const Brush& brush);
  bool textured(Point a, Point b, Pel pel, LineTexture texture) const;
  void arc_path(PathData& d, const ArcShape& arc, UnitPoint offset, bool chord);
  // The outline of a figure with the brush: a stroke for a thin brush, else
  // the swept shapes, each segment restarting the texture.
  void outline(std::span<const Point> v, bool closed, Pel pel, LineTexture texture, Paint paint, OptIndex ground,
               const ArcShape* arc, double time);

  void flush_stamps();
  void stamp(const Stamp& s, double time);
  void segment(const Segment& s, double time);
  void polyline(const Polyline& p, double time);
  void area(const Area& a, double time);
  void cell(const Cell& c, double time);
  void clear(const Clear& c, double time);
  void image(const Box& bounds, std::size_t op_index, double time);

  Paint area_paint(const Area& a);
  int pattern_for(const Fill& fill, Index index, OptIndex ground);
  void write_pattern(int id, const Fill& fill, Index index, OptIndex ground);

  CellFrame cell_frame(const CellGeometry& g) const;
  UnitRect frame_rect(const Affine& m, double u0, double v0, double u1, double v1) const {
    return bounding(m.apply(u0, v0), m.apply(u1, v1));
  }
  // The pattern shapes of a cell, painted with `paint`.
  void cell_pattern(const Cell& c, const CellFrame& f, Paint paint);
  // The glyph of a Glyph cell: the base and its marks, found in the fonts.
  struct ClusterGlyph {
    GlyphRef ref;
    double shift_u = 0;
  };
  bool cluster_of(const Cell& c, const CellFrame& f, std::vector<ClusterGlyph>& glyphs, double& sx, double& sy,
                  bool& overflows);
  void define_glyphs(const std::vector<ClusterGlyph>& glyphs);
  // The stroke face's glyph of a Stroke cell, when the face has the cluster:
  // defined once for each cluster, cell size and pen ("sN"); its id, or -1.
  int stroke_glyph(const Cell& c, const CellFrame& f, bool& overflows);

  const DisplayList& list_;
  const SvgOptions& options_;
  pixstream::BufferedWriter& out_;
  XmlWriter xml_;
  const GlyphOutlines& glyphs_;
  Palette palette_;
  const double top_;  // the display height: user y 0
  const double px_;   // one pixel, in units, across and up
  const double py_;
  WorkBudget own_budget_;
  WorkBudget& budget_;
  std::unique_ptr<Snapshots> snapshots_;

  int next_id_ = 0;
  std::unordered_set<uint64_t> glyphs_defined_;
  using PatternKey = std::tuple<int, int32_t, int32_t, int32_t, int32_t, uint32_t, int, int>;
  std::map<PatternKey, int> patterns_;
  std::vector<ClusterGlyph> cluster_;  // scratch
  struct StrokeKey {
    std::array<char32_t, StrokeCluster::kMax> text{};
    std::size_t count = 0;
    int32_t w = 0, h = 0;
    int32_t pen_u = 0, pen_v = 0;       // pixels
    long phase_u = 0, phase_v = 0;       // 1/16 pixel
    int64_t pixel_u = 0, pixel_v = 0;   // 1/1024 units
    bool from_cursor = false;            // placed by its ink from the cursor
    auto operator<=>(const StrokeKey&) const = default;
  };
  std::map<StrokeKey, int> strokes_;

  // Deposited pels waiting to be merged into one run.
  struct Run {
    UnitRect r;
    Index index = 0;
    double time = 0;
    Pel pel;
    bool open = false;
  };
  Run run_;
};

void DocumentWriter::begin_shown(std::string_view name, double time) {
  xml_.open(name);
  if (hidden(time)) xml_.attribute("visibility", "hidden");
}

void DocumentWriter::end_shown(double time) {
  if (hidden(time)) {
    xml_.open("set");
    xml_.attribute("attributeName", "visibility");
    xml_.attribute("to", "visible");
    xml_.begin_attribute("begin");
    write_seconds(out_, time);
    xml_.end_attribute();
    xml_.attribute("fill", "freeze");
    xml_.close();
  }
  xml_.close();
}

void DocumentWriter::write_paint_attribute(std::string_view name, Paint paint) {
  xml_.begin_attribute(name);
  switch (paint.kind) {
    case Paint::Kind::None: out_.write("none"); break;
    case Paint::Kind::Entry:
      if (paint.value < 0) out_.write("#000000");
      else palette_.write_paint(out_, static_cast<Index>(paint.value));
      break;
    case Paint::Kind::Pattern:
      out_.write("url(#p");
      write_integer(out_, paint.value);
      out_.put(')');
      break;
  }
  xml_.end_attribute();
}

void DocumentWriter::write_rect(const UnitRect& r) {
  xml_.attribute_decimal("x", r.x0);
  xml_.attribute_decimal("y", top_ - r.y1);
  xml_.attribute_decimal("width", r.x1 - r.x0);
  xml_.attribute_decimal("height", r.y1 - r.y0);
}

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
  if (p.first > list_.points.size() || p.count > list_.points.size() - p.first) return;
  std::span<const Point> v(list_.points.data() + p.first, p.count);
  const ArcShape* arc = p.arc < list_.arcs.size() ? &list_.arcs[p.arc] : nullptr;
  outline(v, p.closed, p.pen.pel, p.pen.texture, Paint::entry(p.pen.index), p.pen.ground, arc, time);
}

int DocumentWriter::pattern_for(const Fill& fill, Index index, OptIndex ground) {
  PatternKey key{static_cast<int>(fill.pattern), fill.hatch.dx, fill.hatch.dy, fill.mask_size.dx,
                 fill.mask_size.dy, fill.grid, index, ground};
  if (fill.pattern == FillPattern::Vertical) key = {1, std::abs(fill.hatch.dx), 0, 0, 0, 0, index, ground};
  if (fill.pattern == FillPattern::Horizontal) key = {2, 0, std::abs(fill.hatch.dy), 0, 0, 0, index, ground};
  if (fill.pattern == FillPattern::Cross) key = {3, std::abs(fill.hatch.dx), std::abs(fill.hatch.dy), 0, 0, 0, index, ground};
  auto it = patterns_.find(key);
  if (it != patterns_.end()) return it->second;
  const int id = next_id_++;
  // The patterns of a drawing are few; a file that keeps changing them just
  // writes each again.
  if (patterns_.size() < 4096) patterns_.emplace(key, id);
  write_pattern(id, fill, index, ground);
  return id;
}

void DocumentWriter::write_pattern(int id, const Fill& fill, Index index, OptIndex ground) {
  // Tiles are registered to the origin of the unit screen, which is the
  // bottom left corner of the drawing (user y top_).
  double tw = 0, th = 0;
  const double hx = std::abs(static_cast<double>(fill.hatch.dx));
  const double hy = std::abs(static_cast<double>(fill.hatch.dy));
  const Grid* grid = fill.pattern == FillPattern::Mask && fill.grid < list_.grids.size() ? &list_.grids[fill.grid] : nullptr;
  const double mx = std::abs(static_cast<double>(fill.mask_size.dx));
  const double my = std::abs(static_cast<double>(fill.mask_size.dy));
  switch (fill.pattern) {
    case FillPattern::Vertical: tw = 2 * hx; th = top_; break;
    case FillPattern::Horizontal: tw = kScreenWidth; th = 2 * hy; break;
    case FillPattern::Cross: tw = 2 * hx; th = 2 * hy; break;
    default: tw = mx; th = my; break;
  }
  xml_.open("defs");
  xml_.open("pattern");
  xml_.begin_attribute("id");
  out_.put('p');
  write_integer(out_, id);
  xml_.end_attribute();
  xml_.attribute("patternUnits", "userSpaceOnUse");
  xml_.attribute("x", 0);
  xml_.attribute_decimal("y", top_);
  xml_.attribute_decimal("width", tw);
  xml_.attribute_decimal("height", th);
  auto tile_rect = [&](double x, double y, double w, double h, Paint paint) {
    xml_.open("rect");
    xml_.attribute_decimal("x", x);
    xml_.attribute_decimal("y", y);
    xml_.attribute_decimal("width", w);
    xml_.attribute_decimal("height", h);
    write_paint_attribute("fill", paint);
    xml_.close();
  };
  if (ground != kNone) tile_rect(0, 0, tw, th, Paint::entry(ground));
  const Paint ink = Paint::entry(index);
  switch (fill.pattern) {
    case FillPattern::Vertical: tile_rect(0, 0, hx, th, ink); break;
    // In the tile y runs down from a multiple of 2 |pdy| above the origin:
    // the lower half of the tile is the even band.
    case FillPattern::Horizontal: tile_rect(0, hy, tw, hy, ink); break;
    case FillPattern::Cross:
      tile_rect(0, 0, hx, th, ink);
      tile_rect(0, hy, tw, hy, ink);
      break;
    default:
      if (grid != nullptr && grid->width > 0 && grid->height > 0 &&
          grid->bits.size() >= static_cast<std::size_t>(grid->width) * static_cast<std::size_t>(grid->height)) {
        const double ew = mx / grid->width;
        const double eh = my / grid->height;
        for (int32_t j = 0; j < grid->height; ++j) {
          // Element row j covers v from j / gh upward; in the tile y runs down.
          const double y = fill.mask_size.dy < 0 ? j * eh : (grid->height - 1 - j) * eh;
          for (int32_t i = 0; i < grid->width;) {
            if (!grid->on(i, j)) {
              ++i;
              continue;
            }
            int32_t k = i;
            while (k < grid->width && grid->on(k, j)) ++k;
            const double x = fill.mask_size.dx < 0 ? mx - k * ew : i * ew;
            tile_rect(x, y, (k - i) * ew, eh, ink);
            i = k;
          }
        }
      }
      break;
  }
  xml_.close();
  xml_.close();
}

Paint DocumentWriter::area_paint(const Area& a) {
  const Fill& fill = a.fill;
  switch (fill.pattern) {
    case FillPattern::Solid: return Paint::entry(a.index);
    // A hatching measured with a pel side of 0 is on everywhere.
    case FillPattern::Vertical:
      if (fill.hatch.dx == 0) return Paint::entry(a.index);
      break;
    case FillPattern::Horizontal:
      if (fill.hatch.dy == 0) return Paint::entry(a.index);
      break;
    case FillPattern::Cross:
      if (fill.hatch.dx == 0 || fill.hatch.dy == 0) return Paint::entry(a.index);
      break;
    case FillPattern::Mask:
      if (fill.mask_size.dx == 0 || fill.mask_size.dy == 0) return Paint::entry(a.index);
      // The null mask is off everywhere.
      if (fill.grid >= list_.grids.size()) return a.ground == kNone ? Paint{} : Paint::entry(a.ground);
      break;
  }
  return Paint::pattern(pattern_for(fill, a.index, a.ground));
}

void DocumentWriter::area(const Area& a, double time) {
  if (a.first > list_.points.size() || a.count > list_.points.size() - a.first || a.count == 0) return;
  std::span<const Point> v(list_.points.data() + a.first, a.count);
  const ArcShape* arc = a.arc < list_.arcs.size() ? &list_.arcs[a.arc] : nullptr;
  const Paint paint = area_paint(a);
  if (paint.none() && a.highlight == kNone) return;
  begin_shown("g", time);
  if (!paint.none()) {
    if (a.count >= 3 || (arc != nullptr && arc->circle)) {
      xml_.open("path");
      write_paint_attribute("fill", paint);
      xml_.attribute("fill-rule", "evenodd");
      xml_.begin_attribute("d");
      PathData d(out_, top_);
      if (arc != nullptr) {
        arc_path(d, *arc, {0, 0}, true);
      } else {
        for (std::size_t k = 0; k < v.size(); ++k) {
          UnitPoint p{static_cast<double>(v[k].x), static_cast<double>(v[k].y)};
          if (k == 0) d.move_to(p);
          else d.line_to(p);
        }
        d.close();
      }
      xml_.end_attribute();
      xml_.close();
    }
    // The area includes what the brush covers along its outline, chord included.
    outline(v, true, a.pel, LineTexture::Solid, paint, kNone, arc, 0);
  }
  if (a.highlight != kNone) {
    const bool thin = brush_of(a.pel).thin;
    outline(v, a.highlight_closed, a.pel, LineTexture::Solid, Paint::entry(a.highlight), kNone,
            thin ? arc : nullptr, 0);
  }
  end_shown(time);
}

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
  const Affine mirror{g.width < 0 ? -1.0 : 1.0, 0, 0, g.height < 0 ? -1.0 : 1.0, g.width < 0 ? f.w : 0,
                      g.height < 0 ? f.h : 0};
  f.frame = f.turn.after(mirror);
  const bool upright = (g.rotation & 1) == 0;
  f.pu = upright ? px_ : py_;
  f.pv = upright ? py_ : px_;
  f.cell = frame_rect(f.turn, 0, 0, f.w, f.h);
  return f;
}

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
    const double left = std::max(0.0, std::min(f.w / 16, f.w - ink));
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
  for (const ClusterGlyph& g : out) {
    double x0, y0, x1, y1;
    if (!glyphs_.ink_box(g.ref, x0, y0, x1, y1)) continue;
    const double u0 = g.shift_u + x0 * sx, u1 = g.shift_u + x1 * sx;
    const double v0 = f.h / 5 + y0 * sy, v1 = f.h / 5 + y1 * sy;
    if (u0 < 0 || v0 < 0 || u1 > f.w || v1 > f.h) overflows = true;
  }
  return true;
}

void DocumentWriter::define_glyphs(const std::vector<ClusterGlyph>& glyphs) {
  bool open = false;
  for (const ClusterGlyph& g : glyphs) {
    const uint64_t key = (static_cast<uint64_t>(g.ref.face) << 32) | g.ref.index;
    if (glyphs_defined_.count(key) != 0) continue;
    glyphs_defined_.insert(key);
    if (!open) xml_.open("defs");
    open = true;
    xml_.open("path");
    xml_.begin_attribute("id");
    out_.put('g');
    write_integer(out_, g.ref.face);
    out_.put('_');
    write_integer(out_, g.ref.index);
    xml_.end_attribute();
    xml_.begin_attribute("d");
    if (!glyphs_.write_outline(g.ref, out_)) out_.write("M0 0");
    xml_.end_attribute();
    xml_.close();
  }
  if (open) xml_.close();
}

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
    const double first = (step / 2 - offset) / coefficient / step;  // a centre, in pixels
    return std::round((first - std::floor(first)) * 16) / 16;
  };
  const Affine& m = f.frame;
  frame.phase_u = m.a != 0 ? phase(true, m.a, m.e) : phase(false, m.b, m.f);
  frame.phase_v = m.c != 0 ? phase(true, m.c, m.e) : phase(false, m.d, m.f);
  frame.pen = stroke_pen(c.geometry.width, c.geometry.height, f.pu, f.pv);
  const double pen_u = frame.pen.across * f.pu, pen_v = frame.pen.up * f.pv;
  for_each_stroke(cluster, [&](double x0, double y0, double x1, double y1) {
    for (auto [x, y] : {std::pair{x0, y0}, std::pair{x1, y1}}) {
      const StrokeAnchor a = stroke_anchor(x, y, frame.cell_u, frame.cell_v, frame.phase_u, frame.phase_v);
      const double u = (static_cast<double>(a.column) + frame.phase_u - 0.5) * f.pu;
      const double v = (static_cast<double>(a.row) + frame.phase_v + 0.5) * f.pv;
      if (u < 0 || u + pen_u > f.w || v - pen_v < 0 || v > f.h) overflows = true;
    }
  });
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

void DocumentWriter::cell_pattern(const Cell& c, const CellFrame& f, Paint paint) {
  auto rect = [&](const Affine& m, double u0, double v0, double u1, double v1) {
    if (u1 <= u0 || v1 <= v0) return;
    xml_.open("rect");
    write_rect(frame_rect(m, u0, v0, u1, v1));
    write_paint_attribute("fill", paint);
    xml_.close();
  };
  auto polygon = [&](std::initializer_list<std::pair<double, double>> corners) {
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
  };
  auto line = [&](double u0, double v0, double u1, double v1) {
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
  };
  const double w = f.w, h = f.h;
  switch (c.content) {
    case CellContent::Space: break;
    case CellContent::Glyph: {
      double sx = 0, sy = 0;
      bool overflows = false;
      const int strokes = stroke_glyph(c, f, overflows);
      if (strokes >= 0) {
        xml_.open("use");
        xml_.begin_attribute("xlink:href");
        out_.write("#s");
        write_integer(out_, strokes);
        xml_.end_attribute();
        write_matrix_attribute(xml_, f.frame, top_);
        write_paint_attribute("fill", paint);
        xml_.close();
        break;
      }
      if (!cluster_of(c, f, cluster_, sx, sy, overflows)) {
        // No font has it: the missing-glyph rectangle.
        Cell missing = c;
        missing.content = CellContent::Missing;
        cell_pattern(missing, f, paint);
        break;
      }
      for (const ClusterGlyph& g : cluster_) {
        xml_.open("use");
        xml_.begin_attribute("xlink:href");
        out_.write("#g");
        write_integer(out_, g.ref.face);
        out_.put('_');
        write_integer(out_, g.ref.index);
        xml_.end_attribute();
        write_matrix_attribute(xml_, f.frame.after(Affine{sx, 0, 0, sy, g.shift_u, h / 5}), top_);
        write_paint_attribute("fill", paint);
        xml_.close();
      }
      break;
    }
    case CellContent::Missing: {
      const double u0 = w / 8, v0 = h / 8, u1 = w - w / 8, v1 = h - h / 8;
      rect(f.frame, u0, v0, u1, std::min(v1, v0 + f.pv));
      rect(f.frame, u0, std::max(v0, v1 - f.pv), u1, v1);
      rect(f.frame, u0, v0, std::min(u1, u0 + f.pu), v1);
      rect(f.frame, std::max(u0, u1 - f.pu), v0, u1, v1);
      break;
    }
    case CellContent::Mosaic: {
      // Element bits by (column, row from the bottom).
      static constexpr std::array<std::array<uint8_t, 3>, 2> kBits{{{0x10, 0x04, 0x01}, {0x40, 0x08, 0x02}}};
      for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 3; ++j) {
          if ((c.mosaic & kBits[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]) == 0) continue;
          double u0 = i * w / 2, u1 = (i + 1) * w / 2, v0 = j * h / 3, v1 = (j + 1) * h / 3;
          if (c.separated) {
            u1 -= std::abs(static_cast<double>(c.pel.dx));
            v1 -= std::abs(static_cast<double>(c.pel.dy));
          }
          rect(f.frame, u0, v0, u1, v1);
        }
      }
      break;
    }
    case CellContent::Drcs: {
      if (c.grid >= list_.grids.size()) break;
      const Grid& g = list_.grids[c.grid];
      if (g.width <= 0 || g.height <= 0 ||
          g.bits.size() < static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height)) {
        break;
      }
      const double ew = w / g.width, eh = h / g.height;
      for (int32_t j = 0; j < g.height; ++j) {
        for (int32_t i = 0; i < g.width;) {
          if (!g.on(i, j)) {
            ++i;
            continue;
          }
          int32_t k = i;
          while (k < g.width && g.on(k, j)) ++k;
          rect(f.frame, i * ew, j * eh, k * ew, (j + 1) * eh);
          i = k;
        }
      }
      break;
    }
    case CellContent::Rule: {
      const double tv = std::max(f.pv, h / 10), tu = std::max(f.pu, w / 8);
      switch (c.rule) {
        case 0x56: rect(f.frame, 0, h / 2 - tv / 2, w, h / 2 + tv / 2); break;
        case 0x57: rect(f.frame, w / 2 - tu / 2, 0, w / 2 + tu / 2, h); break;
        case 0x65:
          rect(f.frame, 0, h / 2 - tv / 2, w, h / 2 + tv / 2);
          rect(f.frame, w / 2 - tu / 2, 0, w / 2 + tu / 2, h);
          break;
        case 0x58: line(0, 0, w, h); break;
        case 0x59: line(0, h, w, 0); break;
        case 0x5A: polygon({{0, 0}, {w, 0}, {w, h}}); break;
        case 0x5B: polygon({{0, 0}, {w, 0}, {0, h}}); break;
        default: break;
      }
      break;
    }
  }
  if (c.underline) {
    // k pixels of the axis v runs along, the pel's height setting k.
    const bool upright = (c.geometry.rotation & 1) == 0;
    const double k = upright ? std::max(1.0, std::ceil(std::abs(static_cast<double>(c.pel.dy)) / py_ - 1e-9))
                             : std::max(1.0, std::ceil(std::abs(static_cast<double>(c.pel.dy)) / px_ - 1e-9));
    rect(f.turn, 0, 0, w, std::min(h, k * f.pv));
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
  if (c.ground != kNone) {
    xml_.open("rect");
    write_rect(f.cell);
    write_paint_attribute("fill", Paint::entry(c.ground));
    xml_.close();
  }
  cell_pattern(c, f, Paint::entry(c.pattern));
  end_shown(time);
}

void DocumentWriter::clear(const Clear& c, double time) {
  begin_shown("rect", time);
  write_rect({0, 0, static_cast<double>(kScreenWidth), top_});
  write_paint_attribute("fill", Paint::entry(c.index));
  end_shown(time);
}

void DocumentWriter::image(const Box& bounds, std::size_t op_index, double time) {
  if (!snapshots_) snapshots_ = std::make_unique<Snapshots>(list_, options_.width, options_.height,
                                                            raster::FontOptions{options_.fonts.latin, options_.fonts.japanese});
  Snapshots::Region region;
  if (!snapshots_->region_after(op_index, bounds, region)) return;
  begin_shown("image", time);
  xml_.attribute_decimal("x", region.x);
  xml_.attribute_decimal("y", region.y);
  xml_.attribute_decimal("width", region.width);
  xml_.attribute_decimal("height", region.height);
  xml_.attribute("preserveAspectRatio", "none");
  xml_.attribute("image-rendering", "pixelated");
  xml_.begin_attribute("xlink:href");
  snapshots_->write_png_data_uri(out_);
  xml_.end_attribute();
  end_shown(time);
}

bool DocumentWriter::within_bounds(const Op& op) {
  // Room to close the document, and for an embedded image at its worst (a
  // 4-bit PNG in base64).
  constexpr uint64_t kClosing = 4096;
  uint64_t image_pixels = 0;
  if (const auto* scroll = std::get_if<Scroll>(&op.body)) image_pixels = budget_.pixels_of(scroll->bounds, top_);
  if (const auto* snapshot = std::get_if<Snapshot>(&op.body)) image_pixels = budget_.pixels_of(snapshot->bounds, top_);
  if (out_.written() + kClosing + image_pixels * 2 / 3 > limits::kOutputBytes) {
    budget_.reach(Bound::OutputBytes);
    return false;
  }
  return image_pixels == 0 || budget_.admit_encoded(image_pixels);
}

void DocumentWriter::write() {
  xml_.declaration();
  xml_.open("svg");
  xml_.attribute("xmlns", "http://www.w3.org/2000/svg");
  xml_.attribute("xmlns:xlink", "http://www.w3.org/1999/xlink");
  xml_.attribute("version", "1.1");
  xml_.attribute("width", options_.width);
  xml_.attribute("height", options_.height);
  xml_.attribute("viewBox", "0 0 8192 " + std::to_string(list_.display_height));
  xml_.attribute("preserveAspectRatio", "none");
  if (options_.crisp_edges) xml_.attribute("shape-rendering", "crispEdges");
  xml_.newline();
  bool servers = false;
  for (int e = 0; e < 16; ++e) servers = servers || palette_.is_server(static_cast<Index>(e));
  if (servers) {
    xml_.open("defs");
    palette_.write_servers(xml_);
    xml_.close();
    xml_.newline();
  }
  // The start picture.
  xml_.open("rect");
  write_rect({0, 0, static_cast<double>(kScreenWidth), top_});
  write_paint_attribute("fill", Paint::entry(0));
  xml_.close();
  xml_.newline();

  // A finished picture need not show what a later clear covers, nor what a
  // later picture of the whole display area does.
  auto whole = [this](const Box& b) { return b.x0 <= 0 && b.y0 <= 0 && b.x1 >= kScreenWidth && b.y1 >= top_; };
  std::size_t first = 0;
  if (!options_.animate) {
    for (std::size_t i = list_.ops.size(); i-- > 0;) {
      const OpBody& body = list_.ops[i].body;
      const auto* scroll = std::get_if<Scroll>(&body);
      const auto* snapshot = std::get_if<Snapshot>(&body);
      if (std::holds_alternative<Clear>(body) || (scroll != nullptr && scroll->kind == Scroll::Kind::Text && whole(scroll->bounds)) ||
          (snapshot != nullptr && whole(snapshot->bounds))) {
        first = i;
        break;
      }
    }
  }
  for (std::size_t i = first; i < list_.ops.size(); ++i) {
    const Op& op = list_.ops[i];
    if (!within_bounds(op)) break;
    if (!std::holds_alternative<Stamp>(op.body)) flush_stamps();
    std::visit(
        [&](const auto& body) {
          using T = std::decay_t<decltype(body)>;
          if constexpr (std::is_same_v<T, Stamp>) stamp(body, op.time);
          else if constexpr (std::is_same_v<T, Segment>) segment(body, op.time);
          else if constexpr (std::is_same_v<T, Polyline>) polyline(body, op.time);
          else if constexpr (std::is_same_v<T, Area>) area(body, op.time);
          else if constexpr (std::is_same_v<T, Cell>) cell(body, op.time);
          else if constexpr (std::is_same_v<T, Clear>) clear(body, op.time);
          else if constexpr (std::is_same_v<T, Scroll>) {
            // Scrolls in a row show once, after the last of them. A finished
            // picture shows a field that INCREMENTAL POINT scrolled by the
            // snapshot at the end of the command.
            if (body.kind == Scroll::Kind::Field && !options_.animate) return;
            const Scroll* next = i + 1 < list_.ops.size() ? std::get_if<Scroll>(&list_.ops[i + 1].body) : nullptr;
            const bool next_scrolls = next != nullptr && next->kind == body.kind && next->bounds == body.bounds &&
                                      (!options_.animate || list_.ops[i + 1].time == op.time);
            if (!next_scrolls) image(body.bounds, i, op.time);
          } else if constexpr (std::is_same_v<T, Snapshot>) image(body.bounds, i, op.time);
        },
        op.body);
    if (!std::holds_alternative<Stamp>(op.body) && !std::holds_alternative<MapChange>(op.body)) xml_.newline();
  }
  flush_stamps();
  xml_.newline();
  xml_.close();
  out_.put('\n');
}

bool write_document(const DisplayList& list, const SvgOptions& options, pixstream::BufferedWriter& out) {
  std::unique_ptr<GlyphOutlines> own;
  const GlyphOutlines* outlines = options.outlines;
  if (outlines == nullptr) {
    own = std::make_unique<GlyphOutlines>(options.fonts);
    outlines = own.get();
  }
  SvgOptions checked = options;
  checked.width = std::clamp(options.width, 1, 16384);
  checked.height = std::clamp(options.height, 1, 16384);
  DocumentWriter writer(list, checked, out, *outlines);
  writer.write();
  return out.flush();
}

}  // namespace

bool write_svg(const DisplayList& list, const SvgOptions& options, pixstream::BufferedWriter& out) {
  return write_document(list, options, out);
}

}  // namespace render::svg
