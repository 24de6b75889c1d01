#include "render/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "naplps/naplps.h"
#include "render/arcs.h"

namespace render {

namespace {

using pixterm::TerminalModel;

namespace op = naplps::pdi;
namespace c1 = naplps::c1;

constexpr char32_t kNoBreakSpace = 0x00A0;
constexpr size_t kMaxAccents = 7;
constexpr size_t kMaxBlinks = 16;
constexpr Pel kDefaultMaskSize{204, 320};
constexpr int kMaskElements = 16;
constexpr int kMaxDrcsElements = 256;

Point point_of(pixterm::Point16 p) { return Point{p.x, p.y}; }

// The box moved by `d`, cut to `bounds` (empty where they do not meet).
Box moved_within(const Box& b, pixterm::Point16 d, const Box& bounds) {
  auto lo = [](int64_t v, int32_t m) { return static_cast<int32_t>(std::max<int64_t>(v, m)); };
  auto hi = [](int64_t v, int32_t m) { return static_cast<int32_t>(std::min<int64_t>(v, m)); };
  Box r{lo(int64_t{b.x0} + d.x, bounds.x0), lo(int64_t{b.y0} + d.y, bounds.y0), hi(int64_t{b.x1} + d.x, bounds.x1),
        hi(int64_t{b.y1} + d.y, bounds.y1)};
  if (r.x0 >= r.x1 || r.y0 >= r.y1) r = Box{bounds.x0, bounds.y0, bounds.x0, bounds.y0};
  return r;
}

bool is_black(const MapColour& c) { return c.transparent || (c.g == 0 && c.r == 0 && c.b == 0); }

// The value of a colour multi-value of a coordinate kind, as the model
// decodes coordinates: 3 bits of X and Y a byte (2 bits each of X, Y, Z in
// three dimensions), a 16-bit two's-complement sum divided by 4.
Pel decode_coordinates(const uint8_t* b, int n, int length, bool three_d) {
  const naplps::Coordinates c = naplps::coordinates(b, std::min(n, length), three_d);
  return Pel{c.x, c.y};
}

// The colour-map entry a single-value address of m bytes falls in.
Index map_entry(const uint8_t* bytes, int m) {
  return static_cast<Index>(naplps::fraction_bits(naplps::single_value(bytes, m), 6 * m, 4));
}

// A 3-bit colour value from fewer or more bits of one primary.
uint8_t three_bits(uint32_t v, int n) {
  if (n >= 3) return static_cast<uint8_t>(v >> (n - 3));
  if (n == 2) return static_cast<uint8_t>((7 * v + 1) / 3);
  if (n == 1) return v ? 7 : 0;
  return 0;
}

// An op for a storage buffer: each index it paints with becomes the
// element's value, on for a colour that is not black.
struct ElementValues {
  const ColourMap& map;
  Index on(Index i) const { return is_black(map[i & 15]) ? 0 : 1; }
  OptIndex on(OptIndex i) const { return i == kNone ? kNone : static_cast<OptIndex>(on(static_cast<Index>(i))); }
  void pen(Pen& p) const {
    p.index = on(p.index);
    p.ground = on(p.ground);
  }
  void operator()(Stamp& s) const { s.index = on(s.index); }
  void operator()(Segment& s) const { pen(s.pen); }
  void operator()(Polyline& p) const { pen(p.pen); }
  void operator()(Area& a) const {
    a.index = on(a.index);
    a.ground = on(a.ground);
    a.highlight = on(a.highlight);
  }
  void operator()(Cell& c) const {
    c.pattern = on(c.pattern);
    c.ground = on(c.ground);
  }
  void operator()(Clear& c) const { c.index = on(c.index); }
  void operator()(Scroll& s) const { s.fill = on(s.fill); }
  void operator()(Snapshot&) const {}
  void operator()(MapChange&) const {}
};

OpBody as_elements(OpBody body, const ColourMap& map) {
  std::visit(ElementValues{map}, body);
  return body;
}

}  // namespace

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
  if (const auto* p = std::get_if<Polyline>(&body)) list_.points.resize(p->first);
  if (const auto* a = std::get_if<Area>(&body)) list_.points.resize(a->first);
  if (const auto* c = std::get_if<Cell>(&body); c != nullptr && c->text_count > 0) list_.text.resize(c->text_first);
}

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
      // Not drawn: what the op put in the pools goes too.
      if (const auto* p = std::get_if<Polyline>(&op.body)) list_.points.resize(p->first);
      if (const auto* a = std::get_if<Area>(&op.body)) list_.points.resize(a->first);
      if (const auto* c = std::get_if<Cell>(&op.body); c != nullptr && c->text_count > 0) list_.text.resize(c->text_first);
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
  list_.grids[id] = Grid{};
  free_grids_.push_back(id);
}

