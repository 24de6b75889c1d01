// The interpreter: output to the list or the sink, the attributes in force,
// controls, DRCS and mask definitions, the end of the input.
#include "render/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "naplps/naplps.h"
#include "render/interpreter_parts.h"

namespace render {

using namespace interpreter_parts;

Interpreter::Interpreter(const RenderOptions& options, DisplayList& list, OpSink* sink)
    : options_(options),
      profile_(pixterm::profile(options.profile)),
      list_(list),
      sink_(sink),
      own_budget_(options.width, options.height),
      budget_(options.budget != nullptr ? *options.budget : own_budget_),
      colour_(profile_) {
  masks_.fill(kNoGrid);
  list_.display_height = profile_.display_height;
  drcs_.fill(kNoGrid);
  list_.initial_map = colour_.map;
  list_.final_map = colour_.map;
  accents_.reserve(kMaxAccents);
}

// ---------------------------------------------------------------------------
// Output.

void Interpreter::emit(const OpBody& body) {
  if (target_ == Target::Display) {
    put(Op{now_, body});
    return;
  }
  if (options_.buffers != nullptr) options_.buffers->paint(as_elements(body, colour_.map));
  // What a body drew lives only in the buffer.
  drop_pools(body);
}

void Interpreter::drop_pools(const OpBody& body) {
  // An op's vertices, circle and text are the last the pools hold.
  auto drop_arc = [this](uint32_t arc) {
    if (arc < list_.arcs.size()) list_.arcs.resize(arc);
  };
  if (const auto* p = std::get_if<Polyline>(&body)) {
    list_.points.resize(std::min<size_t>(p->first, list_.points.size()));
    drop_arc(p->arc);
  } else if (const auto* a = std::get_if<Area>(&body)) {
    list_.points.resize(std::min<size_t>(a->first, list_.points.size()));
    drop_arc(a->arc);
  } else if (const auto* c = std::get_if<Cell>(&body); c != nullptr && c->text_count > 0) {
    list_.text.resize(c->text_first);
  }
}

// A held scroll happened before this op, so it has to go out first.
void Interpreter::put(const Op& op) {
  flush_scroll();
  deliver(op);
}

void Interpreter::deliver(const Op& op) {
  const bool admitted = budget_.admit(op, list_);
  if (sink_ == nullptr) {
    if (admitted) {
      list_.ops.push_back(op);
    } else {
      drop_pools(op.body);  // not drawn: what the op put in the pools goes too
    }
    return;
  }
  if (admitted) sink_->op(op, list_);
  // What the op used is painted: its pools start afresh, and the memory of
  // a huge figure goes back.
  constexpr size_t kKeptPoints = size_t{1} << 16;
  if (list_.points.capacity() > kKeptPoints) std::vector<Point>().swap(list_.points);
  list_.points.clear();
  list_.text.clear();
  list_.arcs.clear();
}

void Interpreter::flush_scroll() {
  if (!pending_scroll_) return;
  const Op op = *pending_scroll_;
  pending_scroll_.reset();
  // A scroll uses no pool; the op that ends it may have filled them already.
  if (!budget_.admit(op, list_)) return;
  if (sink_ == nullptr) {
    list_.ops.push_back(op);
  } else {
    sink_->op(op, list_);
  }
}

uint32_t Interpreter::store_grid(Grid&& grid) {
  budget_.admit_grid(grid);  // kept all the same: an op may name it
  if (sink_ != nullptr && !free_grids_.empty()) {
    const uint32_t id = free_grids_.back();
    free_grids_.pop_back();
    list_.grids[id] = std::move(grid);
    return id;
  }
  list_.grids.push_back(std::move(grid));
  return static_cast<uint32_t>(list_.grids.size() - 1);
}

void Interpreter::release_grid(uint32_t id) {
  // A list keeps every grid for the ops that name it; ops given to a sink
  // are painted already, so a grid no code or mask names can go.
  if (sink_ == nullptr || id == kNoGrid) return;
  // The slot stays in place, emptied of its bits, because removing it would shift the indices of
  // the grids after it.
  list_.grids[id] = Grid{};
  free_grids_.push_back(id);
}

// Uses put and not emit: the colour map belongs to the display, so its changes go out as ops even
// while a character or mask buffer is the target. It must run before an op that relies on the new
// colours.
void Interpreter::emit_map_changes() {
  for (const ColourState::Change& c : changes_) put(Op{now_, MapChange{c.entry, c.colour}});
  changes_.clear();
  list_.final_map = colour_.map;
}

// Returns the index of the first vertex in the pool. The caller's vector may be swapped away and
// left empty, so its size has to be read beforehand.
uint32_t Interpreter::add_points(std::vector<Point>& pts) {
  if (sink_ != nullptr && list_.points.empty()) {
    // The pool is free between ops: the figure's own vertices become it,
    // so that a figure of a million vertices is not held twice.
    list_.points.swap(pts);
    return 0;
  }
  const uint32_t first = static_cast<uint32_t>(list_.points.size());
  list_.points.insert(list_.points.end(), pts.begin(), pts.end());
  return first;
}

Pel Interpreter::pel(const TerminalModel& model) const {
  const pixterm::Point16 p = model.logical_pel();
  return Pel{p.x, p.y};
}

Pen Interpreter::pen(const TerminalModel& model) const {
  return Pen{pel(model), line_texture_, colour_.drawing, colour_.ground()};
}

// Patterns 4 to 7 name the masks 0 to 3, so pattern 5 uses masks_[1]. A mask size with a zero side
// falls back to a solid fill. The grid can be kNoGrid here, when the mask was cleared or not yet
// defined.
Fill Interpreter::fill(const TerminalModel& model) const {
  Fill f;
  f.hatch = pel(model);
  switch (pattern_) {
    case 0: f.pattern = FillPattern::Solid; break;
    case 1: f.pattern = FillPattern::Vertical; break;
    case 2: f.pattern = FillPattern::Horizontal; break;
    case 3: f.pattern = FillPattern::Cross; break;
    default:
      if (mask_size_.dx == 0 || mask_size_.dy == 0) {
        f.pattern = FillPattern::Solid;
      } else {
        f.pattern = FillPattern::Mask;
        f.mask_size = mask_size_;
        f.grid = masks_[static_cast<size_t>(pattern_ - 4)];
      }
      break;
  }
  return f;
}

OptIndex Interpreter::highlight_index() const {
  if (!highlight_) return kNone;
  return colour_.mode == 2 ? static_cast<OptIndex>(colour_.background) : 0;
}

// Marks the map entries that some running process blinks from. set_colour takes these flags along
// with the new colour.
std::array<bool, 16> Interpreter::running_blinks() const {
  std::array<bool, 16> r{};
  for (size_t i : running_) r[list_.blinks[i].from & 15] = true;
  return r;
}

// ---------------------------------------------------------------------------
// Controls.

void Interpreter::on_control(const TerminalModel& model, uint8_t c) {
  end_command();
  // The shifts, ESC, a designation's intermediate, and the finals from the
  // first locking shift's to the last's.
  const bool shift_or_designation = c == naplps::c0::SO || c == naplps::c0::SI || c == naplps::c0::SS2 ||
                                    c == naplps::c0::SS3 || c == naplps::c0::ESC || naplps::is_intermediate(c) ||
                                    (c >= naplps::shift::LS2 && c <= naplps::shift::LS1R);
  if (!shift_or_designation) flush_accents(model);
  switch (c) {
    case naplps::c0::CS:
      emit(Clear{colour_.mode == 2 ? colour_.background : Index{0}});
      return;
    case naplps::c0::NSR:
      reverse_ = false;
      underline_ = false;
      line_texture_ = LineTexture::Solid;
      pattern_ = 0;
      highlight_ = false;
      mask_size_ = kDefaultMaskSize;
      colour_.mode = 0;
      colour_.drawing = 7;
      return;
    case c1::REVERSEVIDEO: reverse_ = true; return;
    case c1::NORMALVIDEO: reverse_ = false; return;
    case c1::UNDERLINESTART: underline_ = true; return;
    case c1::UNDERLINESTOP: underline_ = false; return;
    case c1::BLINKSTART: {
      if (colour_.mode == 0) {
        colour_.fresh_entry(changes_);
        emit_map_changes();
      }
      add_blink(colour_.drawing, colour_.mode == 2 ? colour_.background : Index{0}, 5, 5, 0);
      return;
    }
    case c1::BLINKSTOP: stop_blinks_of(colour_.drawing); return;
    default: return;
  }
}

// ---------------------------------------------------------------------------
// Definitions and the end.

namespace {

// A buffer of cols x rows elements over a region of the shape of w x h
// units, its longer side the unit screen's width.
GridMapping buffer_region(int64_t w, int64_t h, int32_t cols, int32_t rows) {
  GridMapping m;
  m.cols = cols;
  m.rows = rows;
  if (w >= h) {
    m.w_num = 8192, m.w_den = 1, m.h_num = 8192 * h, m.h_den = w;
  } else {
    m.w_num = 8192 * w, m.w_den = h, m.h_num = 8192, m.h_den = 1;
  }
  return m;
}

}  // namespace

void Interpreter::begin_drcs(const TerminalModel& model, uint8_t code) {
  const int64_t w = std::max<int64_t>(1, std::abs(static_cast<int64_t>(model.text_state().char_width)));
  const int64_t h = std::max<int64_t>(1, std::abs(static_cast<int64_t>(model.text_state().char_height)));
  const GridMapping m =
      buffer_region(w, h, static_cast<int32_t>(std::clamp<int64_t>((w + 16) / 32, 1, kMaxDrcsElements)),
                    static_cast<int32_t>(std::clamp<int64_t>((h + 16) / 32, 1, kMaxDrcsElements)));
  target_ = Target::Drcs;
  target_code_ = code & 0x7F;
  buffer_mapping_ = m;
  if (options_.buffers != nullptr) options_.buffers->begin(m, list_);
}

void Interpreter::begin_mask(uint8_t mask) {
  const int64_t w = std::max<int64_t>(1, std::abs(static_cast<int64_t>(mask_size_.dx)));
  const int64_t h = std::max<int64_t>(1, std::abs(static_cast<int64_t>(mask_size_.dy)));
  const GridMapping m = buffer_region(w, h, kMaskElements, kMaskElements);
  target_ = Target::Mask;
  target_code_ = mask & 3;
  release_grid(masks_[static_cast<size_t>(target_code_)]);
  masks_[static_cast<size_t>(target_code_)] = kNoGrid;  // cleared: a null mask
  buffer_mapping_ = m;
  if (options_.buffers != nullptr) options_.buffers->begin(m, list_);
}

void Interpreter::end_definition(bool empty) {
  if (target_ == Target::Display) return;
  if (target_ == Target::Mask || target_code_ >= 0x20) {
    uint32_t id = kNoGrid;
    if (!empty) {
      const GridMapping& m = buffer_mapping_;
      Grid grid{m.cols, m.rows, std::vector<uint8_t>(static_cast<size_t>(m.cols) * static_cast<size_t>(m.rows), 0)};
      if (options_.buffers != nullptr) options_.buffers->end(grid);
      id = store_grid(std::move(grid));
    }
    uint32_t& slot = target_ == Target::Drcs ? drcs_[static_cast<size_t>(target_code_ - 0x20)]
                                             : masks_[static_cast<size_t>(target_code_)];
    release_grid(slot);
    slot = id;
  }
  target_ = Target::Display;
}

// The order follows that of the input: the open command may still emit ops or change colours, then
// the held accents are drawn, and a scroll that nothing followed goes out last.
void Interpreter::finish(const TerminalModel& model) {
  end_command();
  flush_accents(model);
  flush_scroll();
  list_.final_map = colour_.map;
}

}  // namespace render
