/*
 * Turns RGB pixels into indices into at most 16 colours, which libimagequant picks for the picture
 * or which come from a given 16-entry palette. Both ways map pixels with nearest and end in
 * drop_unused, so index 0 is the colour with the most pixels. The free way fills values and leaves
 * entries empty, the fixed way does the reverse, and drop_unused keeps whichever list is filled in
 * step with colours.
 */
#include "trace/palette.h"

#include <algorithm>
#include <libimagequant.h>
#include <memory>
#ifdef _OPENMP
#include <omp.h>
#endif

namespace pixtrace {
namespace {

// The strict comparison gives a tie to the lower index; an empty list yields 0.
uint8_t nearest(const std::vector<Rgb>& colours, Rgb p) {
  int32_t best = INT32_MAX;
  uint8_t found = 0;
  for (size_t i = 0; i < colours.size(); ++i) {
    const int32_t d = colour_distance(colours[i], p);
    if (d < best) {
      best = d;
      found = static_cast<uint8_t>(i);
    }
  }
  return found;
}

struct LiqAttr {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// Drops the colours no pixel uses and renumbers the others in order of use.
void drop_unused(IndexedPicture& out) {
  std::vector<size_t> count(out.colours.size(), 0);
  // With counts {5, 0, 9} the order becomes {2, 0}: old index 2 turns into 0 and old 0 into 1.
  // Colour 1 keeps the filler 0 in renumber, which no pixel looks up.
  for (uint8_t i : out.index) ++count[i];
  std::vector<uint8_t> order;
  for (size_t i = 0; i < count.size(); ++i)
    if (count[i] > 0) order.push_back(static_cast<uint8_t>(i));
  std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) { return count[a] > count[b]; });
  std::vector<uint8_t> renumber(out.colours.size(), 0);
  IndexedPicture kept;
  for (size_t k = 0; k < order.size(); ++k) {
    renumber[order[k]] = static_cast<uint8_t>(k);
    kept.colours.push_back(out.colours[order[k]]);
    if (!out.values.empty()) kept.values.push_back(out.values[order[k]]);
    if (!out.entries.empty()) kept.entries.push_back(out.entries[order[k]]);
  }
  for (uint8_t& i : out.index) i = renumber[i];
  out.colours = std::move(kept.colours);
  out.values = std::move(kept.values);
  out.entries = std::move(kept.entries);
}

}  // namespace

// On failure out has its size set but holds no colours and no indices.
bool quantize_free(const Picture& picture, int colours, IndexedPicture& out, std::string& error) {
  out = IndexedPicture{};
  out.width = picture.width;
  out.height = picture.height;
  std::vector<uint8_t> rgba(picture.pixels.size() * 4);
  for (size_t i = 0; i < picture.pixels.size(); ++i) {
    rgba[4 * i] = picture.pixels[i].r;
    rgba[4 * i + 1] = picture.pixels[i].g;
    rgba[4 * i + 2] = picture.pixels[i].b;
    rgba[4 * i + 3] = 255;
  }
  // The quantiser's threads would cost more than they save on a picture of
  // this size, and they wait by spinning: it runs on this thread alone.
#ifdef _OPENMP
  omp_set_num_threads(1);
#endif
  std::unique_ptr<liq_attr, LiqAttr> attr(liq_attr_create());
  if (!attr) {
    error = "out of memory";
    return false;
  }
  liq_set_max_colors(attr.get(), std::clamp(colours, 2, 16));
  // The map keeps 3 bits a primary: the quantiser need not tell apart
  // colours that differ only in the 5 bits below.
  liq_set_min_posterization(attr.get(), 5);
  liq_set_speed(attr.get(), 4);
  // The image refers to rgba instead of copying it, so that buffer is declared earlier and
  // outlives it.
  std::unique_ptr<liq_image, LiqAttr> image(
      liq_image_create_rgba(attr.get(), rgba.data(), picture.width, picture.height, 0));
  liq_result* raw = nullptr;
  if (!image || liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) {
    error = "the colours could not be reduced";
    return false;
  }
  std::unique_ptr<liq_result, LiqAttr> result(raw);
  const liq_palette* pal = liq_get_palette(result.get());
  // Rounds to the nearest of the levels 0 to 7: 18 gives 253 / 255 = 0, 19 gives 260 / 255 = 1.
  auto to3 = [](uint8_t v) { return static_cast<uint8_t>((v * 7 + 127) / 255); };
  for (unsigned i = 0; i < pal->count; ++i) {
    const IndexedPicture::Value v{to3(pal->entries[i].g), to3(pal->entries[i].r), to3(pal->entries[i].b)};
    const Rgb c{level_of(v.r), level_of(v.g), level_of(v.b)};
    // Different palette entries can round to the same 3-bit colour. Keeping one of them may leave
    // fewer colours than were asked for.
    if (std::find(out.colours.begin(), out.colours.end(), c) != out.colours.end()) continue;
    out.colours.push_back(c);
    out.values.push_back(v);
  }
  // Every pixel the nearest colour the map can hold; no dithering, which
  // would break regions into dust.
  out.index.resize(picture.pixels.size());
  for (size_t i = 0; i < picture.pixels.size(); ++i) out.index[i] = nearest(out.colours, picture.pixels[i]);
  drop_unused(out);
  return true;
}

IndexedPicture quantize_fixed(const Picture& picture, const std::array<Rgb, 16>& palette, int colours, bool dither) {
  // The 4 x 4 Bayer matrix, thresholds 0-15.
  constexpr uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  IndexedPicture out;
  out.width = picture.width;
  out.height = picture.height;
  const std::vector<Rgb> all(palette.begin(), palette.end());
  auto map = [&](const std::vector<Rgb>& set) {
    out.index.resize(picture.pixels.size());
    for (int32_t r = 0; r < picture.height; ++r)
      for (int32_t c = 0; c < picture.width; ++c) {
        Rgb p = picture.at(c, r);
        if (dither) {
          // Offsets of up to a third of the palette's step (85) either way.
          const int32_t d = (kBayer[r & 3][c & 3] * 2 - 15) * 85 / 45;
          // d runs from -28 at threshold 0 to 28 at threshold 15. The clamp stops 250 + 28 from
          // wrapping round to 22.
          auto shift = [d](uint8_t v) { return static_cast<uint8_t>(std::clamp<int32_t>(v + d, 0, 255)); };
          p = Rgb{shift(p.r), shift(p.g), shift(p.b)};
        }
        out.index[static_cast<size_t>(r) * static_cast<size_t>(picture.width) + static_cast<size_t>(c)] = nearest(set, p);
      }
  };
  // First pass, against the whole palette in its own order, so the indices counted next are
  // palette entry numbers.
  map(all);
  std::vector<size_t> count(16, 0);
  for (uint8_t i : out.index) ++count[i];
  std::vector<uint8_t> order(16);
  for (int i = 0; i < 16; ++i) order[i] = static_cast<uint8_t>(i);
  std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) { return count[a] > count[b]; });
  order.resize(static_cast<size_t>(std::clamp(colours, 2, 16)));
  std::vector<Rgb> kept;
  for (uint8_t e : order) kept.push_back(palette[e]);
  // Second pass, again from the source pixels and not from the first result. Indices now mean
  // positions in kept, and order, cut to the same length, leads back to the palette entries.
  map(kept);
  out.colours = kept;
  out.entries = order;
  // The second pass shifts the counts, and a kept entry may have no pixels at all when the picture
  // uses few colours, so the order is settled again here.
  drop_unused(out);
  return out;
}

}  // namespace pixtrace
