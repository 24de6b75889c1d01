/*
 * Keeps one index raster that is painted forward through the display list, cuts a rectangle of
 * pixels out of it as a PNG and writes that PNG as base64. region_after has to succeed before
 * write_png_data_uri has an image to write, and a later success replaces the image.
 */
#include "render/svg/snapshot.h"

#include <algorithm>

#include "render/raster/grid.h"
#include "render/raster/png.h"

namespace render::svg {

Snapshots::Snapshots(const DisplayList& list, int32_t width, int32_t height, const raster::FontOptions& fonts)
    : list_(list), glyphs_(fonts), frame_(width, height, 0), rasteriser_(frame_, glyphs_, list) {}

bool Snapshots::region_after(std::size_t op_index, const Box& bounds, Region& region) {
  // painted_ carries over between calls, so op_index must not go backwards: after a call for op 9,
  // a call for op 5 still shows ops 6 to 9.
  for (; painted_ <= op_index && painted_ < list_.ops.size(); ++painted_) rasteriser_.paint(list_.ops[painted_]);
  // The pixels whose centres lie in the half-open bounds.
  const raster::Axis ax{frame_.width(), 8192, 1};
  const raster::Axis ay{frame_.height(), list_.display_height, 1};
  const int64_t c0 = std::max<int64_t>(0, ax.first_centre_from(bounds.x0, true));
  const int64_t c1 = std::min<int64_t>(frame_.width() - 1, ax.last_centre_to(bounds.x1, false));
  const int64_t b0 = std::max<int64_t>(0, ay.first_centre_from(bounds.y0, true));
  const int64_t b1 = std::min<int64_t>(frame_.height() - 1, ay.last_centre_to(bounds.y1, false));
  if (c0 > c1 || b0 > b1) return false;
  const int32_t w = static_cast<int32_t>(c1 - c0 + 1);
  const int32_t h = static_cast<int32_t>(b1 - b0 + 1);
  raster::FrameBuffer part(w, h, 0);
  for (int32_t r = 0; r < h; ++r) {
    // Row r of the part is the raster's row from the top for bottom row b1 - r.
    const Index* src = frame_.top_row(static_cast<int32_t>(frame_.height() - 1 - (b1 - r))) + c0;
    // With height 100, b0 = 10 and b1 = 14, r = 0 copies top row 85 to the part's bottom row 4,
    // its uppermost.
    std::copy(src, src + w, part.bottom_row(h - 1 - r));
  }
  pixstream::StringOutput bytes;
  pixstream::BufferedWriter sink(bytes);
  if (!raster::write_png(part, raster::palette_of(list_.final_map), sink)) return false;
  png_ = std::move(bytes.text);
  const double top = list_.display_height;
  const double px = 8192.0 / frame_.width(), py = top / frame_.height();
  region.x = static_cast<double>(c0) * px;
  region.width = static_cast<double>(w) * px;
  // The region is snapped to whole pixels; its y is the upper edge of row b1, hence the + 1.
  region.y = top - static_cast<double>(b1 + 1) * py;
  region.height = static_cast<double>(h) * py;
  return true;
}

void Snapshots::write_png_data_uri(pixstream::BufferedWriter& out) const {
  out.write("data:image/png;base64,");
  write_base64(out, png_);
}

void write_base64(pixstream::BufferedWriter& out, const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  // Without the unsigned step a byte from 0x80 up could sign-extend and spoil its neighbours'
  // bits.
  auto byte = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out.put(kDigits[(v >> 18) & 63]);
    out.put(kDigits[(v >> 12) & 63]);
    out.put(kDigits[(v >> 6) & 63]);
    out.put(kDigits[v & 63]);
  }
  if (i < n) {
    // One byte left gives two digits and "==", two give three and "=": 0x4D alone becomes "TQ==".
    const uint32_t v = (byte(i) << 16) | (i + 1 < n ? byte(i + 1) << 8 : 0);
    out.put(kDigits[(v >> 18) & 63]);
    out.put(kDigits[(v >> 12) & 63]);
    out.put(i + 1 < n ? kDigits[(v >> 6) & 63] : '=');
    out.put('=');
  }
}

}  // namespace render::svg
