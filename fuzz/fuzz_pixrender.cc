// Fuzz target for the renderer: any code into a display list, whose ops must
// only name vertices, text and grids it holds, then drawn onto a small grid
// and written by a back end at a small size: a still or animated SVG, or an
// animated PNG, which must come out whole. The first input byte picks the
// picture width the work is counted at and DRCS and mask bodies draw their
// arcs for (bits 0-1), the terminal (bits 2-3: auto or one profile) and the
// writer (bits 4-5); the rest is the file, read through the input stage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <variant>

#include "render/input.h"
#include "render/raster/png.h"
#include "render/raster/raster.h"
#include "render/render.h"
#include "render/svg/svg_writer.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void check_list(const render::DisplayList& list) {
  for (const render::Op& op : list.ops) {
    if (const auto* p = std::get_if<render::Polyline>(&op.body)) {
      // An arc has no vertices of its own: its circle is drawn.
      check(p->first + static_cast<uint64_t>(p->count) <= list.points.size());
      check(p->arc == render::kNoArc ? p->count > 0 : p->arc < list.arcs.size());
    } else if (const auto* a = std::get_if<render::Area>(&op.body)) {
      check(a->first + static_cast<uint64_t>(a->count) <= list.points.size());
      check(a->arc == render::kNoArc ? a->count > 0 : a->arc < list.arcs.size());
      check(a->fill.grid == render::kNoGrid || a->fill.grid < list.grids.size());
    } else if (const auto* c = std::get_if<render::Cell>(&op.body)) {
      check(c->text_first + static_cast<uint64_t>(c->text_count) <= list.text.size());
      check(c->content != render::CellContent::Glyph || c->text_count > 0);
      check(c->content != render::CellContent::Drcs || c->grid < list.grids.size());
      check(c->pattern < 16 && c->ground < 16);
    }
    check(op.time >= 0 && op.time <= list.end_time);
  }
  for (const render::Grid& g : list.grids) {
    check(g.width > 0 && g.height > 0 && g.bits.size() == static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int32_t kWidths[] = {1024, 256, 1, 16384};
  static render::raster::GlyphCache glyphs;
  static render::raster::BufferRasteriser buffers(glyphs);
  render::RenderOptions options;
  options.width = kWidths[data[0] & 3];
  buffers.set_display_width(options.width);
  options.buffers = &buffers;
  std::optional<pixterm::ProfileId> terminal;
  if (const size_t pick = (data[0] >> 2) & 3; pick != 0) terminal = pixterm::kProfiles[pick - 1].id;
  const render::DisplayList list =
      render::render_file(std::span<const uint8_t>(data + 1, size - 1), terminal, options);
  check_list(list);
  render::raster::draw_picture(list, glyphs, 64, 48);

  // The writers, at 32 x 24, within a budget of that size; fonts opened once.
  static const render::svg::GlyphOutlines outlines(render::svg::FontNames{});
  render::WorkBudget budget(32, 24);
  switch ((data[0] >> 4) & 3) {
    case 1:
    case 2: {
      render::svg::SvgOptions so;
      so.width = 32;
      so.height = 24;
      so.animate = ((data[0] >> 4) & 3) == 2;
      so.outlines = &outlines;
      so.budget = &budget;
      pixstream::StringOutput svg;
      pixstream::BufferedWriter out(svg);
      check(render::svg::write_svg(list, so, out));
      check(svg.text.ends_with("</svg>\n"));
      break;
    }
    case 3: {
      render::raster::AnimationOptions ao;
      ao.budget = &budget;
      pixstream::StringOutput png;
      pixstream::BufferedWriter out(png);
      check(render::raster::write_animated_png(list, glyphs, 32, 24, out, ao));
      check(png.text.size() >= 12 && png.text.compare(png.text.size() - 8, 4, "IEND") == 0);
      break;
    }
    default:
      break;
  }
  return 0;
}
