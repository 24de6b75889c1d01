// Writing a drawing as code: the drawing becomes a source in the assembler's
// language, which the assembler (its code-set manager, DOMAIN lengths and
// operand encoders) turns into code in process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trace/palette.h"
#include "trace/shapes.h"

namespace pixtrace {

struct CodeSettings {
  bool eight_bit = true;
  // True: the terminal's map is fixed and the colours are its entries;
  // false: the map is written with SET COLOR first.
  bool fixed_palette = false;
  int32_t rows = 200;  // of the grid: the background covers rows 0 to rows - 1
};

// The source of the background and the first `shapes` shapes.
std::string drawing_source(const Drawing& drawing, const IndexedPicture& colours, const CodeSettings& settings,
                           size_t shapes);

// The bytes a shape's statement writes with a set point, the colour left out.
size_t statement_bytes(const Shape& shape);

// Assembles a source as pixasm does; false with the assembler's messages when
// it reports anything.
bool assemble(const std::string& source, std::string& code, std::string& messages);

// The colour-map address of colour k: the map is written by one SET COLOR
// whose operands go to the entries in the terminal's order.
uint8_t colour_address(const IndexedPicture& colours, uint8_t k);

}  // namespace pixtrace
