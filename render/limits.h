// What one picture may cost, in terms of what it puts out, and the budget
// that counts it. A few bytes of code can ask for hours of painting or
// gigabytes of output (a macro tree, a storm of screen-sized characters,
// scrolls or blinks); every such cost is bounded here. A picture that
// reaches a bound is finished with what was drawn until then: nothing more
// of the code is drawn, the output is written whole, and the bound is
// reported (`WorkBudget::reached`). Malformed code is never an error, so the
// run still succeeds.
//
// The interpreter charges each op it makes (pixels it covers at the output
// size, its memory in the display list) and the code layer the bytes it runs
// from macro bodies, so every back end draws the same ops; the writers charge
// what only they make (SVG and animated PNG bytes, frames, pixels encoded).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/display_list.h"

namespace render {

namespace limits {

// Pixels painted: the ops of one picture may cover this many full screens
// at the output size (each op counted by the pixels it can reach; a cell
// drawn element by element, DRCS, mosaic, line drawing or the missing
// glyph, three times over, as it costs about that much more).
inline constexpr uint64_t kPaintedScreens = 40;
// Ops in the display list, and the memory the list may hold: ops, vertices,
// text, arcs, grids and blink processes (counted the same when a still
// picture is painted op by op and nothing is kept).
inline constexpr uint64_t kOps = uint64_t{1} << 20;
inline constexpr uint64_t kListBytes = uint64_t{32} << 20;
inline constexpr uint64_t kBlinkProcesses = 256;
// Macros: bodies running inside each other, bytes run from bodies, bytes of
// stored bodies, and cells one REPEAT TO EOL may draw.
inline constexpr int kMacroDepth = 16;
inline constexpr uint64_t kMacroBytes = uint64_t{4} << 20;
inline constexpr uint64_t kMacroStorage = uint64_t{16} << 20;
inline constexpr int kRepeatToEol = 256;
// Output: the bytes of an SVG drawing or an animated PNG.
inline constexpr uint64_t kOutputBytes = uint64_t{64} << 20;
// Animation: frames of an animated PNG, and how long it may run (seconds);
// pixels encoded into the frames of an animated PNG or into the images an
// SVG embeds (4 full frames of the largest raster, 8192 x 6144; a frame
// carries only the box of what was painted or recoloured).
inline constexpr uint64_t kFrames = 3000;
inline constexpr double kAnimationSeconds = 3600;
inline constexpr uint64_t kEncodedPixels = uint64_t{4} * 8192 * 6144;

}  // namespace limits

// The bounds, in the order --limits lists them.
enum class Bound : uint8_t {
  None,
  PaintedPixels,
  Ops,
  ListMemory,
  BlinkProcesses,
  MacroBytes,
  OutputBytes,
  Frames,
  AnimationLength,
  EncodedPixels,
};

// "pixels painted (40 full screens, 2013265920 pixels at 8192 x 6144)": the
// bound with its figure for a raster of width x height.
std::string describe(Bound bound, int32_t width, int32_t height);
// Every bound, one line each, for --limits.
std::string describe_all(int32_t width, int32_t height);

class WorkBudget {
 public:
  // For a picture of width x height pixels.
  WorkBudget(int32_t width, int32_t height);

  // The op about to be drawn, whose vertices and text `list` holds: false
  // when the budget is spent (the op and everything after it are not drawn).
  bool admit(const Op& op, const DisplayList& list);
  // A grid or a blink process kept in the list: false when the budget is
  // spent (a grid is kept all the same, for the op that names it).
  bool admit_grid(const Grid& grid);
  bool admit_blink();
  // Pixels encoded into a frame or an embedded image: false (and the bound
  // reached) when they would pass the bound, or leave less than `reserve`
  // for what must follow.
  bool admit_encoded(uint64_t pixels, uint64_t reserve = 0);

  // The first bound reached wins; reaching one ends the picture.
  void reach(Bound bound) {
    if (reached_ == Bound::None) reached_ = bound;
  }
  bool spent() const { return reached_ != Bound::None; }
  Bound reached() const { return reached_; }

  // Pixels of the raster the unit box [x0, x1) x [y0, y1) reaches, for a
  // display `display_height` units high.
  uint64_t pixels_of(const Box& box, int32_t display_height) const;

  uint64_t painted() const { return painted_; }
  uint64_t ops() const { return ops_; }
  uint64_t list_bytes() const { return list_bytes_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  uint64_t op_pixels(const Op& op, const DisplayList& list);
  std::span<const Point> vertices_of(uint32_t first, uint32_t count, uint32_t arc, const DisplayList& list);
  uint64_t segment_pixels(Point a, Point b, Pel pel, int32_t display_height) const;

  int32_t width_;
  int32_t height_;
  uint64_t painted_limit_;
  uint64_t painted_ = 0;
  uint64_t ops_ = 0;
  uint64_t list_bytes_ = 0;
  uint64_t blinks_ = 0;
  uint64_t encoded_ = 0;
  Bound reached_ = Bound::None;
  std::vector<Point> arc_points_;  // scratch: the polyline of the arc being counted
};

}  // namespace render
