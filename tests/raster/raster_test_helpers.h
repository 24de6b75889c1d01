// Helpers of the raster tests: building display lists by hand, and looking
// at a frame buffer as sets of pixels.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "render/colour.h"
#include "render/display_list.h"
#include "render/raster/glyphs.h"
#include "render/raster/painter.h"
#include "stream/stream.h"

namespace raster_testing {

using Pixel = std::pair<int32_t, int32_t>;  // column, row from the top
using PixelSet = std::set<Pixel>;

// The pixels of one index.
// The fonts opened once for all the raster tests of a binary.
inline render::raster::GlyphCache& glyphs() {
  static render::raster::GlyphCache cache;
  return cache;
}

inline PixelSet pixels_of(const render::raster::FrameBuffer& f, render::Index index) {
  PixelSet s;
  for (int32_t r = 0; r < f.height(); ++r) {
    for (int32_t c = 0; c < f.width(); ++c) {
      if (f.at(c, r) == index) s.insert({c, r});
    }
  }
  return s;
}

// Every pixel that is not index 0.
inline PixelSet lit(const render::raster::FrameBuffer& f) {
  PixelSet s;
  for (int32_t r = 0; r < f.height(); ++r) {
    for (int32_t c = 0; c < f.width(); ++c) {
      if (f.at(c, r) != 0) s.insert({c, r});
    }
  }
  return s;
}

// Columns c0-c1 of rows r0-r1.
inline PixelSet block(int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
  PixelSet s;
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) s.insert({c, r});
  }
  return s;
}

inline PixelSet unite(PixelSet a, const PixelSet& b) {
  a.insert(b.begin(), b.end());
  return a;
}
inline PixelSet minus(PixelSet a, const PixelSet& b) {
  for (const Pixel& p : b) a.erase(p);
  return a;
}

// A picture of the pixels around a set, one character per pixel (index as a
// hex digit), for failure messages.
inline std::string picture(const render::raster::FrameBuffer& f, int32_t c0, int32_t c1, int32_t r0, int32_t r1) {
  std::string out;
  for (int32_t r = std::max(r0, 0); r <= std::min(r1, f.height() - 1); ++r) {
    out += "\n";
    for (int32_t c = std::max(c0, 0); c <= std::min(c1, f.width() - 1); ++c) {
      out += "0123456789abcdef"[f.at(c, r) & 15];
    }
  }
  return out;
}

inline std::string describe(const PixelSet& s) {
  std::string out;
  size_t n = 0;
  for (const Pixel& p : s) {
    if (n++ == 12) {
      out += " ...";
      break;
    }
    out += " (" + std::to_string(p.first) + "," + std::to_string(p.second) + ")";
  }
  return std::to_string(s.size()) + " pixels:" + out;
}

// A point (a, b) in 256ths of the screen width: 32 units each.
inline render::Point pt(int32_t a, int32_t b) { return render::Point{32 * a, 32 * b}; }

// The standard terminal's default colour map (a grey scale, then eight hues).
inline render::ColourMap default_map() { return render::default_colour_map(); }

// An empty display list with the default map at the start and the end.
inline render::DisplayList empty_list() {
  render::DisplayList list;
  list.initial_map = default_map();
  list.final_map = default_map();
  return list;
}

// The bytes a writer hands over, collected (bytes() flushes the writer).
struct Collected {
  pixstream::StringOutput output;
  pixstream::BufferedWriter writer{output};
  const std::string& bytes() {
    writer.flush();
    return output.text;
  }
};

inline render::Op op(render::OpBody body, double time = 0) { return render::Op{time, std::move(body)}; }

}  // namespace raster_testing