void Interpreter::emit_map_changes() {
  for (const ColourState::Change& c : changes_) put(Op{now_, MapChange{c.entry, c.colour}});
  changes_.clear();
  list_.final_map = colour_.map;
}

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

std::array<bool, 16> Interpreter::running_blinks() const {
  std::array<bool, 16> r{};
  for (size_t i : running_) r[list_.blinks[i].from & 15] = true;
  return r;
}

// ---------------------------------------------------------------------------
// Text.

void Interpreter::draw_cell(const TerminalModel& model, CellContent content, FontClass font, bool underline_ok) {
  Cell cell;
  const pixterm::TextState& t = model.text_state();
  cell.geometry = CellGeometry{point_of(model.cursor()), t.char_width, t.char_height, static_cast<uint8_t>(t.rotation & 3)};
  cell.content = content;
  cell.font = font;
  cell.underline = underline_ok && underline_;
  cell.pel = pel(model);
  const bool mode2 = colour_.mode == 2;
  if (!reverse_) {
    cell.pattern = static_cast<OptIndex>(colour_.drawing);
    cell.ground = mode2 ? static_cast<OptIndex>(colour_.background) : kNone;
  } else {
    cell.pattern = mode2 ? static_cast<OptIndex>(colour_.background) : kNone;
    cell.ground = static_cast<OptIndex>(colour_.drawing);
  }
  if (content == CellContent::Mosaic) cell.separated = underline_;
  cell_ = cell;
}

void Interpreter::flush_accents(const TerminalModel& model) {
  if (accents_.empty()) return;
  // The accents alone, on a no-break space, in the cell they were held for.
  draw_cell(model, CellContent::Glyph, text_font(), true);
  cell_.geometry.origin = point_of(accent_cursor_);
  cell_.text_first = static_cast<uint32_t>(list_.text.size());
  list_.text.push_back(kNoBreakSpace);
  list_.text.insert(list_.text.end(), accents_.begin(), accents_.end());
  cell_.text_count = static_cast<uint8_t>(accents_.size() + 1);
  accents_.clear();
  emit(cell_);
}

