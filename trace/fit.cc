#include "trace/fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pixtrace {
namespace {

// For each of `out` cells over the source span [start, start + length) of
// `in` pixels: the source pixels it covers and how much of each.
struct Tap {
  int32_t index;
  float weight;
};

std::vector<std::vector<Tap>> taps(int32_t in, double start, double length, int32_t out) {
  std::vector<std::vector<Tap>> result(static_cast<size_t>(out));
  const double step = length / out;
  for (int32_t i = 0; i < out; ++i) {
    double a = start + i * step, b = a + step;
    // A cell smaller than a source pixel takes the pixel under its centre,
    // so that an enlarged drawing keeps its sharp edges.
    if (step < 1.0) {
      const double centre = std::floor((a + b) / 2);
      a = centre;
      b = centre + 1;
    }
    double total = 0;
    for (int32_t p = static_cast<int32_t>(std::floor(a)); p < static_cast<int32_t>(std::ceil(b)); ++p) {
      const double w = std::min<double>(b, p + 1) - std::max<double>(a, p);
      if (w <= 0) continue;
      result[static_cast<size_t>(i)].push_back({std::clamp(p, 0, in - 1), static_cast<float>(w)});
      total += w;
    }
    for (Tap& t : result[static_cast<size_t>(i)]) t.weight = static_cast<float>(t.weight / total);
  }
  return result;
}

}  // namespace

Picture fit_picture(const Picture& picture, Grid grid, Fit fit) {
  Picture out;
  out.width = grid.columns;
  out.height = grid.rows;
  out.pixels.assign(static_cast<size_t>(grid.columns) * static_cast<size_t>(grid.rows), Rgb{});
  if (picture.width <= 0 || picture.height <= 0) return out;
  // The grid's cells are square on the terminal's screen: the unit screen is
  // 256 steps wide and the display area grid.rows steps high.
  const double sx = static_cast<double>(grid.columns) / picture.width;
  const double sy = static_cast<double>(grid.rows) / picture.height;
  const double scale = fit == Fit::Contain ? std::min(sx, sy) : std::max(sx, sy);
  // The part of the grid the picture covers and the part of the picture shown.
  const double cover_w = std::min<double>(grid.columns, picture.width * scale);
  const double cover_h = std::min<double>(grid.rows, picture.height * scale);
  const int32_t cols = std::max<int32_t>(1, static_cast<int32_t>(std::lround(cover_w)));
  const int32_t rows = std::max<int32_t>(1, static_cast<int32_t>(std::lround(cover_h)));
  const int32_t left = (grid.columns - cols) / 2, top = (grid.rows - rows) / 2;
  const double src_w = cols / scale, src_h = rows / scale;
  const auto tx = taps(picture.width, (picture.width - src_w) / 2, src_w, cols);
  const auto ty = taps(picture.height, (picture.height - src_h) / 2, src_h, rows);
  std::vector<float> line(static_cast<size_t>(cols) * 3);
  for (int32_t r = 0; r < rows; ++r) {
    std::fill(line.begin(), line.end(), 0.0f);
    for (const Tap& v : ty[static_cast<size_t>(r)]) {
      for (int32_t c = 0; c < cols; ++c) {
        float acc[3] = {0, 0, 0};
        for (const Tap& h : tx[static_cast<size_t>(c)]) {
          const Rgb p = picture.at(h.index, v.index);
          acc[0] += h.weight * p.r;
          acc[1] += h.weight * p.g;
          acc[2] += h.weight * p.b;
        }
        for (int k = 0; k < 3; ++k) line[static_cast<size_t>(c) * 3 + k] += v.weight * acc[k];
      }
    }
    Rgb* dst = &out.pixels[static_cast<size_t>(top + r) * static_cast<size_t>(grid.columns) + static_cast<size_t>(left)];
    for (int32_t c = 0; c < cols; ++c) {
      auto q = [&](int k) { return static_cast<uint8_t>(std::clamp(std::lround(line[static_cast<size_t>(c) * 3 + k]), 0L, 255L)); };
      dst[c] = Rgb{q(0), q(1), q(2)};
    }
  }
  return out;
}

}  // namespace pixtrace
