#include "render/stroke_face.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

constexpr char32_t kNoBreakSpace = 0x00A0;
constexpr char32_t kDotlessI = 0x0131;
// The j under an accent: the primary j without its dot.
constexpr StrokeGlyph kDotlessJ{0x0237, "36312000"};
static_assert(kStrokePrimary[U'j' - 0x20].strokes == std::string_view("36312000 38"));
// A column and a row of the terminal's display: 640 x 480 over 8192 x 6400
// units.
constexpr double kDisplayColumn = 8192.0 / 640.0;
constexpr double kDisplayRow = 6400.0 / 480.0;
// Vertical strokes: 0.3 k columns for a cell k/256 (32 k units) wide, 0.12 of
// the cell (a grid column is 0.125).
constexpr double kVerticalStroke = 0.3 * kDisplayColumn / 32.0;

// The lowest x of a glyph's points (0 without ink).
double leftmost_column(std::string_view strokes) {
  int least = kStrokeColumns;
  for (size_t i = 0; i < strokes.size(); ++i) {
    if (strokes[i] == ' ') continue;
    least = std::min(least, strokes[i] - '0');
    ++i;  // the y digit
  }
  return least == kStrokeColumns ? 0 : least;
}

}  // namespace

const StrokeGlyph* find_stroke_glyph(char32_t code_point) {
  if (code_point == kNoBreakSpace) return &kStrokePrimary[0];
  if (code_point >= 0x20 && code_point <= 0x7F) return &kStrokePrimary[code_point - 0x20];
  if (code_point == 0) return nullptr;
  for (const StrokeGlyph& g : kStrokeSupplementary) {
    if (g.code_point == code_point) return &g;
  }
  return nullptr;
}

bool place_strokes(std::span<const char32_t> cluster, StrokePlacement placement, StrokeCluster& out) {
  out.count = 0;
  if (cluster.empty() || cluster.size() > StrokeCluster::kMax) return false;
  for (size_t k = 0; k < cluster.size(); ++k) {
    out.glyph[k] = find_stroke_glyph(cluster[k]);
    if (out.glyph[k] == nullptr) return false;
  }
  // An accented i or j loses its dot to the accent.
  if (cluster.size() > 1 && cluster[0] == U'i') out.glyph[0] = find_stroke_glyph(kDotlessI);
  if (cluster.size() > 1 && cluster[0] == U'j') out.glyph[0] = &kDotlessJ;
  // A glyph without ink (SPACE under accents) counts as the full width.
  const int ink = ink_columns(out.glyph[0]->strokes);
  const double width = ink > 0 ? ink : kStrokeColumns;
  const double base = placement == StrokePlacement::Centred ? (kStrokeColumns + 1 - width) / 2 : 0.5;
  out.offset[0] = base;
  // The marks are drawn centred on column 3, the middle of the 7 ink
  // columns; over a narrow glyph started at the cursor a mark is kept from
  // running out of the cell's left edge.
  for (size_t k = 1; k < cluster.size(); ++k) {
    out.offset[k] = std::max(base + (width - kStrokeColumns) / 2, -leftmost_column(out.glyph[k]->strokes));
  }
  out.count = cluster.size();
  return true;
}

StrokePen stroke_pen(int64_t cell_width, int64_t cell_height, double pixel_width, double pixel_height) {
  auto pixels = [](double units, double pixel) {
    if (!(pixel > 0)) return int32_t{1};
    return static_cast<int32_t>(std::clamp(std::lround(std::min(units / pixel, 1e7)), 1L, 1L << 20));
  };
  const double w = std::abs(static_cast<double>(cell_width));
  StrokePen pen;
  pen.across = pixels(std::max(kVerticalStroke * w, kDisplayColumn), pixel_width);
  pen.up = pixels(stroke_rows(cell_height) * kDisplayRow, pixel_height);
  return pen;
}

StrokeAnchor stroke_anchor(double x, double y, double cell_u, double cell_v, double phase_u, double phase_v) {
  auto index = [](double at) { return static_cast<int64_t>(std::ceil(std::clamp(at, -1e15, 1e15))); };
  return StrokeAnchor{index(stroke_u(x) * cell_u - phase_u), index(stroke_v(y) * cell_v - phase_v)};
}

}  // namespace render
