// The work budget: what each op may reach on the raster, and the bounds.
#include "render/limits.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "render/arcs.h"

namespace render {

namespace {

// Prices each op from its geometry before it is drawn and keeps running totals against fixed
// limits. admit() has op_pixels reduce an op to boxes or pen segments, scaled from 8192 units
// across and the list's display height up, then tests the totals before adding to them. The first
// bound reached stays in reached_, and from then on admit, admit_grid and admit_blink return
// false. The describe functions turn a bound and its limit into text.
constexpr int64_t kUnitWidth = 8192;

// C++ division truncates toward zero, so a negative inexact quotient needs one less: -1 / 8 gives
// 0 and becomes -1. Without this, points just left of or below the raster would land in pixel 0
// and be counted. The divisor must not be zero.
int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Columns (or rows) [first, last] of the unit interval [lo, hi] on n pixels
// over `units`, clipped to 0 .. n - 1; its pixel count (0 when outside).
int64_t span(int64_t lo, int64_t hi, int64_t n, int64_t units) {
  // Both ends are inclusive. With n = 1024 and 8192 units, 4 to 11 maps to pixels 0 and 1, so 2
  // pixels; -16 to -1 gives a = 0 and b = -1, so none.
  const int64_t a = std::max<int64_t>(0, floor_div(lo * n, units));
  const int64_t b = std::min<int64_t>(n - 1, floor_div(hi * n, units));
  return b >= a ? b - a + 1 : 0;
}

// Pen size in pixels, rounded up and at least 1, with the sign ignored: d = -20 at n = 1024 over
// 8192 units is 2.5 and becomes 3. Widening before abs keeps the most negative int32_t from
// overflowing.
int64_t brush(int32_t d, int64_t n, int64_t units) {
  return std::max<int64_t>(1, (std::abs(static_cast<int64_t>(d)) * n + units - 1) / units);
}

struct BoundRow {
  Bound bound;
  const char* name;
};

// The row order is the line order of describe_all. Bound::None has no row, which is how describe
// comes to answer "none". A new bound needs a row here, the array size raised and a case in
// figure.
constexpr std::array<BoundRow, 9> kBoundNames = {{
    {Bound::PaintedPixels, "pixels painted"},
    {Bound::Ops, "display-list operations"},
    {Bound::ListMemory, "display-list memory"},
    {Bound::BlinkProcesses, "blink processes"},
    {Bound::MacroBytes, "bytes run from macros"},
    {Bound::OutputBytes, "output bytes"},
    {Bound::Frames, "animation frames"},
    {Bound::AnimationLength, "animation length"},
    {Bound::EncodedPixels, "pixels encoded into frames and embedded images"},
}};

std::string figure(Bound bound, int32_t width, int32_t height) {
  char text[160];
  // Both factors are widened first, so the product is formed in 64 bits. At 640 x 480 it is
  // 307200, and 40 screens make 12288000 pixels.
  const uint64_t screen = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  switch (bound) {
    case Bound::PaintedPixels:
      std::snprintf(text, sizeof text, "%llu full screens, %llu pixels at %d x %d",
                    static_cast<unsigned long long>(limits::kPaintedScreens),
                    static_cast<unsigned long long>(limits::kPaintedScreens * screen), width, height);
      break;
    case Bound::Ops:
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(limits::kOps));
      break;
    case Bound::ListMemory:
      std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(limits::kListBytes >> 20));
      break;
    case Bound::BlinkProcesses:
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(limits::kBlinkProcesses));
      break;
    case Bound::MacroBytes:
      std::snprintf(text, sizeof text, "%llu, %d bodies deep",
                    static_cast<unsigned long long>(limits::kMacroBytes), limits::kMacroDepth);
      break;
    case Bound::OutputBytes:
      std::snprintf(text, sizeof text, "%llu MB of SVG or animated PNG",
                    static_cast<unsigned long long>(limits::kOutputBytes >> 20));
      break;
    case Bound::Frames:
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(limits::kFrames));
      break;
    case Bound::AnimationLength:
      std::snprintf(text, sizeof text, "%.0f s", limits::kAnimationSeconds);
      break;
    case Bound::EncodedPixels:
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(limits::kEncodedPixels));
      break;
    case Bound::None:
      // Terminates the buffer, which is otherwise uninitialised when it is turned into the
      // returned string.
      text[0] = '\0';
      break;
  }
  return text;
}

}  // namespace

std::string describe(Bound bound, int32_t width, int32_t height) {
  for (const BoundRow& row : kBoundNames) {
    if (row.bound == bound) return std::string(row.name) + " (" + figure(bound, width, height) + ")";
  }
  return "none";
}

