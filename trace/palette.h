// Reducing a picture to the colours a terminal can show: a free map of up to
// 16 entries, 3 bits a primary, chosen for the picture; or the nearest
// entries of a terminal's fixed palette, optionally with ordered dithering.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "trace/picture.h"

namespace pixtrace {

// A picture of colour-map indices with the colours they stand for.
struct IndexedPicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> index;  // rows from the top
  // The colours in 8 bits a primary, as the terminal shows them.
  std::vector<Rgb> colours;
  // For a free map: each colour in 3 bits a primary (g, r, b as SET COLOR
  // takes them); empty for a fixed palette, which entry i stands for.
  struct Value {
    uint8_t g = 0, r = 0, b = 0;
  };
  std::vector<Value> values;
  // For a fixed palette: the palette entry of each colour.
  std::vector<uint8_t> entries;
  uint8_t at(int32_t c, int32_t r) const { return index[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)]; }
};

// 3-bit primary value to 8 bits as the terminal shows it.
constexpr uint8_t level_of(uint8_t v3) { return static_cast<uint8_t>((v3 * 255 + 3) / 7); }

// Up to `colours` (2-16) colours chosen for the picture, each in 3 bits a
// primary; every pixel takes the nearest. False with a message when the
// quantiser fails.
bool quantize_free(const Picture& picture, int colours, IndexedPicture& out, std::string& error);

// Each pixel the nearest of the fixed palette's entries (with a 4 x 4
// ordered dither when `dither`), then the picture's `colours` most used
// entries kept and the others mapped to the nearest of those.
IndexedPicture quantize_fixed(const Picture& picture, const std::array<Rgb, 16>& palette, int colours, bool dither);

// The squared distance of two colours, the red and green differences
// weighted as the eye weights them.
inline int32_t colour_distance(Rgb a, Rgb b) {
  const int32_t dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

}  // namespace pixtrace
