// A region as an incremental polygon: the chain of cells along its outside,
// one cell a step in eight directions, drawn from a start point as two-bit
// codes. The polygon runs through the cells' lower left corners, so the
// terminal's fill (the pixels whose centre is inside or on the outline, and
// the outline's own pixels) covers exactly the region and what its holes
// enclose, at one pixel a cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trace/shapes.h"

namespace pixtrace {

// The cells of one region over its bounding box: x from the left, y from the
// bottom of the grid, as the code counts them.
struct RegionMask {
  int32_t x0 = 0, y0 = 0;  // the box's lower left cell
  int32_t width = 0, height = 0;
  std::vector<uint8_t> cells;  // rows from the box's bottom, 1 for the region
  bool at(int32_t x, int32_t y) const {
    x -= x0;
    y -= y0;
    return x >= 0 && y >= 0 && x < width && y < height &&
           cells[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] != 0;
  }
};

struct Chain {
  // The cells from the start, each one step from the one before and the
  // last one step from the first. The start ends the chain's longest run of
  // equal steps, which the closing edge draws in one.
  std::vector<Vertex> cells;
  // The cells inside the outline along the region's outside: the region and
  // its holes, as the filled chain covers them.
  int64_t enclosed = 0;
};

// The outside of a 4-connected region (holes left to what is drawn in them).
// Its cells are a 4-connected set the mask holds; an empty mask gives no cells.
Chain outer_chain(const RegionMask& region);

// An incremental polygon's operands for a chain: the signs of the step
// (one cell each way), then the codes, two bits each.
struct ChainCode {
  int32_t step_x = 1, step_y = 1;
  std::vector<uint8_t> codes;
  // The operand bytes the codes fill, three codes a byte.
  size_t code_bytes() const { return (codes.size() + 2) / 3; }
};
ChainCode chain_code(const std::vector<Vertex>& cells);

// The bytes an incremental polygon takes with the point set to its start:
// POINT SET and its point, the opcode, the step, the codes.
size_t chain_statement_bytes(const ChainCode& code);

}  // namespace pixtrace