std::string describe_all(int32_t width, int32_t height) {
  std::string text;
  for (const BoundRow& row : kBoundNames) {
    text += row.name;
    text += ": ";
    text += figure(row.bound, width, height);
    text += '\n';
  }
  return text;
}

// Sizes below 1 become 1, so the limit is never zero. painted_limit_ reads the clamped members,
// which relies on them being declared before it.
WorkBudget::WorkBudget(int32_t width, int32_t height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      painted_limit_(limits::kPaintedScreens * static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_)) {}

uint64_t WorkBudget::pixels_of(const Box& box, int32_t display_height) const {
  const int64_t d = std::max(display_height, 1);
  // The box is half-open while span takes an inclusive end, hence the - 1 on x1 and y1.
  const int64_t columns = span(box.x0, static_cast<int64_t>(box.x1) - 1, width_, kUnitWidth);
  const int64_t rows = span(box.y0, static_cast<int64_t>(box.y1) - 1, height_, d);
  return static_cast<uint64_t>(columns * rows);
}

uint64_t WorkBudget::segment_pixels(Point a, Point b, Pel pel, int32_t display_height) const {
  const int64_t d = std::max(display_height, 1);
  // Brush and step counts are each capped at the raster's size, so a segment running far outside
  // it is not charged for its full length.
  const int64_t bw = std::min<int64_t>(brush(pel.dx, width_, kUnitWidth), width_);
  const int64_t bh = std::min<int64_t>(brush(pel.dy, height_, d), height_);
  const int64_t dc = std::min<int64_t>(std::abs(floor_div(static_cast<int64_t>(b.x) * width_, kUnitWidth) -
                                                floor_div(static_cast<int64_t>(a.x) * width_, kUnitWidth)),
                                       width_);
  const int64_t db = std::min<int64_t>(
      std::abs(floor_div(static_cast<int64_t>(b.y) * height_, d) - floor_div(static_cast<int64_t>(a.y) * height_, d)),
      height_);
  // A thin line costs its steps, a thick one at most the box it sweeps.
  const int64_t thin = (std::max(dc, db) + 1) * bw * bh;
  // With 100 columns of travel, no rows and a 3 x 3 brush, thin is 101 * 9 = 909 but the box is
  // 103 * 3 = 309, so 309 is charged. A 1 x 1 brush going 100 across and 50 up costs 101, not the
  // box's 5151.
  const int64_t box = std::min<int64_t>(dc + bw, width_) * std::min<int64_t>(db + bh, height_);
  return static_cast<uint64_t>(std::min(thin, box));
}

// arc_points_ is handed over as scratch and reused, so treat the returned span as good only until
// the next call.
std::span<const Point> WorkBudget::vertices_of(uint32_t first, uint32_t count, uint32_t arc, const DisplayList& list) {
  // The raster draws an arc through its polyline at this width: it costs
  // what those segments paint.
  return figure_vertices(list, first, count, arc, width_, arc_points_);
}

