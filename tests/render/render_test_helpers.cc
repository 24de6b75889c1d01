/*
 * Turns hex text into bytes, renders them to a display list and rasterises that list into a grid
 * of map indices for the tests to query. Pixel colours are looked up in the list's final map, so a
 * map change after drawing shows. One glyph cache serves both the buffer painter and the final
 * picture.
 */
#include "render_test_helpers.h"

#include <cctype>

namespace render_test {

// Digits pair up across any separators, so "0 E3C" also gives 0x0E, 0x3C; an unpaired last digit
// is dropped.
std::vector<uint8_t> hex(std::string_view text) {
  std::vector<uint8_t> out;
  int digits = 0;
  unsigned value = 0;
  for (const char ch : text) {
    if (!std::isxdigit(static_cast<unsigned char>(ch))) continue;
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10));
    if (++digits == 2) {
      out.push_back(static_cast<uint8_t>(value));
      digits = 0;
      value = 0;
    }
  }
  return out;
}

render::raster::GlyphCache& glyphs() {
  static render::raster::GlyphCache cache;
  return cache;
}

render::DisplayList render_hex(std::string_view text, render::RenderOptions options) {
  static render::raster::BufferRasteriser buffers(glyphs());
  // The painter outlives the call, so its width is set anew each time.
  buffers.set_display_width(options.width);
  if (options.buffers == nullptr) options.buffers = &buffers;
  const std::vector<uint8_t> code = hex(text);
  return render::render_code(code, options);
}

Picture::Picture(const render::DisplayList& list, int32_t width, int32_t height)
    : width_(width), height_(height), frame_(render::raster::draw_picture(list, glyphs(), width, height)),
      map_(list.final_map) {}

int Picture::lit() const {
  int n = 0;
  for (int32_t r = 0; r < height_; ++r) {
    for (int32_t c = 0; c < width_; ++c) n += !(colour(c, r) == kBlack);
  }
  return n;
}

// An all-black picture passes too, so pair this with a check of lit().
bool Picture::lit_within(int32_t c0, int32_t c1, int32_t r0, int32_t r1) const {
  for (int32_t r = 0; r < height_; ++r) {
    for (int32_t c = 0; c < width_; ++c) {
      if (!(colour(c, r) == kBlack) && (c < c0 || c > c1 || r < r0 || r > r1)) return false;
    }
  }
  return true;
}

bool Picture::block_is(int32_t c0, int32_t c1, int32_t r0, int32_t r1, render::Rgb8 want) const {
  for (int32_t r = r0; r <= r1; ++r) {
    for (int32_t c = c0; c <= c1; ++c) {
      if (!(colour(c, r) == want)) return false;
    }
  }
  return true;
}

}  // namespace render_test
