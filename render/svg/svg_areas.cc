// The document writer's filled areas and their fill patterns.
#include "render/svg/document_writer.h"

#include "render/arcs.h"

namespace render::svg::document {

int DocumentWriter::pattern_for(const Fill& fill, Index index, OptIndex ground) {
  PatternKey key{static_cast<int>(fill.pattern), fill.hatch.dx, fill.hatch.dy, fill.mask_size.dx,
                 fill.mask_size.dy, fill.grid, index, ground};
  if (fill.pattern == FillPattern::Vertical) key = {1, std::abs(fill.hatch.dx), 0, 0, 0, 0, index, ground};
  if (fill.pattern == FillPattern::Horizontal) key = {2, 0, std::abs(fill.hatch.dy), 0, 0, 0, index, ground};
  if (fill.pattern == FillPattern::Cross) key = {3, std::abs(fill.hatch.dx), std::abs(fill.hatch.dy), 0, 0, 0, index, ground};
  auto it = patterns_.find(key);
  if (it != patterns_.end()) return it->second;
  const int id = next_id_++;
  // The patterns of a drawing are few; a file that keeps changing them just
  // writes each again.
  if (patterns_.size() < 4096) patterns_.emplace(key, id);
  write_pattern(id, fill, index, ground);
  return id;
}

void DocumentWriter::write_pattern(int id, const Fill& fill, Index index, OptIndex ground) {
  // Tiles are registered to the origin of the unit screen, which is the
  // bottom left corner of the drawing (user y top_).
  double tw = 0, th = 0;
  const double hx = std::abs(static_cast<double>(fill.hatch.dx));
  const double hy = std::abs(static_cast<double>(fill.hatch.dy));
  const Grid* grid = fill.pattern == FillPattern::Mask && fill.grid < list_.grids.size() ? &list_.grids[fill.grid] : nullptr;
  const double mx = std::abs(static_cast<double>(fill.mask_size.dx));
  const double my = std::abs(static_cast<double>(fill.mask_size.dy));
  switch (fill.pattern) {
    case FillPattern::Vertical: tw = 2 * hx; th = top_; break;
    case FillPattern::Horizontal: tw = kScreenWidth; th = 2 * hy; break;
    case FillPattern::Cross: tw = 2 * hx; th = 2 * hy; break;
    default: tw = mx; th = my; break;
  }
  xml_.open("defs");
  xml_.open("pattern");
  xml_.begin_attribute("id");
  out_.put('p');
  write_integer(out_, id);
  xml_.end_attribute();
  xml_.attribute("patternUnits", "userSpaceOnUse");
  xml_.attribute("x", 0);
  xml_.attribute_decimal("y", top_);
  xml_.attribute_decimal("width", tw);
  xml_.attribute_decimal("height", th);
  auto tile_rect = [&](double x, double y, double w, double h, Paint paint) {
    xml_.open("rect");
    xml_.attribute_decimal("x", x);
    xml_.attribute_decimal("y", y);
    xml_.attribute_decimal("width", w);
    xml_.attribute_decimal("height", h);
    write_paint_attribute("fill", paint);
    xml_.close();
  };
  if (ground != kNone) tile_rect(0, 0, tw, th, Paint::entry(ground));
  const Paint ink = Paint::entry(index);
  switch (fill.pattern) {
    case FillPattern::Vertical: tile_rect(0, 0, hx, th, ink); break;
    // In the tile y runs down from a multiple of 2 |pdy| above the origin:
    // the lower half of the tile is the even band.
    case FillPattern::Horizontal: tile_rect(0, hy, tw, hy, ink); break;
    case FillPattern::Cross:
      tile_rect(0, 0, hx, th, ink);
      tile_rect(0, hy, tw, hy, ink);
      break;
    default:
      if (grid != nullptr && grid->width > 0 && grid->height > 0 &&
          grid->bits.size() >= static_cast<std::size_t>(grid->width) * static_cast<std::size_t>(grid->height)) {
        const double ew = mx / grid->width;
        const double eh = my / grid->height;
        for (int32_t j = 0; j < grid->height; ++j) {
          // Element row j covers v from j / gh upward; in the tile y runs down.
          const double y = fill.mask_size.dy < 0 ? j * eh : (grid->height - 1 - j) * eh;
          for (int32_t i = 0; i < grid->width;) {
            if (!grid->on(i, j)) {
              ++i;
              continue;
            }
            int32_t k = i;
            while (k < grid->width && grid->on(k, j)) ++k;
            const double x = fill.mask_size.dx < 0 ? mx - k * ew : i * ew;
            tile_rect(x, y, (k - i) * ew, eh, ink);
            i = k;
          }
        }
      }
      break;
  }
  xml_.close();
  xml_.close();
}

Paint DocumentWriter::area_paint(const Area& a) {
  const Fill& fill = a.fill;
  switch (fill.pattern) {
    case FillPattern::Solid: return Paint::entry(a.index);
    // A hatching measured with a pel side of 0 is on everywhere.
    case FillPattern::Vertical:
      if (fill.hatch.dx == 0) return Paint::entry(a.index);
      break;
    case FillPattern::Horizontal:
      if (fill.hatch.dy == 0) return Paint::entry(a.index);
      break;
    case FillPattern::Cross:
      if (fill.hatch.dx == 0 || fill.hatch.dy == 0) return Paint::entry(a.index);
      break;
    case FillPattern::Mask:
      if (fill.mask_size.dx == 0 || fill.mask_size.dy == 0) return Paint::entry(a.index);
      // The null mask is off everywhere.
      if (fill.grid >= list_.grids.size()) return a.ground == kNone ? Paint{} : Paint::entry(a.ground);
      break;
  }
  return Paint::pattern(pattern_for(fill, a.index, a.ground));
}

void DocumentWriter::area(const Area& a, double time) {
  const std::span<const Point> v = figure_vertices(list_, a.first, a.count, a.arc, options_.width, arc_points_);
  if (v.empty()) return;
  const ArcShape* arc = a.arc < list_.arcs.size() ? &list_.arcs[a.arc] : nullptr;
  const Paint paint = area_paint(a);
  if (paint.none() && a.highlight == kNone) return;
  begin_shown("g", time);
  if (!paint.none()) {
    if (v.size() >= 3 || (arc != nullptr && arc->circle)) {
      xml_.open("path");
      write_paint_attribute("fill", paint);
      xml_.attribute("fill-rule", "evenodd");
      xml_.begin_attribute("d");
      PathData d(out_, top_);
      if (arc != nullptr) {
        arc_path(d, *arc, {0, 0}, true);
      } else {
        for (std::size_t k = 0; k < v.size(); ++k) {
          UnitPoint p{static_cast<double>(v[k].x), static_cast<double>(v[k].y)};
          if (k == 0) d.move_to(p);
          else d.line_to(p);
        }
        d.close();
      }
      xml_.end_attribute();
      xml_.close();
    }
    // The area includes what the brush covers along its outline, chord included.
    outline(v, true, a.pel, LineTexture::Solid, paint, kNone, arc, 0);
  }
  if (a.highlight != kNone) {
    const bool thin = brush_of(a.pel).thin;
    outline(v, a.highlight_closed, a.pel, LineTexture::Solid, Paint::entry(a.highlight), kNone,
            thin ? arc : nullptr, 0);
  }
  end_shown(time);
}

}  // namespace render::svg::document
