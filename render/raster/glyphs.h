// Glyphs for the raster from two scalable fonts found through fontconfig (a
// monospaced Latin font and a Japanese one), rasterised without
// anti-aliasing: a pixel is a glyph pixel when the glyph covers at least half
// of it; and from the stroke face, its strokes stepped with a pen. A bitmap is made once for each cluster, cell size and sub-pixel
// phase and then reused, so drawing a character again allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/display_list.h"
#include "render/raster/font_faces.h"
#include "render/render.h"

namespace render::raster {

// Where a glyph's pixels lie in its (unmirrored, unrotated) frame, in that
// frame's pixels: pixel i has its centre at u = (phase_u + i) * pixel_u.
struct GlyphFit {
  double cell_u = 0;   // the cell's width in pixels along u
  double cell_v = 0;   // its height in pixels along v
  double phase_u = 0;  // 0 <= phase < 1
  double phase_v = 0;
  // The bitmap holds pixels first_i .. first_i + columns - 1 along u and
  // first_j .. first_j + rows - 1 along v (a huge cell is rasterised only
  // where it meets the raster, and such a bitmap is not kept).
  int32_t first_i = 0;
  int32_t first_j = 0;
  int32_t columns = 0;
  int32_t rows = 0;
  // The cell's size in units (|char_width|, |char_height|): the stroke face's
  // weight.
  int32_t cell_width = 0;
  int32_t cell_height = 0;
  // Proportional text: the glyph's ink begins a 16th of the cell from u = 0
  // (see CellContent::Glyph).
  bool ink_from_cursor = false;
};

// A glyph bitmap, one bit a pixel: pixel (i, j), j from the bottom (v
// upward), is bit k % 8 of bits[k / 8], k = j * columns + i; 1 for a glyph
// pixel.
struct GlyphBitmap {
  int32_t columns = 0;
  int32_t rows = 0;
  const uint8_t* bits = nullptr;
  bool found = false;  // false: neither font has the glyph
  bool on(int64_t i, int64_t j) const {
    if (i < 0 || j < 0 || i >= columns || j >= rows) return false;
    const int64_t k = j * columns + i;
    return ((bits[k >> 3] >> (k & 7)) & 1) != 0;
  }
};

class GlyphCache final {
 public:
  explicit GlyphCache(const FontOptions& fonts = {});
  ~GlyphCache();
  GlyphCache(const GlyphCache&) = delete;
  GlyphCache& operator=(const GlyphCache&) = delete;

  // The bitmap of a cluster (a base and its combining marks) for a fit. It
  // stays valid until the next call.
  GlyphBitmap glyph(std::span<const char32_t> cluster, FontClass font, const GlyphFit& fit);

 private:
  struct Key {
    std::array<char32_t, 6> text{};
    uint8_t count = 0;
    uint8_t font = 0;
    int32_t cell_u = 0, cell_v = 0;  // 1/64 pixel
    uint8_t phase_u = 0, phase_v = 0;  // 1/16 pixel
    bool ink_from_cursor = false;
    int32_t columns = 0, rows = 0;
    int32_t cell_width = 0, cell_height = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Entry {
    size_t offset = 0;
    int32_t columns = 0, rows = 0;
    bool found = false;
  };
  // Renders into `out` (columns x rows, j from the bottom); false when no
  // font has the base glyph.
  bool render(std::span<const char32_t> cluster, FontClass font, const GlyphFit& fit, uint8_t* out) const;
  bool render_outline(std::span<const char32_t> cluster, FontClass font, const GlyphFit& fit, uint8_t* out) const;

  const FontFaces& faces() const;

  FontOptions fonts_;
  mutable std::unique_ptr<FontFaces> faces_;
  // Bitmaps by key, their bits in one arena; cleared when it grows too big.
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::vector<uint8_t> arena_;     // packed bitmaps
  std::vector<uint8_t> uncached_;  // a packed bitmap not kept
  std::vector<uint8_t> scratch_;   // one byte a pixel, as rendered
  // What the uncached bitmap shows.
  bool uncached_valid_ = false;
  bool uncached_found_ = false;
  FontClass uncached_font_ = FontClass::Latin;
  GlyphFit uncached_fit_;
  std::vector<char32_t> uncached_text_;
};

}  // namespace render::raster
