// The interpreter's PDI commands: the operand values the model hands on
// (RESET, TEXTURE, SET COLOR, SELECT COLOR, WAIT, BLINK), the bytes it reads
// itself (INCREMENTAL POINT) and the blink processes they start.
#include "render/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "naplps/naplps.h"
#include "render/interpreter_parts.h"

namespace render {

using namespace interpreter_parts;

// ---------------------------------------------------------------------------
// Blink processes.

void Interpreter::end_blink(size_t process) {
  // `process` must be an index found in `running_`, since the erase needs an element to take out.
  // The entry itself stays in the list with its end time.
  list_.blinks[process].end = now_;
  running_.erase(std::find(running_.begin(), running_.end(), process));
  // With 4 processes running, this compacts once the list passes 40 entries, so the copying is
  // spread over many ends and the list stays bounded.
  if (sink_ != nullptr && list_.blinks.size() > 2 * running_.size() + 32) {
    // Without a list to keep their history, only running processes matter.
    std::vector<BlinkProcess> kept;
    kept.reserve(running_.size());
    for (size_t& i : running_) {
      kept.push_back(list_.blinks[i]);
      // The reference rewrites each running index to its new place. The order is kept, so
      // `running_.back()` is still the most recent process, but an index a caller copied earlier
      // no longer holds.
      i = kept.size() - 1;
    }
    list_.blinks = std::move(kept);
  }
}

void Interpreter::stop_blinks_of(Index entry) {
  // Backwards, because end_blink erases element i and moves down only the ones already visited.
  // The index is read from `running_` on every turn, as a compaction may have renumbered it.
  for (size_t i = running_.size(); i-- > 0;) {
    if (list_.blinks[running_[i]].from == entry) end_blink(running_[i]);
  }
}

void Interpreter::add_blink(Index from, Index to, int on, int off, int delay) {
  // A process with the same pair of entries is replaced. This comes before the checks below, so a
  // group with a zero interval still ends the old process and starts none. `p` may dangle once
  // end_blink has compacted the list.
  for (size_t i = running_.size(); i-- > 0;) {
    const BlinkProcess& p = list_.blinks[running_[i]];
    if (p.from == from && p.to == to) end_blink(running_[i]);
  }
  // The budget is asked last, so a group refused for another reason never reaches it.
  if (on == 0 || off == 0 || running_.size() >= kMaxBlinks || !budget_.admit_blink()) return;
  double start = now_;
  if (!running_.empty()) {
    // After the latest start of an ON interval of the most recent process.
    const BlinkProcess& last = list_.blinks[running_.back()];
    const double cycle = (last.on_tenths + last.off_tenths) / 10.0;
    double base = last.start;
    // Whole cycles are added to the last start. With a start of 10 s, 5 tenths on and 5 off, and
    // now at 12.3 s, the base is 12 s; a delay of 3 tenths then gives 12.3 s. A short delay can
    // put the start before now, and with no process running the delay is not used.
    if (now_ > last.start && cycle > 0) base += std::floor((now_ - last.start) / cycle) * cycle;
    start = base + delay / 10.0;
  }
  // The size is taken before the push, so it is the index of the entry about to be added.
  running_.push_back(list_.blinks.size());
  list_.blinks.push_back(BlinkProcess{from, to, static_cast<uint8_t>(on), static_cast<uint8_t>(off), start,
                                      std::numeric_limits<double>::infinity()});
}

// ---------------------------------------------------------------------------
// PDI commands.

void Interpreter::end_command() {
  // Reached from the end of a command, the start of the next and a character; the flag makes the
  // work happen once per command.
  if (!in_command_) return;
  in_command_ = false;
  switch (opcode_) {
    case op::SETCOLOR:
      // A SET COLOR without operands still sets a colour: zero bytes give the transparent value.
      if (values_ == 0) apply_set_colour_operand(0);
      break;
    // SELECT COLOR waits until here because the number of its operands decides what is selected.
    case op::SELECTCOLOR: apply_select(); break;
    case op::BLINK:
      if (values_ == 0) stop_blinks_of(colour_.drawing);
      break;
    default: break;
  }
}

void Interpreter::on_pdi_begin(const TerminalModel& model, uint8_t opcode) {
  // end_command reads the old opcode and counters, so it must run before they are overwritten.
  // Held accents are drawn before this command can change the attributes they take.
  end_command();
  flush_accents(model);
  opcode_ = opcode;
  in_command_ = true;
  values_ = select_bytes_ = operand_ = 0;
  wait_valid_ = false;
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
    // A zero pel would never move the raster on, so it gets the smallest step that n operand bytes
    // can express: 32 for n = 3, 4 for n = 4, and 1 from n = 5 up.
    const int32_t smallest = n <= 4 ? 1 << (14 - 3 * n) : 1;
    if (incr_.pel.dx == 0) incr_.pel.dx = smallest;
    if (incr_.pel.dy == 0) incr_.pel.dy = smallest;
  }
}