void Interpreter::draw_character(const TerminalModel& model, const pixterm::CharacterEvent& ev) {
  const uint8_t code = static_cast<uint8_t>(ev.code & 0x7F);
  char32_t base = 0;  // a glyph's base code point
  FontClass font = text_font();
  CellContent content = CellContent::Space;
  bool underline_ok = true;
  uint8_t mosaic = 0, rule = 0;
  uint32_t grid = kNoGrid;

  if (ev.bytes_per_char == 2) {
    if (ev.final_byte != naplps::kFinalKanji && ev.final_byte != naplps::kFinalKanjiOld) return;
    base = japanese_.kanji(ev.code);
    font = FontClass::Japanese;
    content = base != 0 ? CellContent::Glyph : CellContent::Missing;
  } else if (code == 0x20 && ev.final_byte != naplps::kFinalMosaic && ev.final_byte != naplps::kFinalDrcs) {
    content = CellContent::Space;  // SPACE; in the 96-sets 0x20 is a mosaic or a DRCS code
  } else {
    switch (ev.final_byte) {
      case naplps::kFinalPrimary:
      case naplps::kFinalSetA:
        base = primary_code_point(code, ev.final_byte == naplps::kFinalSetA);
        content = base != 0 ? CellContent::Glyph : CellContent::Space;
        break;
      case naplps::kFinalSupplementary: {
        const SupplementaryCode s = supplementary_code(code);
        switch (s.kind) {
          case SupplementaryKind::None: content = CellContent::Space; break;
          case SupplementaryKind::Spacing: base = s.code_point; content = CellContent::Glyph; break;
          case SupplementaryKind::Rule: rule = code; content = CellContent::Rule; break;
          case SupplementaryKind::NonSpacing:
            // Held for the next spacing character in this cell.
            if (!accents_.empty() && !(accent_cursor_ == model.cursor())) flush_accents(model);
            if (accents_.empty()) accent_cursor_ = model.cursor();
            if (accents_.size() < kMaxAccents) accents_.push_back(s.code_point);
            return;
        }
        break;
      }
      case naplps::kFinalMosaic:
        content = CellContent::Mosaic;
        underline_ok = false;
        if (code == 0x5F) {
          mosaic = 0x5F;
        } else if ((code >= 0x20 && code <= 0x3F) || code >= 0x60) {
          mosaic = static_cast<uint8_t>(code & 0x1F) | (code >= 0x60 ? 0x40 : 0);
        }
        break;
      case naplps::kFinalDrcs:
        grid = code >= 0x20 ? drcs_[code - 0x20] : kNoGrid;
        content = grid != kNoGrid ? CellContent::Drcs : CellContent::Space;
        break;
      case naplps::kFinalKatakana:
      case naplps::kFinalKatakanaAlt:
        base = japanese_.katakana(code);
        font = FontClass::Japanese;
        content = base != 0 ? CellContent::Glyph : CellContent::Space;
        break;
      default:
        return;  // a set that draws nothing
    }
  }

  // Pending accents compose with a glyph or SPACE drawn in their cell.
  const bool composes = !accents_.empty() && accent_cursor_ == model.cursor() &&
                        (content == CellContent::Glyph || content == CellContent::Space);
  if (!accents_.empty() && !composes) flush_accents(model);
  draw_cell(model, content, font, underline_ok);
  cell_.mosaic = mosaic;
  cell_.rule = rule;
  cell_.grid = grid;
  if (composes) {
    cell_.content = CellContent::Glyph;
    cell_.text_first = static_cast<uint32_t>(list_.text.size());
    list_.text.push_back(base != 0 ? base : kNoBreakSpace);
    list_.text.insert(list_.text.end(), accents_.begin(), accents_.end());
    cell_.text_count = static_cast<uint8_t>(accents_.size() + 1);
    accents_.clear();
  } else if (content == CellContent::Glyph) {
    cell_.text_first = static_cast<uint32_t>(list_.text.size());
    list_.text.push_back(base);
    cell_.text_count = 1;
  }
  cell_.ink_from_cursor = cell_.content == CellContent::Glyph && model.advances_by_width(ev) &&
                          profile_.proportional_placement == pixterm::ProportionalPlacement::InkFromCursor;
  emit(cell_);
  last_char_ = ev;
  have_last_char_ = true;
  character_drawn_ = true;
}

void Interpreter::draw_again(const TerminalModel& model) {
  if (!have_last_char_) return;
  draw_character(model, last_char_);
}

void Interpreter::on_character(const TerminalModel& model, const pixterm::CharacterEvent& ev) {
  end_command();
  draw_character(model, ev);
}

// ---------------------------------------------------------------------------
// Controls.

