// Display lists of code, as the renderer makes them (kept apart from the other
// helpers, which need only the back ends).
#include "render/raster/raster.h"
#include "render/render.h"
#include "tests/svg/svg_test_support.h"

namespace svg_testing {

render::DisplayList list_of(std::string_view code, int32_t width, int32_t height, pixterm::ProfileId profile) {
  static render::raster::GlyphCache glyphs;
  static render::raster::BufferRasteriser buffers(glyphs);
  render::RenderOptions options;
  buffers.set_display_width(width);
  options.buffers = &buffers;
  options.width = width;
  options.height = height;
  options.profile = profile;
  return render::render_code(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(code.data()), code.size()), options);
}

}  // namespace svg_testing