void Interpreter::on_pdi_operand(const TerminalModel& model, uint8_t code) {
  if (opcode_ == op::INCRPOINT) incremental_point_byte(model, code);
}

void Interpreter::on_pdi_value(const TerminalModel&, const uint8_t* b, int n) {
  // `k` is this value's place in the command, from 0. The count stops at a ceiling so that endless
  // operands cannot overflow it.
  const int k = values_;
  values_ = std::min(values_ + 1, 1 << 30);
  switch (opcode_) {
    case op::RESET: apply_reset(b, n); return;
    case op::TEXTURE:
      if (k == 0) {
        const naplps::TextureFields f = naplps::texture_fields(b[0]);
        line_texture_ = static_cast<LineTexture>(f.line);
        highlight_ = f.highlight != 0;
        pattern_ = f.pattern;
      } else if (k == 1) {
        std::copy_n(b, n, bytes_.begin());
        apply_texture(n);  // further bytes are ignored
      }
      return;
    case op::SETCOLOR:
      std::copy_n(b, n, bytes_.begin());
      apply_set_colour_operand(n);
      return;
    case op::WAIT:
      if (k == 0) {
        // If the first value is not the fixed byte, the later ones add no pause.
        wait_valid_ = b[0] == op::kWaitFixedByte;
      } else if (wait_valid_) {
        const int t = b[0] & 0x3F;
        // In tenths of a second: 25 adds 2.5 s, and 0 counts as 0.05 s. Pauses add up until
        // take_pause clears them.
        pause_ += t == 0 ? 0.05 : t / 10.0;
      }
      return;
    case op::SELECTCOLOR:
      // The first operands are kept, byte after byte.
      for (int i = 0; i < n && select_bytes_ < static_cast<int>(bytes_.size()); ++i) {
        // apply_select reads at most two addresses of four bytes, so what does not fit here is not
        // missed.
        bytes_[static_cast<size_t>(select_bytes_++)] = b[i];
      }
      return;
    case op::BLINK:
      std::copy_n(b, n, bytes_.begin());
      apply_blink_group(n);
      return;
    default: return;
  }
}

void Interpreter::on_pdi_end(const TerminalModel&) { end_command(); }

void Interpreter::apply_reset(const uint8_t* b, int n) {
  const naplps::ResetFields first = naplps::reset_fields(b[0]);
  // A missing second byte counts as 0x40: no flags.
  const naplps::ResetFlags flags = naplps::reset_flags(n > 1 ? b[1] : naplps::kOperandBit);
  // Byte 1: the colour mode, then the screen (the field named blink).
  if (first.colour_mode != 0) {
    // The mode goes first, so a clear to the drawing colour below uses the colour that reset_mode
    // leaves.
    colour_.reset_mode(first.colour_mode, changes_);
    emit_map_changes();
  }
  switch (first.blink) {
    case 1:
    case 7: emit(Clear{0}); break;
    case 2:
    case 5:
    case 6: emit(Clear{colour_.drawing}); break;
    default: break;  // the border is not shown
  }
  // Byte 2.
  if (flags.text) {
    reverse_ = false;
    underline_ = false;
  }
  if (flags.blink) {
    while (!running_.empty()) end_blink(running_.back());
  }
  if (flags.texture) {
    line_texture_ = LineTexture::Solid;
    pattern_ = 0;
    highlight_ = false;
    mask_size_ = kDefaultMaskSize;
  }
  if (flags.macros) macro_reset_ = true;
  if (flags.drcs) {
    // Without a grid a code draws as a space until it is defined again. A definition in progress
    // has its buffer blanked as well.
    for (uint32_t& g : drcs_) {
      release_grid(g);
      g = kNoGrid;
    }
    if (target_ == Target::Drcs && options_.buffers != nullptr) options_.buffers->paint(Clear{0});
  }
}

void Interpreter::apply_texture(int n) {
  // The mask size, decoded as coordinates are; the dimension is the model's.
  mask_size_ = decode_coordinates(bytes_.data(), n, colour_length_, three_d_);
}

void Interpreter::apply_select() {
  const int m = std::clamp<int>(select_length_, 1, 4);
  const int n = select_bytes_;
  // Rounded up, so a partial address counts: 3 bytes at length 2 make two operands, the second of
  // one byte.
  const int operands = std::min(2, (n + m - 1) / m);
  // An address cut short has the bytes there are, the missing bits zero.
  auto entry = [&](int at) { return map_entry(&bytes_[static_cast<size_t>(at)], std::min(m, n - at)); };
  const Index a = operands >= 1 ? entry(0) : 0;
  const Index g = operands >= 2 ? entry(m) : 0;
  colour_.select(operands, a, g);
}