void Interpreter::on_control(const TerminalModel& model, uint8_t c) {
  end_command();
  const bool shift_or_designation = c == naplps::c0::SO || c == naplps::c0::SI || c == naplps::c0::SS2 ||
                                    c == naplps::c0::SS3 || c == naplps::c0::ESC || (c >= 0x20 && c <= 0x2F) ||
                                    (c >= 0x6E && c <= 0x7E);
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
// Blink processes.

void Interpreter::end_blink(size_t process) {
  list_.blinks[process].end = now_;
  running_.erase(std::find(running_.begin(), running_.end(), process));
  if (sink_ != nullptr && list_.blinks.size() > 2 * running_.size() + 32) {
    // Without a list to keep their history, only running processes matter.
    std::vector<BlinkProcess> kept;
    kept.reserve(running_.size());
    for (size_t& i : running_) {
      kept.push_back(list_.blinks[i]);
      i = kept.size() - 1;
    }
    list_.blinks = std::move(kept);
  }
}

void Interpreter::stop_blinks_of(Index entry) {
  for (size_t i = running_.size(); i-- > 0;) {
    if (list_.blinks[running_[i]].from == entry) end_blink(running_[i]);
  }
}

void Interpreter::add_blink(Index from, Index to, int on, int off, int delay) {
  for (size_t i = running_.size(); i-- > 0;) {
    const BlinkProcess& p = list_.blinks[running_[i]];
    if (p.from == from && p.to == to) end_blink(running_[i]);
  }
  if (on == 0 || off == 0 || running_.size() >= kMaxBlinks || !budget_.admit_blink()) return;
  double start = now_;
  if (!running_.empty()) {
    // After the latest start of an ON interval of the most recent process.
    const BlinkProcess& last = list_.blinks[running_.back()];
    const double cycle = (last.on_tenths + last.off_tenths) / 10.0;
    double base = last.start;
    if (now_ > last.start && cycle > 0) base += std::floor((now_ - last.start) / cycle) * cycle;
    start = base + delay / 10.0;
  }
  running_.push_back(list_.blinks.size());
  list_.blinks.push_back(BlinkProcess{from, to, static_cast<uint8_t>(on), static_cast<uint8_t>(off), start,
                                      std::numeric_limits<double>::infinity()});
}

// ---------------------------------------------------------------------------
// PDI commands.

void Interpreter::end_command() {
  if (!in_command_) return;
  in_command_ = false;
  switch (opcode_) {
    case op::RESET:
      if (count_ == 1) apply_reset(bytes_[0], 0x40);
      break;
    case op::TEXTURE:
      if (!texture_done_ && chunk_ > 0) apply_texture();
      break;
    case op::SETCOLOR:
      if (chunk_ > 0 || operand_ == 0) apply_set_colour_operand(chunk_);
      break;
    case op::SELECTCOLOR: apply_select(); break;
    case op::BLINK:
      if (count_ == 0) {
        stop_blinks_of(colour_.drawing);
      } else if (chunk_ > 0) {
        apply_blink_group(chunk_);
      }
      break;
    default: break;
  }
}

void Interpreter::on_pdi_begin(const TerminalModel& model, uint8_t opcode) {
  end_command();
  flush_accents(model);
  opcode_ = opcode;
  in_command_ = true;
  count_ = chunk_ = operand_ = 0;
  wait_valid_ = false;
  texture_done_ = false;
  colour_length_ = model.multi_value_length();
  select_length_ = model.single_value_length();
  three_d_ = model.dimension() == 3;
  figure_.clear();
  if (opcode == op::INCRPOINT) {
    incr_ = IncrementalPoint{};
    incr_.x = model.drawing_point().x;
    incr_.y = model.drawing_point().y;
    incr_.field = model.field();
    incr_.pel = pel(model);
    const int n = model.multi_value_length();
    const int32_t smallest = n <= 4 ? 1 << (14 - 3 * n) : 1;
    if (incr_.pel.dx == 0) incr_.pel.dx = smallest;
    if (incr_.pel.dy == 0) incr_.pel.dy = smallest;
  }
}

void Interpreter::on_pdi_operand(const TerminalModel& model, uint8_t code) {
  const int k = count_;
  count_ = std::min(count_ + 1, 1 << 30);
  switch (opcode_) {
    case op::RESET:
      if (k < 2) bytes_[static_cast<size_t>(k)] = code;
      if (k == 1) apply_reset(bytes_[0], bytes_[1]);
      return;
    case op::TEXTURE:
      if (k == 0) {
        const naplps::TextureFields f = naplps::texture_fields(code);
        line_texture_ = static_cast<LineTexture>(f.line);
        highlight_ = f.highlight != 0;
        pattern_ = f.pattern;
        chunk_ = 0;
        return;
      }
      if (!texture_done_ && chunk_ < colour_length_) {
        bytes_[static_cast<size_t>(chunk_++)] = code;
        if (chunk_ == colour_length_) apply_texture();
      }
      return;
    case op::SETCOLOR: {
      const int n = std::clamp<int>(colour_length_, 1, 8);
      bytes_[static_cast<size_t>(chunk_++)] = code;
      if (chunk_ == n) apply_set_colour_operand(n);
      return;
    }
    case op::WAIT:
      if (k == 0) {
        wait_valid_ = code == op::kWaitFixedByte;
      } else if (wait_valid_) {
        const int t = code & 0x3F;
        pause_ += t == 0 ? 0.05 : t / 10.0;
      }
      return;
    case op::SELECTCOLOR:
      if (k < static_cast<int>(bytes_.size())) bytes_[static_cast<size_t>(k)] = code;
      return;
    case op::BLINK: {
      const int m = std::clamp<int>(select_length_, 1, 4);
      bytes_[static_cast<size_t>(chunk_++)] = code;
      if (chunk_ == m + 3) apply_blink_group(chunk_);
      return;
    }
    case op::INCRPOINT: incremental_point_byte(model, code); return;
    default: return;
  }
}

void Interpreter::on_pdi_end(const TerminalModel&) { end_command(); }

void Interpreter::apply_reset(uint8_t b1, uint8_t b2) {
  if (b1 < 0x40) return;
  if (b2 < 0x40) b2 = 0x40;
  // Byte 1: the colour mode, then the screen.
  const int colour_field = (b1 >> 1) & 3;
  if (colour_field != 0) {
    colour_.reset_mode(colour_field, changes_);
    emit_map_changes();
  }
  switch ((b1 >> 3) & 7) {
    case 1:
    case 7: emit(Clear{0}); break;
    case 2:
    case 5:
    case 6: emit(Clear{colour_.drawing}); break;
    default: break;  // the border is not shown
  }
  // Byte 2.
  if (b2 & 0x01) {
    reverse_ = false;
    underline_ = false;
  }
  if (b2 & 0x02) {
    while (!running_.empty()) end_blink(running_.back());
  }
  if (b2 & 0x08) {
    line_texture_ = LineTexture::Solid;
    pattern_ = 0;
    highlight_ = false;
    mask_size_ = kDefaultMaskSize;
  }
  if (b2 & 0x10) macro_reset_ = true;
  if (b2 & 0x20) {
    for (uint32_t& g : drcs_) {
      release_grid(g);
      g = kNoGrid;
    }
    if (target_ == Target::Drcs && options_.buffers != nullptr) options_.buffers->paint(Clear{0});
  }
}

void Interpreter::apply_texture() {
  // The mask size, decoded as coordinates are; the dimension is the model's.
  mask_size_ = decode_coordinates(bytes_.data(), chunk_, colour_length_, three_d_);
  texture_done_ = true;  // further bytes are ignored
}

void Interpreter::apply_select() {
  const int m = std::clamp<int>(select_length_, 1, 4);
  const int n = std::min(count_, static_cast<int>(bytes_.size()));
  const int operands = std::min(2, (n + m - 1) / m);
  const Index a = operands >= 1 ? map_entry(&bytes_[0], m) : 0;
  const Index g = operands >= 2 ? map_entry(&bytes_[static_cast<size_t>(m)], m) : 0;
  colour_.select(operands, a, g);
}

void Interpreter::apply_set_colour_operand(int n) {
  const int length = std::clamp<int>(colour_length_, 1, 8);
  const MapColour value = n == 0 ? MapColour{0, 0, 0, true} : colour_value(bytes_.data(), n, length);
  const int k = operand_++;
  chunk_ = 0;
  if (k == 0 || colour_.mode == 0) {
    colour_.set_colour(value, running_blinks(), changes_);
    set_colour_entry_ = colour_.drawing;
  } else {
    const int next = set_colour_entry_ < 0 ? -1 : next_map_address(set_colour_entry_);
    set_colour_entry_ = next;
    if (next >= 0) colour_.write_entry(static_cast<Index>(next), value, changes_);
  }
  emit_map_changes();
}

void Interpreter::apply_blink_group(int n) {
  const int m = std::clamp<int>(select_length_, 1, 4);
  chunk_ = 0;
  const int k = operand_++;
  if (k == 0) {
    blink_from_ = colour_.drawing;
  } else {
    blink_from_ = blink_from_ < 0 ? -1 : next_map_address(blink_from_);
  }
  if (blink_from_ < 0) return;
  const Index to = map_entry(&bytes_[0], m);
  const int on = n > m ? bytes_[static_cast<size_t>(m)] & 0x3F : 0;
  const int off = n > m + 1 ? bytes_[static_cast<size_t>(m + 1)] & 0x3F : 0;
  const int delay = n > m + 2 ? bytes_[static_cast<size_t>(m + 2)] & 0x3F : 0;
  add_blink(static_cast<Index>(blink_from_), to, on, off, delay);
}

// INCREMENTAL POINT: a raster of colours deposited pel by pel in the field.
void Interpreter::incremental_point_byte(const TerminalModel& model, uint8_t code) {
  IncrementalPoint& s = incr_;
  if (s.done) return;
  auto fits = [&s](int32_t x, int32_t y) {
    const int32_t xa = std::min(x, x + s.pel.dx), xb = std::max(x, x + s.pel.dx);
    const int32_t ya = std::min(y, y + s.pel.dy), yb = std::max(y, y + s.pel.dy);
    return xa >= s.field.x_min && xb <= s.field.x_max && ya >= s.field.y_min && yb <= s.field.y_max;
  };
  if (!s.active) {
    s.packing = code & 0x3F;
    if (s.packing == 0 || s.packing > 48 || !fits(s.x, s.y)) {
      s.done = true;
      return;
    }
    s.active = true;
    return;
  }
  if (s.wrap) {
    s.wrap = false;
    s.x = s.pel.dx > 0 ? s.field.x_min : s.field.x_max;
    if (fits(s.x, s.y + s.pel.dy)) {
      s.y += s.pel.dy;
    } else {
      Scroll sc;
      sc.kind = Scroll::Kind::Field;
      sc.bounds = Box{s.field.x_min, s.field.y_min, s.field.x_max, s.field.y_max};
      sc.shift = Point{0, -s.pel.dy};
      sc.carried = s.carried;
      sc.fill = colour_.mode == 2 ? colour_.background : Index{0};
      // Only differences of whole rows matter: keep the sum within one
      // display height.
      const int32_t d = profile_.display_height;
      s.carried = ((s.carried - s.pel.dy) % d + d) % d;
      s.scrolled = true;
      emit(sc);
    }
    if (!fits(s.x, s.y)) {
      s.wrap = true;  // this byte is spent on the attempt
      return;
    }
  }
  s.bits = s.bits << 6 | (code & 0x3F);
  s.nbits += 6;
  while (s.nbits >= s.packing) {
    const uint64_t pel_code = (s.bits >> (s.nbits - s.packing)) & ((uint64_t{1} << s.packing) - 1);
    s.nbits -= s.packing;
    Index index;
    if (colour_.mode == 0) {
      uint32_t g = 0, r = 0, b = 0;
      int ng = 0, nr = 0, nb = 0;
      for (int i = 0; i < s.packing; ++i) {
        const uint32_t bit = (pel_code >> (s.packing - 1 - i)) & 1;
        switch (i % 3) {
          case 0: g = g << 1 | bit; ++ng; break;
          case 1: r = r << 1 | bit; ++nr; break;
          default: b = b << 1 | bit; ++nb; break;
        }
      }
      const Index keep = colour_.drawing;
      colour_.set_colour(MapColour{three_bits(g, ng), three_bits(r, nr), three_bits(b, nb), false}, running_blinks(),
                         changes_);
      index = colour_.drawing;
      colour_.drawing = keep;
      emit_map_changes();
    } else {
      index = static_cast<Index>(s.packing >= 4 ? (pel_code >> (s.packing - 4)) & 15 : (pel_code << (4 - s.packing)) & 15);
    }
    emit(Stamp{Point{s.x, s.y}, s.pel, index});
    s.x += s.pel.dx;
    if (!fits(s.x, s.y)) {
      s.nbits = 0;  // the rest of this byte is dropped
      s.wrap = true;
      break;
    }
  }
  (void)model;
}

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
    af = make_arc(figure_, options_.width);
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
      arc_index = static_cast<uint32_t>(list_.arcs.size());
      list_.arcs.push_back(*af.shape);
    }
  }
  if (pts->empty()) return;
  emit_figure(model, *pts, filled, closed, highlight_closed, shape, arc_index);
}

