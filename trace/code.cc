#include "trace/code.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "asm/assembler.h"
#include "asm/io.h"
#include "trace/chain.h"

namespace pixtrace {
namespace {

// The entries further SET COLOR operands go to, from entry 0: a counter
// whose lowest digit is the address's leftmost bit.
constexpr uint8_t kEntryOrder[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

void append_point(std::string& s, Vertex v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %d %d", v.x, v.y);
  s += buf;
}

}  // namespace

uint8_t colour_address(const IndexedPicture& colours, uint8_t k) {
  return colours.entries.empty() ? kEntryOrder[k & 15] : colours.entries[k];
}

std::string drawing_source(const Drawing& drawing, const IndexedPicture& colours, const CodeSettings& settings,
                           size_t shapes) {
  std::string s;
  s += settings.eight_bit ? "bit8\n" : "bit7\n";
  if (!settings.fixed_palette && !colours.values.empty()) {
    // Entry 0 selected, then one SET COLOR for the whole map.
    s += "selectcolor 0\nsetcolor";
    char buf[48];
    for (size_t k = 0; k < colours.values.size(); ++k) {
      const IndexedPicture::Value& v = colours.values[k];
      if (k == 1) s += "\ncolors";
      std::snprintf(buf, sizeof buf, " (%u,%u,%u)", v.g, v.r, v.b);
      s += buf;
    }
    s += '\n';
  }
  // After the map, entry 0 (colour 0) is selected.
  int current = settings.fixed_palette || colours.values.empty() ? -1 : 0;
  auto select = [&](uint8_t colour) {
    if (current == colour) return;
    current = colour;
    s += "selectcolor " + std::to_string(colour_address(colours, colour)) + "\n";
  };
  select(drawing.background);
  s += "srectfa 0 0 255 " + std::to_string(settings.rows - 1) + "\n";
  // The drawing point: a filled rectangle leaves it at the second corner's
  // X and the first corner's Y, a filled polygon at its first vertex. Where
  // it stands on a corner or vertex of the next shape, the form that starts
  // from it saves the 3 bytes of a set point.
  Vertex pen{255, 0};
  for (size_t i = 0; i < shapes && i < drawing.shapes.size(); ++i) {
    const Shape& shape = drawing.shapes[i];
    select(shape.colour);
    const std::vector<Vertex>& v = shape.vertices;
    if (shape.kind == Shape::Kind::Rectangle) {
      const Vertex corners[4] = {v[0], {v[1].x, v[0].y}, v[1], {v[0].x, v[1].y}};
      const Vertex* at = std::find(std::begin(corners), std::end(corners), pen);
      if (at != std::end(corners)) {
        const Vertex opposite = corners[(at - corners + 2) % 4];
        s += "rectfa";
        append_point(s, opposite);
        pen = {opposite.x, pen.y};
      } else {
        s += "srectfa";
        append_point(s, v[0]);
        append_point(s, v[1]);
        pen = {v[1].x, v[0].y};
      }
    } else if (shape.kind == Shape::Kind::Chain) {
      // An incremental polygon from the drawing point, which it leaves
      // there; the assembler has no statement of its own for it, so the
      // opcode and the codes go as bytes of the PDI set.
      if (!(pen == v[0])) {
        s += "pseta";
        append_point(s, v[0]);
        s += '\n';
        pen = v[0];
      }
      const ChainCode code = chain_code(v);
      s += "gset 0x57 0x3b\npoints " + std::to_string(code.step_x) + " " + std::to_string(code.step_y);
      char buf[8];
      for (size_t k = 0; k < code.codes.size(); k += 3) {
        s += k % 48 == 0 ? "\ngset 0x57" : "";
        unsigned byte = 0x40;
        for (size_t j = 0; j < 3; ++j) byte |= (k + j < code.codes.size() ? code.codes[k + j] : 0u) << (4 - 2 * j);
        std::snprintf(buf, sizeof buf, " 0x%02x", byte);
        s += buf;
      }
    } else {
      const auto at = std::find(v.begin(), v.end(), pen);
      size_t first = 0, count = v.size();
      if (at != v.end()) {
        // From the pen round to the vertex before it.
        s += "polyfa";
        first = static_cast<size_t>(at - v.begin()) + 1;
        count = v.size() - 1;
      } else {
        s += "spolyfa";
        pen = v[0];
      }
      for (size_t k = 0; k < count; ++k) {
        if (k > 0 && k % 12 == 0) s += "\n ";
        append_point(s, v[(first + k) % v.size()]);
      }
    }
    s += '\n';
  }
  return s;
}

size_t statement_bytes(const Shape& shape) {
  switch (shape.kind) {
    case Shape::Kind::Rectangle: return 7;
    case Shape::Kind::Polygon: return 1 + 3 * shape.vertices.size();
    case Shape::Kind::Chain: return chain_statement_bytes(chain_code(shape.vertices));
  }
  return 0;
}

bool assemble(const std::string& source, std::string& code, std::string& messages) {
  code.clear();
  messages.clear();
  pixasm::Settings settings;
  pixasm::InputStream in(source);
  pixasm::OutputStream out(&code);
  pixasm::OutputStream err(&messages);
  pixasm::Assembler as(settings, in, out, err);
  const pixasm::ExitStatus status = as.run();
  out.flush();
  err.flush();
  return status == pixasm::ExitStatus{} && messages.empty();
}

}  // namespace pixtrace