void Interpreter::apply_set_colour_operand(int n) {
  const int length = std::clamp<int>(colour_length_, 1, 8);
  const MapColour value = n == 0 ? MapColour{0, 0, 0, true} : colour_value(bytes_.data(), n, length);
  const int k = operand_++;
  // In mode 0 every operand sets the drawing colour. In the other modes only the first goes
  // through set_colour, and the rest are written to the map addresses that follow.
  if (k == 0 || colour_.mode == 0) {
    colour_.set_colour(value, running_blinks(), changes_);
    set_colour_entry_ = colour_.drawing;
  } else {
    // Once the addresses run out the entry stays at -1, and further operands are dropped.
    const int next = set_colour_entry_ < 0 ? -1 : next_map_address(set_colour_entry_);
    set_colour_entry_ = next;
    if (next >= 0) colour_.write_entry(static_cast<Index>(next), value, changes_);
  }
  emit_map_changes();
}

void Interpreter::apply_blink_group(int n) {
  const int m = std::clamp<int>(select_length_, 1, 4);
  const int k = operand_++;
  // The first group blinks the drawing colour, later ones the map addresses after it, until those
  // run out.
  if (k == 0) {
    blink_from_ = colour_.drawing;
  } else {
    blink_from_ = blink_from_ < 0 ? -1 : next_map_address(blink_from_);
  }
  if (blink_from_ < 0) return;
  const Index to = map_entry(&bytes_[0], std::min(m, n));  // the bytes there are, at least one
  // A group is m address bytes, then on, off and delay. Missing bytes count as 0, and a zero
  // interval makes add_blink only stop the same pair.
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
    // The pel's sides can be negative, so its edges are put in order before they are compared with
    // the field.
    const int32_t xa = std::min(x, x + s.pel.dx), xb = std::max(x, x + s.pel.dx);
    const int32_t ya = std::min(y, y + s.pel.dy), yb = std::max(y, y + s.pel.dy);
    return xa >= s.field.x_min && xb <= s.field.x_max && ya >= s.field.y_min && yb <= s.field.y_max;
  };
  if (!s.active) {
    // The first byte is not picture data: it gives the bits per pel, 1 to 48.
    s.packing = code & 0x3F;
    if (s.packing == 0 || s.packing > 48 || !fits(s.x, s.y)) {
      s.done = true;
      return;
    }
    s.active = true;
    return;
  }
  // The move to the next row waits for another byte, so a raster that ends exactly at the edge of
  // the field does not scroll it.
  if (s.wrap) {
    s.wrap = false;
    s.x = s.pel.dx > 0 ? s.field.x_min : s.field.x_max;
    if (fits(s.x, s.y + s.pel.dy)) {
      s.y += s.pel.dy;
    } else {
      Scroll sc;
      sc.kind = Scroll::Kind::Field;
      sc.bounds = Box{s.field.x_min, s.field.y_min, s.field.x_max, s.field.y_max};
      // y stays where it is and the picture moves by one pel height the other way, which frees the
      // row for new pels.
      sc.shift = Point{0, -s.pel.dy};
      sc.carried = s.carried;
      sc.fill = colour_.mode == 2 ? colour_.background : Index{0};
      // Only differences of whole rows matter: keep the sum within one
      // display height.
      const int32_t d = profile_.display_height;
      // With a height of 200 and a pel height of 8, 0 becomes 192, then 184. The op above carries
      // the sum from before its own shift.
      s.carried = ((s.carried - s.pel.dy) % d + d) % d;
      s.scrolled = true;
      emit(sc);
    }
    if (!fits(s.x, s.y)) {
      s.wrap = true;  // this byte is spent on the attempt
      return;
    }
  }
  // At most 47 bits are left over from earlier bytes, so 53 is the most that wait here.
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
        // Bits are dealt to green, red and blue in turn from the top: 110100 gives green 11, red
        // 10 and blue 00.
        switch (i % 3) {
          case 0: g = g << 1 | bit; ++ng; break;
          case 1: r = r << 1 | bit; ++nr; break;
          default: b = b << 1 | bit; ++nb; break;
        }
      }
      // set_colour also moves the drawing colour, which must be the same after the raster as
      // before.
      const Index keep = colour_.drawing;
      colour_.set_colour(MapColour{three_bits(g, ng), three_bits(r, nr), three_bits(b, nb), false}, running_blinks(),
                         changes_);
      index = colour_.drawing;
      colour_.drawing = keep;
      emit_map_changes();
    } else {
      // The top four bits count, and shorter codes are filled with zeros on the right: 101101
      // gives 11, and 10 gives 8.
      index = static_cast<Index>(s.packing >= 4 ? (pel_code >> (s.packing - 4)) & 15 : (pel_code << (4 - s.packing)) & 15);
    }
    emit(Stamp{Point{s.x, s.y}, s.pel, index});
    s.x += s.pel.dx;
    if (!fits(s.x, s.y)) {
      // Each row therefore starts on a fresh byte.
      s.nbits = 0;  // the rest of this byte is dropped
      s.wrap = true;
      break;
    }
  }
  (void)model;
}

}  // namespace render
