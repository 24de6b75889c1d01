// The pictures of small codes at 256 x 192, one table row each: the bytes,
// and the pixels each colour must cover (every pixel not named is black),
// worked out by hand from the standard terminal's rules as its letter has
// them (a pixel is 32 x 32 units; a point (a, b) in 256ths is pixel
// (a, 191 - b)). The raster's tests draw them, the streaming tests paint them
// op by op, and the SVG tests show their drawings in real viewers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "render/raster/raster.h"
#include "tests/raster/raster_test_helpers.h"

namespace raster_testing {

constexpr uint32_t kWhite = 0xFFFFFF, kBlue = 0x0000FF, kYellow = 0xFFFF00, kRed = 0xFF0000;

// The picture as final colours.
struct Picture {
  render::raster::FrameBuffer frame;
  std::array<render::Rgb8, 16> palette;
  uint32_t at(int c, int r) const {
    const render::Rgb8 v = palette[frame.at(c, r)];
    return (uint32_t{v.r} << 16) | (uint32_t{v.g} << 8) | v.b;
  }
  PixelSet of(uint32_t colour) const {
    PixelSet s;
    for (int r = 0; r < 192; ++r) {
      for (int c = 0; c < 256; ++c) {
        if (at(c, r) == colour) s.insert({c, r});
      }
    }
    return s;
  }
  PixelSet lit() const {
    PixelSet s;
    for (int r = 0; r < 192; ++r) {
      for (int c = 0; c < 256; ++c) {
        if (at(c, r) != 0) s.insert({c, r});
      }
    }
    return s;
  }
};

struct PictureCase {
  const char* name;
  const char* bytes;
  // The pixels of each colour; the rest black.
  std::function<std::map<uint32_t, PixelSet>()> colours;
  // And/or a check of its own.
  std::function<void(const Picture&)> check;
};

// Every row: the checks of the standard, then edge rules beyond them.
const std::vector<PictureCase>& picture_cases();

// The picture of a case's code, rendered with the standard's letter.
Picture draw_case(const PictureCase& k, render::raster::GlyphCache& glyphs);

// The picture against the case's pixels (or its own check).
void expect_picture(const Picture& p, const PictureCase& k);

}  // namespace raster_testing
