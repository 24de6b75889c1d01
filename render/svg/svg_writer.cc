// The document writer's document: its start and its ops in order within the
// bounds of the work, the shown/hidden timing of the progressive drawing,
// paints and rectangles, clears, and the raster's pictures where a scroll
// leaves no shapes; write_svg, the back end's entry point.
#include "render/svg/svg_writer.h"

#include "render/svg/document_writer.h"

namespace render::svg {

namespace document {

// Leaves the start tag open, so the caller can add its own attributes before end_shown. Both calls
// need the same time, since both test hidden(time): differing answers could leave the element
// hidden for good.
void DocumentWriter::begin_shown(std::string_view name, double time) {
  xml_.open(name);
  if (hidden(time)) xml_.attribute("visibility", "hidden");
}

void DocumentWriter::end_shown(double time) {
  // A hidden element gets a set child that turns it visible at its time. One that is not hidden
  // gets no child, so without other content it closes as an empty tag.
  if (hidden(time)) {
    xml_.open("set");
    xml_.attribute("attributeName", "visibility");
    xml_.attribute("to", "visible");
    xml_.begin_attribute("begin");
    write_seconds(out_, time);
    xml_.end_attribute();
    xml_.attribute("fill", "freeze");
    xml_.close();
  }
  xml_.close();
}

void DocumentWriter::write_paint_attribute(std::string_view name, Paint paint) {
  xml_.begin_attribute(name);
  switch (paint.kind) {
    case Paint::Kind::None: out_.write("none"); break;
    case Paint::Kind::Entry:
      // A negative entry has no palette index to be cast to, so it is written as plain black.
      if (paint.value < 0) out_.write("#000000");
      else palette_.write_paint(out_, static_cast<Index>(paint.value));
      break;
    case Paint::Kind::Pattern:
      out_.write("url(#p");
      write_integer(out_, paint.value);
      out_.put(')');
      break;
  }
  xml_.end_attribute();
}

// Units count y upwards and SVG counts it downwards, so the upper edge y1 becomes the SVG y. With
// top_ at 6144, a rectangle from y 1000 to 1500 gets y 4644 and height 500. The corners must come
// in order, as the sizes are plain differences.
void DocumentWriter::write_rect(const UnitRect& r) {
  xml_.attribute_decimal("x", r.x0);
  xml_.attribute_decimal("y", top_ - r.y1);
  xml_.attribute_decimal("width", r.x1 - r.x0);
  xml_.attribute_decimal("height", r.y1 - r.y0);
}

void DocumentWriter::clear(const Clear& c, double time) {
  begin_shown("rect", time);
  write_rect({0, 0, static_cast<double>(kScreenWidth), top_});
  write_paint_attribute("fill", Paint::entry(c.index));
  end_shown(time);
}

void DocumentWriter::image(const Box& bounds, std::size_t op_index, double time) {
  // Set up at the first picture, so a drawing without pictures does without it; later pictures
  // share the same object.
  if (!snapshots_) snapshots_ = std::make_unique<Snapshots>(list_, options_.width, options_.height,
                                                            raster::FontOptions{options_.fonts.latin, options_.fonts.japanese});
  Snapshots::Region region;
  // Asked before the element is opened, so a refusal leaves nothing half written.
  if (!snapshots_->region_after(op_index, bounds, region)) return;
  begin_shown("image", time);
  xml_.attribute_decimal("x", region.x);
  xml_.attribute_decimal("y", region.y);
  xml_.attribute_decimal("width", region.width);
  xml_.attribute_decimal("height", region.height);
  xml_.attribute("preserveAspectRatio", "none");
  xml_.attribute("image-rendering", "pixelated");
  xml_.begin_attribute("xlink:href");
  snapshots_->write_png_data_uri(out_);
  xml_.end_attribute();
  end_shown(time);
}

bool DocumentWriter::within_bounds(const Op& op) {
  // Room to close the document, and for an embedded image at its worst (a
  // 4-bit PNG in base64).
  constexpr uint64_t kClosing = 4096;
  uint64_t image_pixels = 0;
  if (const auto* scroll = std::get_if<Scroll>(&op.body)) image_pixels = budget_.pixels_of(scroll->bounds, top_);
  if (const auto* snapshot = std::get_if<Snapshot>(&op.body)) image_pixels = budget_.pixels_of(snapshot->bounds, top_);
  // Four bits a pixel is half a byte and base64 adds a third, which makes two thirds of a byte per
  // pixel. A picture of 1024 x 768 pixels thus needs 524288 bytes free, besides what is already
  // written and the closing room.
  if (out_.written() + kClosing + image_pixels * 2 / 3 > limits::kOutputBytes) {
    budget_.reach(Bound::OutputBytes);
    return false;
  }
  return image_pixels == 0 || budget_.admit_encoded(image_pixels);
}

void DocumentWriter::write() {
  xml_.declaration();
  xml_.open("svg");
  xml_.attribute("xmlns", "http://www.w3.org/2000/svg");
  xml_.attribute("xmlns:xlink", "http://www.w3.org/1999/xlink");
  xml_.attribute("version", "1.1");
  xml_.attribute("width", options_.width);
  xml_.attribute("height", options_.height);
  xml_.attribute("viewBox", "0 0 8192 " + std::to_string(list_.display_height));
  xml_.attribute("preserveAspectRatio", "none");
  if (options_.crisp_edges) xml_.attribute("shape-rendering", "crispEdges");
  xml_.newline();
  bool servers = false;
  for (int e = 0; e < 16; ++e) servers = servers || palette_.is_server(static_cast<Index>(e));
  if (servers) {
    xml_.open("defs");
    palette_.write_servers(xml_);
    xml_.close();
    xml_.newline();
  }
  // The start picture.
  xml_.open("rect");
  write_rect({0, 0, static_cast<double>(kScreenWidth), top_});
  write_paint_attribute("fill", Paint::entry(0));
  xml_.close();
  xml_.newline();

  // A finished picture need not show what a later clear covers, nor what a
  // later picture of the whole display area does.
  auto whole = [this](const Box& b) { return b.x0 <= 0 && b.y0 <= 0 && b.x1 >= kScreenWidth && b.y1 >= top_; };
  // The search runs backwards, and the op it finds is itself drawn: for Clear, Segment, Clear,
  // Stamp the drawing starts at op 2. A Field scroll does not count, because a finished picture
  // skips it below and would lose what came before. With no match, first stays 0.
  std::size_t first = 0;
  if (!options_.animate) {
    for (std::size_t i = list_.ops.size(); i-- > 0;) {
      const OpBody& body = list_.ops[i].body;
      const auto* scroll = std::get_if<Scroll>(&body);
      const auto* snapshot = std::get_if<Snapshot>(&body);
      if (std::holds_alternative<Clear>(body) || (scroll != nullptr && scroll->kind == Scroll::Kind::Text && whole(scroll->bounds)) ||
          (snapshot != nullptr && whole(snapshot->bounds))) {
        first = i;
        break;
      }
    }
  }
  for (std::size_t i = first; i < list_.ops.size(); ++i) {
    const Op& op = list_.ops[i];
    // The first op that does not fit ends the drawing, even if later ones are smaller; the steps
    // after the loop still close the document.
    if (!within_bounds(op)) break;
    // Pending stamps go out before an op of another kind, so that later ops still paint over
    // earlier ones.
    if (!std::holds_alternative<Stamp>(op.body)) flush_stamps();
    std::visit(
        [&](const auto& body) {
          using T = std::decay_t<decltype(body)>;
          if constexpr (std::is_same_v<T, Stamp>) stamp(body, op.time);
          else if constexpr (std::is_same_v<T, Segment>) segment(body, op.time);
          else if constexpr (std::is_same_v<T, Polyline>) polyline(body, op.time);
          else if constexpr (std::is_same_v<T, Area>) area(body, op.time);
          else if constexpr (std::is_same_v<T, Cell>) cell(body, op.time);
          else if constexpr (std::is_same_v<T, Clear>) clear(body, op.time);
          else if constexpr (std::is_same_v<T, Scroll>) {
            // Scrolls in a row show once, after the last of them. A finished
            // picture shows a field that INCREMENTAL POINT scrolled by the
            // snapshot at the end of the command.
            if (body.kind == Scroll::Kind::Field && !options_.animate) return;
            const Scroll* next = i + 1 < list_.ops.size() ? std::get_if<Scroll>(&list_.ops[i + 1].body) : nullptr;
            // Three equal scrolls at ops 4, 5 and 6 give one picture, taken after op 6. When
            // animated they must also share a time, since scrolls at different times are seen
            // separately.
            const bool next_scrolls = next != nullptr && next->kind == body.kind && next->bounds == body.bounds &&
                                      (!options_.animate || list_.ops[i + 1].time == op.time);
            if (!next_scrolls) image(body.bounds, i, op.time);
          } else if constexpr (std::is_same_v<T, Snapshot>) image(body.bounds, i, op.time);
        },
        op.body);
    if (!std::holds_alternative<Stamp>(op.body) && !std::holds_alternative<MapChange>(op.body)) xml_.newline();
  }
  flush_stamps();
  xml_.newline();
  xml_.close();
  out_.put('\n');
}

bool write_document(const DisplayList& list, const SvgOptions& options, pixstream::BufferedWriter& out) {
  // Declared ahead of the writer, so outlines opened here outlive the writer that draws from them.
  std::unique_ptr<GlyphOutlines> own;
  const GlyphOutlines* outlines = options.outlines;
  if (outlines == nullptr) {
    own = std::make_unique<GlyphOutlines>(options.fonts);
    outlines = own.get();
  }
  SvgOptions checked = options;
  checked.width = std::clamp(options.width, 1, 16384);
  checked.height = std::clamp(options.height, 1, 16384);
  DocumentWriter writer(list, checked, out, *outlines);
  writer.write();
  // write() returns nothing, so a failed write is reported here. A document cut short by the
  // budget is not a failure in itself.
  return out.flush();
}

}  // namespace document

bool write_svg(const DisplayList& list, const SvgOptions& options, pixstream::BufferedWriter& out) {
  return document::write_document(list, options, out);
}

}  // namespace render::svg
