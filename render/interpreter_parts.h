// What the interpreter's parts share: the renderer's constants, and the
// small rules of its operands and buffers. Internal to render_core.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "naplps/naplps.h"
#include "render/display_list.h"
#include "terminal/terminal.h"

namespace render::interpreter_parts {

using pixterm::TerminalModel;

namespace op = naplps::pdi;
namespace c1 = naplps::c1;

constexpr char32_t kNoBreakSpace = 0x00A0;
constexpr size_t kMaxAccents = 7;
constexpr size_t kMaxBlinks = 16;
constexpr Pel kDefaultMaskSize{204, 320};
constexpr int kMaskElements = 16;
constexpr int kMaxDrcsElements = 256;

inline Point point_of(pixterm::Point16 p) { return Point{p.x, p.y}; }

// The box moved by `d`, cut to `bounds` (empty where they do not meet).
inline Box moved_within(const Box& b, pixterm::Point16 d, const Box& bounds) {
  auto lo = [](int64_t v, int32_t m) { return static_cast<int32_t>(std::max<int64_t>(v, m)); };
  auto hi = [](int64_t v, int32_t m) { return static_cast<int32_t>(std::min<int64_t>(v, m)); };
  Box r{lo(int64_t{b.x0} + d.x, bounds.x0), lo(int64_t{b.y0} + d.y, bounds.y0), hi(int64_t{b.x1} + d.x, bounds.x1),
        hi(int64_t{b.y1} + d.y, bounds.y1)};
  if (r.x0 >= r.x1 || r.y0 >= r.y1) r = Box{bounds.x0, bounds.y0, bounds.x0, bounds.y0};
  return r;
}

inline bool is_black(const MapColour& c) { return c.transparent || (c.g == 0 && c.r == 0 && c.b == 0); }

// The value of a colour multi-value of a coordinate kind, as the model
// decodes coordinates: 3 bits of X and Y a byte (2 bits each of X, Y, Z in
// three dimensions), a 16-bit two's-complement sum divided by 4.
inline Pel decode_coordinates(const uint8_t* b, int n, int length, bool three_d) {
  const naplps::Coordinates c = naplps::coordinates(b, std::min(n, length), three_d);
  return Pel{c.x, c.y};
}

// The colour-map entry a single-value address of m bytes falls in.
inline Index map_entry(const uint8_t* bytes, int m) {
  return static_cast<Index>(naplps::fraction_bits(naplps::single_value(bytes, m), 6 * m, 4));
}

// An op for a storage buffer: each index it paints with becomes the
// element's value, on for a colour that is not black.
struct ElementValues {
  const ColourMap& map;
  Index on(Index i) const { return is_black(map[i & 15]) ? 0 : 1; }
  OptIndex on(OptIndex i) const { return i == kNone ? kNone : static_cast<OptIndex>(on(static_cast<Index>(i))); }
  void pen(Pen& p) const {
    p.index = on(p.index);
    p.ground = on(p.ground);
  }
  void operator()(Stamp& s) const { s.index = on(s.index); }
  void operator()(Segment& s) const { pen(s.pen); }
  void operator()(Polyline& p) const { pen(p.pen); }
  void operator()(Area& a) const {
    a.index = on(a.index);
    a.ground = on(a.ground);
    a.highlight = on(a.highlight);
  }
  void operator()(Cell& c) const {
    c.pattern = on(c.pattern);
    c.ground = on(c.ground);
  }
  void operator()(Clear& c) const { c.index = on(c.index); }
  void operator()(Scroll& s) const { s.fill = on(s.fill); }
  void operator()(Snapshot&) const {}
  void operator()(MapChange&) const {}
};

inline OpBody as_elements(OpBody body, const ColourMap& map) {
  std::visit(ElementValues{map}, body);
  return body;
}

}  // namespace render::interpreter_parts
