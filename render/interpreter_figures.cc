// The interpreter's figures: the drawing hooks of the model (points, lines,
// rectangles, arcs, polygons, the incremental commands) and scrolls.
#include "render/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "naplps/naplps.h"
#include "render/interpreter_parts.h"
#include "render/arcs.h"

namespace render {

using namespace interpreter_parts;

// ---------------------------------------------------------------------------
// Drawing hooks.

void Interpreter::on_point(const TerminalModel& model) {
  emit(Stamp{point_of(model.current_position()), pel(model), colour_.drawing});
}

void Interpreter::on_line(const TerminalModel& model) {
  emit(Segment{point_of(model.previous_position()), point_of(model.current_position()), pen(model)});
}

void Interpreter::on_rectangle(const TerminalModel& model, pixterm::Point16 corner, pixterm::Point16 /*size*/) {
  // The far corner where the model's position went, wrapped as it wraps.
  const int32_t x0 = corner.x, y0 = corner.y;
  const int32_t x1 = model.current_position().x, y1 = model.current_position().y;
  figure_.clear();
  for (const Point p : {Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}}) {
    if (figure_.empty() || !(figure_.back() == p)) figure_.push_back(p);
  }
  while (figure_.size() > 1 && figure_.back() == figure_.front()) figure_.pop_back();
  const bool filled = opcode_ == op::RECTF || opcode_ == op::SRECTF;
  emit_figure(model, figure_, filled, /*closed=*/true, /*highlight_closed=*/true, Shape::Rectangle, kNoArc);
}

void Interpreter::on_figure_vertex(const TerminalModel& model) {
  if (figure_.empty()) figure_.push_back(point_of(model.figure_start()));
  const Point p = point_of(model.current_position());
  if (!(figure_.back() == p)) figure_.push_back(p);
}

void Interpreter::on_figure_end(const TerminalModel& model) { draw_figure(model); }

void Interpreter::draw_figure(const TerminalModel& model) {
  const bool arc = opcode_ >= op::ARCL && opcode_ <= op::SARCF;
  const bool filled = opcode_ == op::ARCF || opcode_ == op::SARCF || opcode_ == op::POLYF ||
                      opcode_ == op::SPOLYF || opcode_ == op::INCRPOLY;
  Shape shape = opcode_ == op::INCRPOLY ? Shape::IncrementalPolygon : Shape::Polygon;
  bool closed = true;            // the outline returns to the start
  bool highlight_closed = true;  // the highlight includes the closing edge
  uint32_t arc_index = kNoArc;
  std::vector<Point>* pts = &figure_;
  ArcFigure af;
  if (!arc) {
    // A polygon closes back to the start: a last vertex equal to it adds nothing.
    while (figure_.size() > 1 && figure_.back() == figure_.front()) figure_.pop_back();
  } else {
    af = make_arc(figure_);
    pts = &af.vertices;
    switch (af.kind) {
      case ArcFigure::Kind::Nothing: return;
      case ArcFigure::Kind::Stamp: break;
      case ArcFigure::Kind::Lines: shape = Shape::Lines; closed = false; highlight_closed = false; break;
      case ArcFigure::Kind::Spline: shape = Shape::Spline; closed = false; highlight_closed = false; break;
      case ArcFigure::Kind::Arc: shape = Shape::Arc; closed = false; highlight_closed = false; break;
      case ArcFigure::Kind::Circle: shape = Shape::Circle; closed = false; break;
    }
    if (af.shape) {
      // The circle itself: each back end draws it at its own resolution.
      arc_index = static_cast<uint32_t>(list_.arcs.size());
      list_.arcs.push_back(*af.shape);
    }
  }
  if (pts->empty() && arc_index == kNoArc) return;
  emit_figure(model, *pts, filled, closed, highlight_closed, shape, arc_index);
}

// One vertex is a stamp; an outline is a polyline; a filled figure is an
// area, even of one or two distinct points: then its outline takes the fill
// pattern and the highlight.
void Interpreter::emit_figure(const TerminalModel& model, std::vector<Point>& pts, bool filled, bool closed,
                              bool highlight_closed, Shape shape, uint32_t arc_index) {
  if (!filled && pts.size() == 1 && arc_index == kNoArc) {
    emit(Stamp{pts[0], pel(model), colour_.drawing});
    return;
  }
  const uint32_t count = static_cast<uint32_t>(pts.size());
  const uint32_t first = add_points(pts);
  if (!filled) {
    emit(Polyline{first, count, closed && count > 2, pen(model), shape, arc_index});
    return;
  }
  Area a;
  a.first = first;
  a.count = count;
  a.pel = pel(model);
  a.fill = fill(model);
  a.index = colour_.drawing;
  a.ground = colour_.ground();
  a.highlight = highlight_index();
  a.highlight_closed = highlight_closed;
  a.shape = shape;
  a.arc = arc_index;
  emit(a);
}

void Interpreter::on_incremental_move(const TerminalModel& model, bool draw) {
  if (draw) on_line(model);
}

void Interpreter::on_incremental_vertex(const TerminalModel& model, pixterm::Point16 point) {
  if (figure_.empty()) figure_.push_back(point_of(model.incremental().start));
  const Point p = point_of(point);
  if (!(figure_.back() == p)) figure_.push_back(p);
}

void Interpreter::on_incremental_end(const TerminalModel& model) {
  if (opcode_ == op::INCRPOLY) {
    if (figure_.empty()) figure_.push_back(point_of(model.incremental().start));
    draw_figure(model);
    figure_.clear();
  } else if (opcode_ == op::INCRPOINT && incr_.scrolled && target_ == Target::Display) {
    put(Op{now_, Snapshot{Box{incr_.field.x_min, incr_.field.y_min, incr_.field.x_max, incr_.field.y_max}}});
    incr_.scrolled = false;
  }
}

void Interpreter::on_scroll(const TerminalModel&, pixterm::Point16 displacement, pixterm::FieldBounds bounds) {
  const Box box{bounds.x_min, bounds.y_min, bounds.x_max, bounds.y_max};
  const Index fill_index = colour_.mode == 2 ? colour_.background : Index{0};
  if (target_ == Target::Display && pending_scroll_) {
    // Scrolls of the same bounds with nothing drawn between add up; the
    // scroll waits for what comes next to see whether it is one of them.
    if (auto* last = std::get_if<Scroll>(&pending_scroll_->body);
        last != nullptr && last->bounds == box && last->fill == fill_index) {
      // What the earlier scrolls kept moves on with the picture; what this
      // one pushes out of the bounds is gone, even if a later scroll of the
      // other way brings the place back.
      last->kept = moved_within(last->kept, displacement, box);
      last->shift.x = std::clamp(last->shift.x + displacement.x, -(1 << 20), 1 << 20);
      last->shift.y = std::clamp(last->shift.y + displacement.y, -(1 << 20), 1 << 20);
      pending_scroll_->time = now_;
      return;
    }
  }
  Scroll sc;
  sc.kind = Scroll::Kind::Text;
  sc.bounds = box;
  sc.kept = box;
  sc.shift = Point{displacement.x, displacement.y};
  sc.fill = fill_index;
  if (target_ != Target::Display) {
    emit(sc);
    return;
  }
  flush_scroll();
  pending_scroll_ = Op{now_, sc};
}

}  // namespace render
