// Arcs and circles as the interpreter hands them on: the figure the given
// points make, kept as the circle itself; and its vertices as a polyline of
// pieces that deviate from the circle by at most a quarter pixel of the
// raster a back end draws it on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "render/display_list.h"

namespace render {

struct ArcFigure {
  enum class Kind : uint8_t { Nothing, Stamp, Lines, Arc, Circle, Spline };
  Kind kind = Kind::Nothing;
  std::vector<Point> vertices;  // for Stamp one, for Lines and Spline the polyline; none for Arc and Circle
  std::optional<ArcShape> shape;  // Arc and Circle
};

// The figure of an ARC command with the vertex list v (the start and the
// points the model moved to, repeated points dropped).
ArcFigure make_arc(const std::vector<Point>& v);

// The polyline of an arc or circle on a raster `width` pixels wide: the
// start, then pieces along the circle to the point it passes through and on
// to its end. A shape no circle can be drawn for (a radius out of range)
// gives its three points. `out` is replaced.
void flatten_arc(const ArcShape& arc, int32_t width, std::vector<Point>& out);

// The vertices an outline or an area is drawn through on a raster `width`
// pixels wide: its arc's polyline (made in `scratch`) when `arc` names one of
// the list's arcs, else its `count` points from `first` (none when they are
// not all in the list).
std::span<const Point> figure_vertices(const DisplayList& list, uint32_t first, uint32_t count, uint32_t arc,
                                       int32_t width, std::vector<Point>& scratch);

}  // namespace render
