// The pixel grid of a raster over a region of the unit screen, with exact
// integer arithmetic: which pixel holds a point, and which pixels have their
// centres inside an interval. The display area is 8192 x D units on W x H
// pixels, D the terminal's display height; a DRCS or mask storage buffer is a region whose sides need not be
// whole units, so each side is kept as a fraction num / den.
#pragma once

#include <cstdint>

namespace render::raster {

constexpr int64_t floor_div(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }
constexpr __int128 floor_div128(__int128 a, __int128 b) {
  const __int128 q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// One axis: `cells` pixels (or elements) over num / den units.
struct Axis {
  int64_t cells = 1;
  int64_t num = 8192;
  int64_t den = 1;

  // The pixel that holds coordinate v: floor(v * cells / (num / den)); a
  // point on a boundary belongs to the pixel after it.
  int64_t cell_of(int64_t v) const { return floor_div(v * cells * den, num); }
  // Pixels needed to cover a length (at least one).
  int64_t cells_for(int64_t length) const {
    const int64_t n = ceil_div((length < 0 ? -length : length) * cells * den, num);
    return n < 1 ? 1 : n;
  }
  // Scaled coordinates in which pixel centres are the odd multiples of num:
  // v units is v * 2 * cells * den, the centre of pixel i is (2i + 1) * num.
  int64_t scaled(int64_t v) const { return v * 2 * cells * den; }
  int64_t centre_scaled(int64_t i) const { return (2 * i + 1) * num; }
  // First pixel whose centre is >= v (closed) or > v (open).
  int64_t first_centre_from(int64_t v, bool closed) const {
    const int64_t s = scaled(v) - num;
    return closed ? ceil_div(s, 2 * num) : floor_div(s, 2 * num) + 1;
  }
  // Last pixel whose centre is <= v (closed) or < v (open).
  int64_t last_centre_to(int64_t v, bool closed) const {
    const int64_t s = scaled(v) - num;
    return closed ? floor_div(s, 2 * num) : ceil_div(s, 2 * num) - 1;
  }
  // A pixel's centre in units, as a fraction over 2 * cells * den.
  int64_t centre_numerator(int64_t i) const { return (2 * i + 1) * num; }
  int64_t centre_denominator() const { return 2 * cells * den; }
};

// A raster's grid: columns along x from the left, rows along y counted from
// the bottom (b); the frame buffer stores row r = height - 1 - b first.
struct PixelGrid {
  Axis x;
  Axis y{1, 6144, 1};

  int64_t width() const { return x.cells; }
  int64_t height() const { return y.cells; }

  // The display area, 8192 x d units, on W x H pixels.
  static PixelGrid display(int64_t w, int64_t h, int64_t d) { return PixelGrid{Axis{w, 8192, 1}, Axis{h, d, 1}}; }
  // A region of xnum/xden by ynum/yden units from the origin on w x h cells.
  static PixelGrid region(int64_t w, int64_t h, int64_t xnum, int64_t xden, int64_t ynum, int64_t yden) {
    return PixelGrid{Axis{w, xnum, xden}, Axis{h, ynum, yden}};
  }
};

}  // namespace render::raster
