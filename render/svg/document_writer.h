// The SVG document writer's parts: the shapes and paints it works in, and
// the writer itself, whose methods live in rooms by job (svg_writer.cc: the
// document, clears and pictures; svg_lines.cc: stamps, segments, outlines;
// svg_areas.cc: filled areas and their patterns; svg_cells.cc: character
// cells and glyphs). Internal to render_svg.
#pragma once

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
#include "render/svg/svg_writer.h"
#include "render/svg/xml_writer.h"

namespace render::svg::document {

// A rectangle in units, y upward, x0 <= x1 and y0 <= y1.
struct UnitRect {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline UnitRect bounding(UnitPoint a, UnitPoint b) {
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
inline double turn(UnitPoint o, UnitPoint a, UnitPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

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
  // The parts of a cell's pattern, in the cell's frame.
  void glyph_pattern(const Cell& c, const CellFrame& f, Paint paint);
  void mosaic_pattern(const Cell& c, const CellFrame& f, Paint paint);
  void drcs_pattern(const Cell& c, const CellFrame& f, Paint paint);
  void rule_pattern(const Cell& c, const CellFrame& f, Paint paint);
  void pattern_rect(const Affine& m, double u0, double v0, double u1, double v1, Paint paint);
  void pattern_polygon(const CellFrame& f, std::initializer_list<std::pair<double, double>> corners, Paint paint);
  void pattern_line(const CellFrame& f, double u0, double v0, double u1, double v1, Paint paint);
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
  std::vector<Point> arc_points_;      // scratch: the polyline of the arc being written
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

}  // namespace render::svg::document
