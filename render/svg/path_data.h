// Path data and the few shapes the drawing is made of, written in the
// drawing's user units: the terminal's units with y turned downward, so that
// a unit point (x, y) appears at (x, D - y), D the display height.
#pragma once

#include <cstdint>

#include "render/svg/xml_writer.h"

namespace render::svg {

inline constexpr int64_t kScreenWidth = 8192;   // the display area's width, in units

// A point in units, y upward. Doubles carry arc vertices and half-pixel offsets.
struct UnitPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const UnitPoint&, const UnitPoint&) = default;
};

// An affine map from some local frame to units: x = a u + c v + e, y = b u + d v + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  UnitPoint apply(double u, double v) const { return {a * u + c * v + e, b * u + d * v + f}; }
  // this after inner: first inner, then this.
  Affine after(const Affine& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
  }
};

// transform="matrix(...)" that maps the local frame straight to user units
// (`top`: the display height).
void write_matrix_attribute(XmlWriter& xml, const Affine& to_units, double top);

// Path data for the d attribute, points given in units. Consecutive line
// commands share one letter.
class PathData {
 public:
  // `top`: the display height, where y turns downward.
  PathData(pixstream::BufferedWriter& out, double top) : out_(out), top_(top) {}

  void move_to(UnitPoint p) { command('M', p); }
  void line_to(UnitPoint p) { command('L', p); }
  // An elliptical arc of radius r (units) to p; sweep_ccw turns counter-clockwise on the screen.
  void arc_to(double r, bool large, bool sweep_ccw, UnitPoint p);
  void close();

 private:
  void command(char letter, UnitPoint p);
  void point(UnitPoint p);

  pixstream::BufferedWriter& out_;
  double top_;
  char last_ = 0;
};

// Same points written in a local frame that a transform later maps (glyph
// outlines in font units): no flip, just the numbers.
void write_pair(pixstream::BufferedWriter& out, double x, double y);

// A colour as #rrggbb.
struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
void write_colour(pixstream::BufferedWriter& out, Rgb colour);

}  // namespace render::svg
