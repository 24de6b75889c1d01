// Helpers of the renderer core's tests: code from hex text, rendering, and
// the picture drawn onto a 256 x 192 grid of indices.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/display_list.h"
#include "render/raster/raster.h"
#include "render/render.h"

namespace render_test {

// "0E 3C 52" -> the bytes.
std::vector<uint8_t> hex(std::string_view text);

// The checks of the standard terminal are drawn as its letter has it: y 0-0.75
// shown, so that a pixel is 32 x 32 units at 256 x 192.
inline const render::RenderOptions kLetter{.profile = pixterm::ProfileId::Strict};

// Rendered with the raster's painter for DRCS and mask bodies (`options`
// without one of its own).
render::DisplayList render_hex(std::string_view text, render::RenderOptions options = kLetter);

// The raster's glyphs, opened once for the binary.
render::raster::GlyphCache& glyphs();

// The picture at 256 x 192, rows counted from the top as the checks count
// them.
class Picture {
 public:
  explicit Picture(const render::DisplayList& list, int32_t width = 256, int32_t height = 192);
  render::Index index(int32_t column, int32_t row) const { return frame_.at(column, row); }
  render::Rgb8 colour(int32_t column, int32_t row) const { return render::to_rgb8(map_[index(column, row)]); }
  bool white(int32_t column, int32_t row) const { return colour(column, row) == render::Rgb8{255, 255, 255}; }
  // Pixels whose final colour is not black.
  int lit() const;
  // Every lit pixel lies in columns c0-c1 and rows r0-r1 (inclusive).
  bool lit_within(int32_t c0, int32_t c1, int32_t r0, int32_t r1) const;
  // Every pixel of the block has this colour.
  bool block_is(int32_t c0, int32_t c1, int32_t r0, int32_t r1, render::Rgb8 colour) const;
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  int32_t width_;
  int32_t height_;
  render::raster::FrameBuffer frame_;
  render::ColourMap map_;
};

constexpr render::Rgb8 kWhite{255, 255, 255};
constexpr render::Rgb8 kBlack{0, 0, 0};
constexpr render::Rgb8 kBlue{0, 0, 255};
constexpr render::Rgb8 kRed{255, 0, 0};
constexpr render::Rgb8 kYellow{255, 255, 0};

// The ops of one kind, in order.
template <typename T>
std::vector<T> ops_of(const render::DisplayList& list) {
  std::vector<T> out;
  for (const render::Op& op : list.ops) {
    if (const T* t = std::get_if<T>(&op.body)) out.push_back(*t);
  }
  return out;
}

}  // namespace render_test
