// From a picture of colour indices to filled shapes drawn back to front:
// regions smaller than a given area are merged into their neighbours, each
// region's outline is traced (curves flattened to polygons within a
// tolerance), and the shapes are ordered so that a region is drawn before
// every region inside its holes, which then fill them.
#pragma once

#include <cstdint>
#include <vector>

#include "trace/palette.h"

namespace pixtrace {

// A point of the code: x in columns of the grid from the left, y in rows from
// the bottom (the grid's steps are the code's 1/256 steps).
struct Vertex {
  int32_t x = 0, y = 0;
  friend bool operator==(const Vertex&, const Vertex&) = default;
};

struct Shape {
  enum class Kind : uint8_t { Rectangle, Polygon, Chain };
  Kind kind = Kind::Polygon;
  uint8_t colour = 0;  // index into the picture's colours
  // Rectangle: two opposite corners (the lower left and upper right cells,
  // both covered). Polygon: the vertices, each once. Chain: the cells along
  // the region's outside from the start, drawn as an incremental polygon
  // (trace/chain.h).
  std::vector<Vertex> vertices;
  double area = 0;  // what the outline encloses, holes included, in cells
};

struct TraceSettings {
  int32_t min_area = 4;   // regions of fewer cells are merged into a neighbour
  double tolerance = 1.0;  // the largest distance of a polygon from its curve, in cells
  // A region is drawn as the chain along its outside where that is no
  // longer than its traced outline; false: always the traced outline.
  bool chains = true;
};

// What the tracer draws: the background colour over the whole display area,
// then the shapes in order.
struct Drawing {
  uint8_t background = 0;
  std::vector<Shape> shapes;
};

// Regions of fewer than `min_area` cells take the colour of the neighbour
// they share most of their edge with (repeated while any are left).
void merge_small_regions(IndexedPicture& picture, int32_t min_area);

// Moves each shape back to just after the last shape of its colour before it
// when no shape in between comes near it (their bounding boxes, with a cell
// around them, do not meet): the picture is the same, and fewer colour
// changes need fewer bytes.
void group_colours(std::vector<Shape>& shapes);

// The whole tracing: merging, outlines, order. The background is the colour
// most of the picture's edge has; its regions that reach the edge are left
// to the background.
Drawing trace_shapes(const IndexedPicture& picture, const TraceSettings& settings);

}  // namespace pixtrace
