#include "trace/chain.h"

#include <algorithm>

namespace pixtrace {
namespace {

// The outline of a region runs along the edges of its cells, from corner to
// corner, counter-clockwise (the region on its left): east, north, west,
// south; a left turn is the next direction, a right turn the one before.
constexpr Vertex kDirection[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
// The cell on the left of the edge that leaves a corner in each direction,
// from the corner (a corner (x, y) is the lower left one of cell (x, y)).
constexpr Vertex kLeftCell[4] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}};

Vertex plus(Vertex a, Vertex b) { return {a.x + b.x, a.y + b.y}; }
Vertex minus(Vertex a, Vertex b) { return {a.x - b.x, a.y - b.y}; }
int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

}  // namespace

Chain outer_chain(const RegionMask& region) {
  Chain chain;
  // The leftmost cell of the top row: its top edge is on the outside.
  int32_t top = -1, left = 0;
  for (int32_t y = region.height - 1; y >= 0 && top < 0; --y)
    for (int32_t x = 0; x < region.width; ++x)
      if (region.cells[static_cast<size_t>(y) * static_cast<size_t>(region.width) + static_cast<size_t>(x)] != 0) {
        top = y + region.y0;
        left = x + region.x0;
        break;
      }
  if (top < 0) return chain;
  // Along the edges, each step taking the cell on its left: straight on
  // that is the next cell, a right turn the cell diagonally on, a left turn
  // the same cell again. A region of 4-connected cells turns left where it
  // only meets itself at a corner.
  std::vector<Vertex> cells;
  const Vertex start{left + 1, top + 1};
  constexpr int kWest = 2;
  Vertex corner = start;
  int d = kWest;
  int64_t twice_area = 0;
  // Each edge of the outline is walked once, at most four for each cell.
  for (size_t edges = 4 * region.cells.size(); edges > 0; --edges) {
    const Vertex cell = plus(corner, kLeftCell[d]);
    if (cells.empty() || !(cells.back() == cell)) cells.push_back(cell);
    const Vertex next = plus(corner, kDirection[d]);
    twice_area += static_cast<int64_t>(corner.x) * next.y - static_cast<int64_t>(next.x) * corner.y;
    corner = next;
    const int right = (d + 3) % 4;
    if (!region.at(corner.x + kLeftCell[d].x, corner.y + kLeftCell[d].y)) {
      d = (d + 1) % 4;
    } else if (region.at(corner.x + kLeftCell[right].x, corner.y + kLeftCell[right].y)) {
      d = right;
    }
    if (corner == start && d == kWest) break;
  }
  while (cells.size() > 1 && cells.back() == cells.front()) cells.pop_back();
  chain.enclosed = twice_area / 2;
  // The one diagonal step the fill does not allow: down to the right with
  // the region above it. Its edge would cross the middle of the cell below
  // the step's first cell, outside, and the fill takes a pixel whose centre
  // is on the outline. The cell at the turn (the region's) goes between.
  const size_t n = cells.size();
  std::vector<Vertex> path;
  path.reserve(n + n / 2);
  for (size_t i = 0; i < n; ++i) {
    const Vertex a = cells[i], b = cells[(i + 1) % n];
    path.push_back(a);
    if (n > 1 && b.x - a.x == 1 && b.y - a.y == -1) path.push_back({b.x, a.y});
  }
  // Start where the longest run of equal steps ends: the closing edge, a
  // straight line through the cells of the run, is drawn without codes.
  const size_t m = path.size();
  size_t best_end = 0, best_length = 0;
  if (m > 1) {
    auto step = [&](size_t k) { return minus(path[(k + 1) % m], path[k % m]); };
    size_t first = 0;  // a step where a run begins
    while (first < m && step(first) == step(first + m - 1)) ++first;
    for (size_t k = first, length = 0; k < first + m; ++k) {
      length = k > first && step(k) == step(k - 1) ? length + 1 : 1;
      if (length > best_length) {
        best_length = length;
        best_end = (k + 1) % m;
      }
    }
  }
  chain.cells.reserve(m);
  for (size_t k = 0; k < m; ++k) chain.cells.push_back(path[(best_end + k) % m]);
  return chain;
}

ChainCode chain_code(const std::vector<Vertex>& cells) {
  ChainCode out;
  const size_t m = cells.size();
  if (m < 2) return out;
  std::vector<Vertex> steps;
  steps.reserve(m);
  for (size_t k = 0; k < m; ++k) {
    const Vertex s = minus(cells[(k + 1) % m], cells[k]);
    steps.push_back({sign(s.x), sign(s.y)});
  }
  // The last run of equal steps back to the start is the closing edge.
  size_t count = m;
  while (count > 1 && steps[count - 1] == steps[m - 1]) --count;
  steps.resize(count);
  // For each step, the sign the next step that moves in x (in y) wants,
  // from that step on; 0 where none does.
  std::vector<Vertex> wanted(count + 1, Vertex{0, 0});
  for (size_t k = count; k-- > 0;) {
    wanted[k] = wanted[k + 1];
    if (steps[k].x != 0) wanted[k].x = steps[k].x;
    if (steps[k].y != 0) wanted[k].y = steps[k].y;
  }
  // The step starts with the signs the first moves want.
  out.step_x = wanted[0].x != 0 ? wanted[0].x : 1;
  out.step_y = wanted[0].y != 0 ? wanted[0].y : 1;
  int32_t sx = out.step_x, sy = out.step_y;
  out.codes.reserve(count * 2);
  for (size_t k = 0; k < count; ++k) {
    const Vertex s = steps[k];
    const bool need_x = s.x != 0 && s.x != sx, need_y = s.y != 0 && s.y != sy;
    if (need_x || need_y) {
      // A modifier that negates one sign may negate the other for free when
      // this move leaves it alone and the next move that uses it wants it so.
      const bool flip_x = need_x || (s.x == 0 && wanted[k + 1].x != 0 && wanted[k + 1].x != sx);
      const bool flip_y = need_y || (s.y == 0 && wanted[k + 1].y != 0 && wanted[k + 1].y != sy);
      out.codes.push_back(0);
      out.codes.push_back(static_cast<uint8_t>((flip_x ? 1 : 0) | (flip_y ? 2 : 0)));
      if (flip_x) sx = -sx;
      if (flip_y) sy = -sy;
    }
    out.codes.push_back(static_cast<uint8_t>((s.x != 0 ? 1 : 0) | (s.y != 0 ? 2 : 0)));
  }
  return out;
}

size_t chain_statement_bytes(const ChainCode& code) {
  // The default domain's points are three bytes: POINT SET with its point,
  // the opcode with its step.
  return 4 + 4 + code.code_bytes();
}

}  // namespace pixtrace
