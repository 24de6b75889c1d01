// Embedded raster images for what a drawing cannot say with shapes: the
// picture inside the bounds after a text scroll, and the field after an
// INCREMENTAL POINT that scrolled it. The ops are painted into an index
// raster of the drawing's size as the writer reaches them, with the raster
// back end's own rules, and the region is cut out as a PNG in the final
// colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "render/display_list.h"
#include "render/raster/glyphs.h"
#include "render/raster/raster.h"
#include "render/svg/xml_writer.h"

namespace render::svg {

class Snapshots {
 public:
  Snapshots(const DisplayList& list, int32_t width, int32_t height, const raster::FontOptions& fonts);
  Snapshots(const Snapshots&) = delete;
  Snapshots& operator=(const Snapshots&) = delete;

  // Where the image goes, in user units (y down).
  struct Region {
    double x = 0, y = 0, width = 0, height = 0;
  };
  // Paints the ops up to and including `op_index` and keeps, as a PNG, the
  // pixels whose centres lie in `bounds`. False when none do.
  bool region_after(std::size_t op_index, const Box& bounds, Region& region);
  // The PNG kept last, as a data: URI.
  void write_png_data_uri(pixstream::BufferedWriter& out) const;

 private:
  const DisplayList& list_;
  raster::GlyphCache glyphs_;
  raster::FrameBuffer frame_;
  raster::Rasteriser rasteriser_;
  std::size_t painted_ = 0;
  std::string png_;
};

// Base64 of the bytes, straight into the sink.
void write_base64(pixstream::BufferedWriter& out, const std::string& bytes);

}  // namespace render::svg
