// The two scalable faces glyphs are drawn from (the Latin font and the
// Japanese font), found by fontconfig name or file path and opened with
// FreeType. Shared by the raster's glyph bitmaps and the SVG's glyph paths,
// so that both draw the same outlines.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <string>

namespace render::raster {

struct FontOptions {
  // A fontconfig pattern ("DejaVu Sans Mono", "monospace:bold") or a font
  // file path (a name with a '/').
  std::string latin = "DejaVu Sans Mono";
  std::string japanese = "IPAGothic";
};

// Owns the FreeType library and the faces; a face that cannot be found or is
// not scalable is null. Reading the font configuration happens here, once.
class FontFaces {
 public:
  explicit FontFaces(const FontOptions& fonts);
  ~FontFaces();
  FontFaces(const FontFaces&) = delete;
  FontFaces& operator=(const FontFaces&) = delete;

  FT_Library library() const { return library_; }
  // 0 the Latin face, 1 the Japanese face.
  FT_Face face(int k) const { return k == 0 || k == 1 ? face_[static_cast<size_t>(k)] : nullptr; }

 private:
  FT_Library library_ = nullptr;
  std::array<FT_Face, 2> face_{};
};

// Loads glyph `index` of `face` as an unscaled, unhinted outline; false when
// the glyph has none.
bool load_outline(FT_Face face, FT_UInt index);

}  // namespace render::raster
