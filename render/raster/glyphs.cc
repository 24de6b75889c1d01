#include "render/raster/glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/stroke_face.h"

namespace render::raster {
namespace {

// Bitmaps kept at most; past it the cache starts afresh.
constexpr size_t kArenaLimit = size_t{6} << 20;
// A bitmap larger than this is made for the visible part only.
constexpr int64_t kLargestCached = int64_t{1} << 20;

// Paints the strokes of a placed cluster into a bitmap of the fit. Each
// stroke steps from the anchor pixel of one end to the other's as a segment
// does (the major axis one pixel a step, the minor one rounded), stamping the
// pen at every step: `across` columns to the right of the anchor, `up` rows
// down from it.
void paint_strokes(const StrokeCluster& cluster, const GlyphFit& fit, uint8_t* out) {
  const double pixel_u = fit.cell_u > 0 ? static_cast<double>(fit.cell_width) / fit.cell_u : 0;
  const double pixel_v = fit.cell_v > 0 ? static_cast<double>(fit.cell_height) / fit.cell_v : 0;
  const StrokePen pen = stroke_pen(fit.cell_width, fit.cell_height, pixel_u, pixel_v);
  auto stamp = [&](int64_t c, int64_t r) {
    const int64_t c0 = std::max<int64_t>(c, 0), c1 = std::min<int64_t>(c + pen.across, fit.columns);
    const int64_t r0 = std::max<int64_t>(r - pen.up + 1, 0), r1 = std::min<int64_t>(r + 1, fit.rows);
    for (int64_t j = r0; j < r1 && c0 < c1; ++j) {
      std::memset(out + j * fit.columns + c0, 1, static_cast<size_t>(c1 - c0));
    }
  };
  for_each_stroke(cluster, [&](double x0, double y0, double x1, double y1) {
    const StrokeAnchor a = stroke_anchor(x0, y0, fit.cell_u, fit.cell_v, fit.phase_u, fit.phase_v);
    const StrokeAnchor z = stroke_anchor(x1, y1, fit.cell_u, fit.cell_v, fit.phase_u, fit.phase_v);
    const int64_t ac = a.column - fit.first_i, ar = a.row - fit.first_j;
    const int64_t zc = z.column - fit.first_i, zr = z.row - fit.first_j;
    const int64_t dc = zc - ac, dr = zr - ar;
    const int64_t n = std::max(dc < 0 ? -dc : dc, dr < 0 ? -dr : dr);
    for (int64_t t = 0; t <= n; ++t) {
      // floor((2 t |d| + n) / 2n): the minor coordinate rounded half up.
      auto along = [&](int64_t d) {
        const int64_t a = d < 0 ? -d : d;
        const int64_t k = n == 0 ? 0 : (2 * t * a + n) / (2 * n);
        return d < 0 ? -k : k;
      };
      stamp(ac + along(dc), ar + along(dr));
    }
  });
}

}  // namespace

GlyphCache::GlyphCache(const FontOptions& fonts) : fonts_(fonts) {}

// The fonts are found and opened when the first glyph is drawn: a picture
// without text never pays for reading the font configuration.
const FontFaces& GlyphCache::faces() const {
  if (!faces_) faces_ = std::make_unique<FontFaces>(fonts_);
  return *faces_;
}

GlyphCache::~GlyphCache() = default;

size_t GlyphCache::KeyHash::operator()(const Key& k) const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  for (size_t i = 0; i < k.count && i < k.text.size(); ++i) mix(k.text[i]);
  mix(k.count | (uint64_t{k.font} << 8) | (uint64_t{k.phase_u} << 16) | (uint64_t{k.phase_v} << 24) |
      (uint64_t{k.ink_from_cursor} << 32));
  mix(static_cast<uint32_t>(k.cell_u) | (static_cast<uint64_t>(static_cast<uint32_t>(k.cell_v)) << 32));
  mix(static_cast<uint32_t>(k.columns) | (static_cast<uint64_t>(static_cast<uint32_t>(k.rows)) << 32));
  mix(static_cast<uint32_t>(k.cell_width) | (static_cast<uint64_t>(static_cast<uint32_t>(k.cell_height)) << 32));
  return static_cast<size_t>(h);
}

bool GlyphCache::render(std::span<const char32_t> cluster, FontClass font, const GlyphFit& fit, uint8_t* out) const {
  if (font == FontClass::Stroke) {
    StrokeCluster strokes;
    const StrokePlacement placement = fit.ink_from_cursor ? StrokePlacement::FromCursor : StrokePlacement::Centred;
    if (place_strokes(cluster, placement, strokes)) {
      std::memset(out, 0, static_cast<size_t>(fit.columns) * static_cast<size_t>(fit.rows));
      paint_strokes(strokes, fit, out);
      return true;
    }
    // What the face lacks comes from the monospaced font.
    font = FontClass::Latin;
  }
  return render_outline(cluster, font, fit, out);
}

