/*
 * Writes SVG transform, path and colour values straight into a buffered sink, turning y downward
 * on the way, except in write_pair, which leaves its numbers as given.
 */
#include "render/svg/path_data.h"

namespace render::svg {

void write_matrix_attribute(XmlWriter& xml, const Affine& m, double top) {
  // User units turn y downward: y' = top - y.
  pixstream::BufferedWriter& out = xml.sink();
  xml.begin_attribute("transform");
  out.write("matrix(");
  // Negating b and d and subtracting f from top puts the flip after the map: with top 6400, a
  // local origin at f = 100 lands at y = 6300.
  const double values[6] = {m.a, -m.b, m.c, -m.d, m.e, top - m.f};
  for (int i = 0; i < 6; ++i) {
    if (i > 0) out.put(' ');
    write_decimal(out, values[i]);
  }
  out.put(')');
  xml.end_attribute();
}

void write_pair(pixstream::BufferedWriter& out, double x, double y) {
  write_decimal(out, x);
  out.put(' ');
  write_decimal(out, y);
}

void PathData::point(UnitPoint p) { write_pair(out_, p.x, top_ - p.y); }

void PathData::command(char letter, UnitPoint p) {
  if (last_ != 0) out_.put(' ');
  // M is written again even after another M, because SVG reads a bare pair following a moveto as a
  // line.
  if (letter != last_ || letter == 'M') {
    out_.put(letter);
    last_ = letter;
  }
  point(p);
}

void PathData::arc_to(double r, bool large, bool sweep_ccw, UnitPoint p) {
  if (last_ != 0) out_.put(' ');
  out_.put('A');
  write_pair(out_, r, r);
  // The screen's counter-clockwise is clockwise once y points down, which is
  // the sweep flag 0.
  out_.write(large ? " 0 1 " : " 0 0 ");
  out_.put(sweep_ccw ? '0' : '1');
  out_.put(' ');
  point(p);
  last_ = 'A';
}

void PathData::close() {
  if (last_ != 0) out_.put(' ');
  out_.put('Z');
  last_ = 'Z';
}

void write_colour(pixstream::BufferedWriter& out, Rgb colour) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.put('#');
  for (uint8_t v : {colour.r, colour.g, colour.b}) {
    out.put(kHex[v >> 4]);
    out.put(kHex[v & 15]);
  }
}

}  // namespace render::svg