uint64_t WorkBudget::op_pixels(const Op& op, const DisplayList& list) {
  const int32_t d = list.display_height;
  const uint64_t screen = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
  return std::visit(
      [&](const auto& body) -> uint64_t {
        using T = std::decay_t<decltype(body)>;
        if constexpr (std::is_same_v<T, Stamp>) {
          // A stamp is a segment of no length, which costs one brush.
          return segment_pixels(body.at, body.at, body.pel, d);
        } else if constexpr (std::is_same_v<T, Segment>) {
          return segment_pixels(body.from, body.to, body.pen.pel, d);
        } else if constexpr (std::is_same_v<T, Polyline>) {
          const std::span<const Point> v = vertices_of(body.first, body.count, body.arc, list);
          uint64_t sum = 0;
          // Writing the test as k + 1 < size avoids the unsigned wrap that size - 1 would give on
          // an empty figure.
          for (size_t k = 0; k + 1 < v.size(); ++k) sum += segment_pixels(v[k], v[k + 1], body.pen.pel, d);
          if (body.closed && v.size() > 1) sum += segment_pixels(v.back(), v.front(), body.pen.pel, d);
          // Neighbouring segments both count their shared vertex and may cross, so the sum can
          // pass what the raster holds; one screen is the cap.
          return std::min(sum, screen);
        } else if constexpr (std::is_same_v<T, Area>) {
          const std::span<const Point> v = vertices_of(body.first, body.count, body.arc, list);
          if (v.empty()) return 0;
          Box b{v[0].x, v[0].y, v[0].x, v[0].y};
          for (const Point p : v) {
            b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x);
            b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
          }
          const int32_t px = std::abs(body.pel.dx), py = std::abs(body.pel.dy);
          // The pen widens the vertex box on each side, and the + 1 makes the far edge exclusive:
          // x from 10 to 20 with a pen of 4 becomes [6, 25).
          b = Box{b.x0 - px, b.y0 - py, b.x1 + px + 1, b.y1 + py + 1};
          return pixels_of(b, d);
        } else if constexpr (std::is_same_v<T, Cell>) {
          const CellGeometry& g = body.geometry;
          const int32_t w = std::abs(g.width), h = std::abs(g.height), x = g.origin.x, y = g.origin.y;
          Box b;
          // Only the low two bits count, as quarter turns. For w = 20, h = 40 at (100, 100), case
          // 1 gives x [60, 101) and y [100, 120); the + 1 keeps the origin inside where the cell
          // extends to lower coordinates.
          switch (g.rotation & 3) {
            case 0: b = Box{x, y, x + w, y + h}; break;
            case 1: b = Box{x - h, y, x + 1, y + w}; break;
            case 2: b = Box{x - w, y - h, x + 1, y + 1}; break;
            default: b = Box{x, y - w, x + h, y + 1}; break;
          }
          // A cell drawn element by element (DRCS, mosaic, line drawing,
          // the missing glyph) costs about three times a glyph's pixels.
          const bool by_element = body.content != CellContent::Glyph && body.content != CellContent::Space;
          return pixels_of(b, d) * (by_element ? 3 : 1);
        } else if constexpr (std::is_same_v<T, Clear>) {
          return screen;
        } else if constexpr (std::is_same_v<T, Scroll>) {
          return pixels_of(body.bounds, d);
        } else if constexpr (std::is_same_v<T, Snapshot>) {
          return pixels_of(body.bounds, d);
        } else {
          return 0;  // a colour-map change paints nothing
        }
      },
      op.body);
}

// A refused op adds nothing to the totals, so they describe only what was admitted.
bool WorkBudget::admit(const Op& op, const DisplayList& list) {
  if (spent()) return false;
  uint64_t bytes = sizeof(Op);
  if (const auto* p = std::get_if<Polyline>(&op.body)) {
    bytes += uint64_t{p->count} * sizeof(Point) + (p->arc != kNoArc ? sizeof(ArcShape) : 0);
  } else if (const auto* a = std::get_if<Area>(&op.body)) {
    bytes += uint64_t{a->count} * sizeof(Point) + (a->arc != kNoArc ? sizeof(ArcShape) : 0);
  } else if (const auto* c = std::get_if<Cell>(&op.body)) {
    bytes += uint64_t{c->text_count} * sizeof(char32_t);
  }
  // The extra 1 gives a cost to ops that reach no pixel, such as a colour-map change or a box
  // outside the raster.
  const uint64_t pixels = op_pixels(op, list) + 1;
  // The order decides which bound is reported when an op would pass several. A total may equal its
  // limit; only going beyond it is refused.
  if (ops_ + 1 > limits::kOps) {
    reach(Bound::Ops);
  } else if (list_bytes_ + bytes > limits::kListBytes) {
    reach(Bound::ListMemory);
  } else if (painted_ + pixels > painted_limit_) {
    reach(Bound::PaintedPixels);
  }
  if (spent()) return false;
  ++ops_;
  list_bytes_ += bytes;
  painted_ += pixels;
  return true;
}

bool WorkBudget::admit_grid(const Grid& grid) {
  // Charged before any test and even when the budget is spent, because the grid is kept regardless
  // of the answer.
  list_bytes_ += sizeof(Grid) + grid.bits.size();
  if (list_bytes_ > limits::kListBytes) reach(Bound::ListMemory);
  return !spent();
}

bool WorkBudget::admit_blink() {
  if (spent()) return false;
  if (blinks_ + 1 > limits::kBlinkProcesses) {
    reach(Bound::BlinkProcesses);
    return false;
  }
  ++blinks_;
  // The memory is added without a test here; the next admit or admit_grid compares the total that
  // includes it.
  list_bytes_ += sizeof(BlinkProcess);
  return true;
}

bool WorkBudget::admit_encoded(uint64_t pixels, uint64_t reserve) {
  // The reserve is only tested, not charged. With 201326000 of 201326592 pixels used, 500 more fit
  // alone but fail with a reserve of 100. spent() is not consulted, so encoding can go on after
  // another bound has ended the drawing.
  if (encoded_ + pixels + reserve > limits::kEncodedPixels) {
    reach(Bound::EncodedPixels);
    return false;
  }
  encoded_ += pixels;
  return true;
}

}  // namespace render