bool GlyphCache::render_outline(std::span<const char32_t> cluster, FontClass font, const GlyphFit& fit,
                                uint8_t* out) const {
  const size_t n = static_cast<size_t>(fit.columns) * static_cast<size_t>(fit.rows);
  std::memset(out, 0, n);
  if (cluster.empty()) return false;
  const FontFaces& faces = this->faces();
  if (faces.library() == nullptr) return false;
  const int first = font == FontClass::Latin ? 0 : 1;
  const std::array<FT_Face, 2> order{faces.face(first), faces.face(1 - first)};
  // The face that has a code point: the preferred one, else the other.
  auto find = [&](char32_t cp, FT_Face prefer, FT_UInt& index) -> FT_Face {
    const std::array<FT_Face, 3> tries{prefer, order[0], order[1]};
    for (FT_Face f : tries) {
      if (f == nullptr) continue;
      index = FT_Get_Char_Index(f, cp);
      if (index != 0) return f;
    }
    return nullptr;
  };
  FT_UInt base_index = 0;
  FT_Face base_face = find(cluster[0], order[0], base_index);
  if (base_face == nullptr) return false;
  if (!load_outline(base_face, base_index)) return true;  // a glyph without an outline: empty
  const double advance = base_face->glyph->metrics.horiAdvance > 0 ? static_cast<double>(base_face->glyph->metrics.horiAdvance)
                                                                    : static_cast<double>(base_face->units_per_EM);
  const double ascender = base_face->ascender > 0 ? static_cast<double>(base_face->ascender)
                                                  : 0.8 * static_cast<double>(base_face->units_per_EM);
  const double sx = fit.cell_u / advance;
  const double sy = 0.8 * fit.cell_v / ascender;
  // Bitmap pixel i covers u from phase + i - 0.5 to phase + i + 0.5 pixels.
  const double ox = 0.5 - fit.phase_u - fit.first_i;
  const double oy = 0.2 * fit.cell_v + 0.5 - fit.phase_v - fit.first_j;

  std::vector<uint8_t> gray(n);
  auto draw = [&](FT_Outline& outline, double shift_x) {
    const FT_Matrix m{static_cast<FT_Fixed>(std::lround(sx * 64 * 65536)), 0, 0,
                      static_cast<FT_Fixed>(std::lround(sy * 64 * 65536))};
    FT_Outline_Transform(&outline, &m);
    FT_Outline_Translate(&outline, static_cast<FT_Pos>(std::lround((ox + shift_x) * 64)),
                         static_cast<FT_Pos>(std::lround(oy * 64)));
    std::fill(gray.begin(), gray.end(), 0);
    FT_Bitmap bitmap;
    FT_Bitmap_Init(&bitmap);
    bitmap.rows = static_cast<unsigned>(fit.rows);
    bitmap.width = static_cast<unsigned>(fit.columns);
    bitmap.pitch = fit.columns;
    bitmap.buffer = gray.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(faces.library(), &outline, &bitmap) != 0) return;
    // The buffer's first row is the top one; a pixel at least half covered
    // is a glyph pixel.
    for (int32_t r = 0; r < fit.rows; ++r) {
      const uint8_t* src = &gray[static_cast<size_t>(r) * static_cast<size_t>(fit.columns)];
      uint8_t* dst = out + static_cast<size_t>(fit.rows - 1 - r) * static_cast<size_t>(fit.columns);
      for (int32_t c = 0; c < fit.columns; ++c) {
        if (src[c] >= 128) dst[c] = 1;
      }
    }
  };
  // Proportional text: the ink from a 16th of the cell, or ending at its
  // far side when wider; the marks then centre over the ink.
  double shift = 0;
  double mark_centre = fit.cell_u / 2;
  if (fit.ink_from_cursor) {
    FT_BBox box;
    FT_Outline_Get_CBox(&base_face->glyph->outline, &box);
    if (box.xMax > box.xMin) {
      const double x0 = static_cast<double>(box.xMin) * sx, x1 = static_cast<double>(box.xMax) * sx;
      const double left = std::max(0.0, std::min(fit.cell_u / 16, fit.cell_u - (x1 - x0)));
      shift = left - x0;
      mark_centre = left + (x1 - x0) / 2;
    }
  }
  draw(base_face->glyph->outline, shift);
  // Combining marks: each centred over the cell (or the moved base's ink) by
  // its ink, at the height its font gives it.
  for (size_t k = 1; k < cluster.size(); ++k) {
    FT_UInt index = 0;
    FT_Face face = find(cluster[k], base_face, index);
    if (face == nullptr || !load_outline(face, index)) continue;
    FT_BBox box;
    FT_Outline_Get_CBox(&face->glyph->outline, &box);
    if (box.xMax <= box.xMin) continue;
    const double centre = 0.5 * static_cast<double>(box.xMin + box.xMax) * sx;
    draw(face->glyph->outline, mark_centre - centre);
  }
  return true;
}

