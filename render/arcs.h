// Arcs and circles as the interpreter draws them: the figure the given
// points make, and its vertices as a polyline of pieces that deviate from the
// circle by at most a quarter pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "render/display_list.h"

namespace render {

struct ArcFigure {
  enum class Kind : uint8_t { Nothing, Stamp, Lines, Arc, Circle, Spline };
  Kind kind = Kind::Nothing;
  std::vector<Point> vertices;  // for Stamp one, else the polyline
  std::optional<ArcShape> shape;
};

// The figure of an ARC command with the vertex list v (the start and the
// points the model moved to, repeated points dropped), approximated for a
// raster `width` pixels wide.
ArcFigure make_arc(const std::vector<Point>& v, int32_t width);

}  // namespace render