// One vertex is a stamp; an outline is a polyline; a filled figure is an
// area, even of one or two distinct points: then its outline takes the fill
// pattern and the highlight.
void Interpreter::emit_figure(const TerminalModel& model, std::vector<Point>& pts, bool filled, bool closed,
                              bool highlight_closed, Shape shape, uint32_t arc_index) {
  if (!filled && pts.size() == 1) {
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

// ---------------------------------------------------------------------------
// Definitions and the end.

void Interpreter::begin_drcs(const TerminalModel& model, uint8_t code) {
  const int64_t w = std::max<int64_t>(1, std::abs(static_cast<int64_t>(model.text_state().char_width)));
  const int64_t h = std::max<int64_t>(1, std::abs(static_cast<int64_t>(model.text_state().char_height)));
  GridMapping m;
  m.cols = static_cast<int32_t>(std::clamp<int64_t>((w + 16) / 32, 1, kMaxDrcsElements));
  m.rows = static_cast<int32_t>(std::clamp<int64_t>((h + 16) / 32, 1, kMaxDrcsElements));
  if (w >= h) {
    m.w_num = 8192, m.w_den = 1, m.h_num = 8192 * h, m.h_den = w;
  } else {
    m.w_num = 8192 * w, m.w_den = h, m.h_num = 8192, m.h_den = 1;
  }
  target_ = Target::Drcs;
  target_code_ = code & 0x7F;
  buffer_mapping_ = m;
  if (options_.buffers != nullptr) options_.buffers->begin(m, list_);
}

void Interpreter::begin_mask(uint8_t mask) {
  const int64_t w = std::max<int64_t>(1, std::abs(static_cast<int64_t>(mask_size_.dx)));
  const int64_t h = std::max<int64_t>(1, std::abs(static_cast<int64_t>(mask_size_.dy)));
  GridMapping m;
  m.cols = kMaskElements;
  m.rows = kMaskElements;
  if (w >= h) {
    m.w_num = 8192, m.w_den = 1, m.h_num = 8192 * h, m.h_den = w;
  } else {
    m.w_num = 8192 * w, m.w_den = h, m.h_num = 8192, m.h_den = 1;
  }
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

void Interpreter::finish(const TerminalModel& model) {
  end_command();
  flush_accents(model);
  flush_scroll();
  list_.final_map = colour_.map;
}

}  // namespace render