namespace {

// One byte a pixel into one bit a pixel.
void pack(const std::vector<uint8_t>& bytes, size_t n, uint8_t* out) {
  std::memset(out, 0, (n + 7) / 8);
  for (size_t k = 0; k < n; ++k) out[k >> 3] = static_cast<uint8_t>(out[k >> 3] | (bytes[k] != 0 ? 1u << (k & 7) : 0u));
}

}  // namespace

GlyphBitmap GlyphCache::glyph(std::span<const char32_t> cluster, FontClass font, const GlyphFit& fit) {
  const int64_t size = static_cast<int64_t>(fit.columns) * fit.rows;
  if (fit.columns <= 0 || fit.rows <= 0) return GlyphBitmap{0, 0, nullptr, true};
  const size_t n = static_cast<size_t>(size);
  const bool keep = fit.first_i == 0 && fit.first_j == 0 && size <= kLargestCached && cluster.size() <= 6;
  if (!keep) {
    // A huge glyph drawn again (REPEAT of a screen-sized character) is the
    // bitmap made last time.
    const bool same = uncached_valid_ && uncached_font_ == font && std::ranges::equal(uncached_text_, cluster) &&
                      uncached_fit_.cell_u == fit.cell_u && uncached_fit_.cell_v == fit.cell_v &&
                      uncached_fit_.phase_u == fit.phase_u && uncached_fit_.phase_v == fit.phase_v &&
                      uncached_fit_.first_i == fit.first_i && uncached_fit_.first_j == fit.first_j &&
                      uncached_fit_.columns == fit.columns && uncached_fit_.rows == fit.rows;
    if (!same) {
      scratch_.resize(n);
      uncached_found_ = render(cluster, font, fit, scratch_.data());
      uncached_.resize((n + 7) / 8);
      pack(scratch_, n, uncached_.data());
      uncached_text_.assign(cluster.begin(), cluster.end());
      uncached_font_ = font;
      uncached_fit_ = fit;
      uncached_valid_ = true;
    }
    return GlyphBitmap{fit.columns, fit.rows, uncached_.data(), uncached_found_};
  }
  Key key;
  key.count = static_cast<uint8_t>(cluster.size());
  std::copy(cluster.begin(), cluster.end(), key.text.begin());
  key.font = static_cast<uint8_t>(font);
  key.cell_u = static_cast<int32_t>(std::lround(fit.cell_u * 64));
  key.cell_v = static_cast<int32_t>(std::lround(fit.cell_v * 64));
  key.phase_u = static_cast<uint8_t>(std::clamp(std::lround(fit.phase_u * 16), 0L, 16L));
  key.phase_v = static_cast<uint8_t>(std::clamp(std::lround(fit.phase_v * 16), 0L, 16L));
  key.columns = fit.columns;
  key.rows = fit.rows;
  key.cell_width = fit.cell_width;
  key.cell_height = fit.cell_height;
  key.ink_from_cursor = fit.ink_from_cursor;
  auto it = entries_.find(key);
  if (it == entries_.end()) {
    const size_t packed = (n + 7) / 8;
    if (arena_.size() + packed > kArenaLimit) {
      entries_.clear();
      arena_.clear();
    }
    Entry e;
    e.offset = arena_.size();
    e.columns = fit.columns;
    e.rows = fit.rows;
    // Rendered at the phase the key keeps, so that every use agrees.
    GlyphFit kept = fit;
    kept.phase_u = key.phase_u / 16.0;
    kept.phase_v = key.phase_v / 16.0;
    scratch_.resize(n);
    e.found = render(cluster, font, kept, scratch_.data());
    arena_.resize(arena_.size() + packed);
    pack(scratch_, n, arena_.data() + e.offset);
    it = entries_.emplace(key, e).first;
  }
  const Entry& e = it->second;
  return GlyphBitmap{e.columns, e.rows, arena_.data() + e.offset, e.found};
}

}  // namespace render::raster
