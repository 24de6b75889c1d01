// The terminal model's PDI decoder: collects the operands of each command
// and moves the positions, the field and the text attributes as the drawing,
// FIELD, TEXT, DOMAIN and RESET commands do. Nothing is drawn.
#include <algorithm>

#include "terminal/terminal.h"
#include "naplps/naplps.h"

namespace pixterm {

namespace {

using Handler = PdiCollector::Handler;

struct OpcodeRow {
  Handler handler;
  bool sets_variant;
  uint8_t variant;
};

// Handlers and variant bits by opcode - 0x20.
constexpr std::array<OpcodeRow, 32> kOpcodes = {{
    {Handler::Reset, false, 0},      // RESET
    {Handler::Domain, false, 0},     // DOMAIN
    {Handler::Text, false, 0},       // TEXT
    {Handler::Consume, false, 0},    // TEXTURE
    {Handler::Point, true, 0x00},    // PSETA
    {Handler::Point, true, 0x01},    // PSETR
    {Handler::Point, true, 0x10},    // POINTA
    {Handler::Point, true, 0x11},    // POINTR
    {Handler::Line, true, 0x00},     // LINEA
    {Handler::Line, true, 0x01},     // LINER
    {Handler::Line, true, 0x08},     // SLINEA
    {Handler::Line, true, 0x09},     // SLINER
    {Handler::Figure, true, 0x20},   // ARCL
    {Handler::Figure, true, 0x24},   // ARCF
    {Handler::Figure, true, 0x28},   // SARCL
    {Handler::Figure, true, 0x2C},   // SARCF
    {Handler::Rectangle, true, 0x00},  // RECTL
    {Handler::Rectangle, true, 0x04},  // RECTF
    {Handler::Rectangle, true, 0x08},  // SRECTL
    {Handler::Rectangle, true, 0x0C},  // SRECTF
    {Handler::Figure, true, 0x00},   // POLYL
    {Handler::Figure, true, 0x04},   // POLYF
    {Handler::Figure, true, 0x08},   // SPOLYL
    {Handler::Figure, true, 0x0C},   // SPOLYF
    {Handler::Field, false, 0},      // FIELD
    {Handler::None, false, 0},       // INCRPOINT: not kept, its operands are ignored
    {Handler::None, false, 0},       // INCRLINE
    {Handler::None, false, 0},       // INCRPOLY
    {Handler::Consume, false, 0},    // SETCOLOR
    {Handler::Consume, false, 0},    // WAIT
    {Handler::Consume, false, 0},    // SELECTCOLOR
    {Handler::None, false, 0},       // BLINK
}};
static_assert(kOpcodes.size() == naplps::kPdiNames.size());

constexpr int16_t kUnit = 8192;  // the unit screen, in model units

// Bits of the RESET flag word (first operand byte high, second low).
constexpr uint16_t kResetDomain = 0x0100;
constexpr uint16_t kResetField = 0x0004;
constexpr uint16_t kResetText = 0x0001;

}  // namespace

void TerminalModel::pdi_feed(uint8_t code) {
  if (pdi_.state == PdiCollector::State::PdiOperands) {
    if (pdi_.collected >= 0 && pdi_.collected < static_cast<int16_t>(pdi_.buffer.size())) {
      pdi_.buffer[pdi_.collected] = code;
    }
    pdi_.collected = low16(pdi_.collected + 1);
    pdi_.last_code = code;
    if (code >= naplps::pdi::kFirstOperand) {
      if (observer_ != nullptr) observer_->on_pdi_operand(*this, code);
      if (pdi_.collected >= pdi_.wanted) {
        pdi_call_handler();
        pdi_.collected = 0;
      }
      return;
    }
    // An opcode, or the end from another set: the chunk so far, possibly cut
    // short, goes to the handler, and the command ends.
    pdi_call_handler();
    pdi_collect(0);
    if (observer_ != nullptr) observer_->on_pdi_end(*this);
  }

  pdi_.calls = 0;
  if (naplps::pdi::is_opcode(code)) {
    if (observer_ != nullptr) observer_->on_pdi_begin(*this, code);
    pdi_.opcode = code;
    const OpcodeRow& row = kOpcodes[code - naplps::pdi::kFirstOpcode];
    pdi_.handler = row.handler;
    if (row.sets_variant) pdi_.variant = row.variant;
    if (row.handler == Handler::None && rules_ == RuleSet::Standard) {
      // The standard terminal decodes the incremental commands, and BLINK's
      // operands belong to it.
      switch (code) {
        case naplps::pdi::INCRPOINT: pdi_.handler = Handler::IncrementalPoint; break;
        case naplps::pdi::INCRLINE: pdi_.handler = Handler::IncrementalLine; break;
        case naplps::pdi::INCRPOLY: pdi_.handler = Handler::IncrementalPolygon; break;
        default: pdi_.handler = Handler::Consume; break;
      }
    }
    if (pdi_.handler == Handler::None) pdi_collect(0);
  }
  if (pdi_.handler != Handler::None) {
    pdi_call_handler();
    pdi_.collected = 0;
  }
}

void TerminalModel::pdi_collect(int16_t n) {
  if (n > 0) {
    pdi_.state = PdiCollector::State::PdiOperands;
    pdi_.wanted = n;
  } else {
    pdi_.state = PdiCollector::State::Idle;
    pdi_.handler = Handler::None;
  }
}

void TerminalModel::pdi_call_handler() {
  const int16_t n = pdi_.calls;
  pdi_.calls = n < 0x7FFF ? static_cast<int16_t>(n + 1) : static_cast<int16_t>(n - 1);
  switch (pdi_.handler) {
    case Handler::None: return;
    case Handler::Reset: reset_handler(n); return;
    case Handler::Domain: domain_handler(n); return;
    case Handler::Text: text_handler(n); return;
    case Handler::Consume: value_handler(n); return;
    case Handler::Point: point_handler(n); return;
    case Handler::Line: line_handler(n); return;
    case Handler::Rectangle: rectangle_handler(n); return;
    case Handler::Figure: figure_handler(n); return;
    case Handler::Field: field_handler(n); return;
    case Handler::IncrementalPoint: incremental_point_handler(n); return;
    case Handler::IncrementalLine: incremental_line_handler(n, false); return;
    case Handler::IncrementalPolygon: incremental_line_handler(n, true); return;
  }
}

// The operand value just collected goes to the observer: the whole chunk,
// or the bytes before the code that cut it short (none: nothing is heard).
// The number of bytes handed on.
int TerminalModel::hand_on_value() {
  const bool cut_short = pdi_.last_code < naplps::pdi::kFirstOperand;
  const int bytes = cut_short ? pdi_.collected - 1 : pdi_.collected;
  if (bytes > 0 && observer_ != nullptr) observer_->on_pdi_value(*this, pdi_.buffer.data(), bytes);
  return bytes;
}

// Texture, colours, colour selection, waiting and blinking are not tracked:
// their operand values are handed on whole until the command ends.
void TerminalModel::value_handler(int16_t n) {
  if (n > 0) {
    const bool cut_short = pdi_.last_code < naplps::pdi::kFirstOperand;
    hand_on_value();
    if (cut_short) return;
  }
  int16_t length = 1;  // WAIT, and TEXTURE's first byte and what follows its mask size
  switch (pdi_.opcode) {
    case naplps::pdi::TEXTURE:
      if (n == 1) length = multi_value_length_;
      break;
    case naplps::pdi::SETCOLOR: length = multi_value_length_; break;
    case naplps::pdi::SELECTCOLOR: length = single_value_length_; break;
    case naplps::pdi::BLINK: length = static_cast<int16_t>(single_value_length_ + 3); break;
    default: break;
  }
  pdi_collect(length);
}

bool TerminalModel::decode_multi_value() {
  if (pdi_.buffer[0] < naplps::pdi::kFirstOperand) return false;
  if (!three_d_ && multi_value_length_ == 3 && pdi_.collected >= 3 && pdi_.buffer[1] >= naplps::pdi::kFirstOperand &&
      pdi_.buffer[2] >= naplps::pdi::kFirstOperand) {
    // The default length with all three bytes there: the general decoding
    // (naplps::coordinates) unrolled.
    const int32_t b0 = pdi_.buffer[0], b1 = pdi_.buffer[1], b2 = pdi_.buffer[2];
    const int32_t x = 0x2000 * ((b0 >> 3) & 7) + 0x400 * ((b1 >> 3) & 7) + 0x80 * ((b2 >> 3) & 7);
    const int32_t y = 0x2000 * (b0 & 7) + 0x400 * (b1 & 7) + 0x80 * (b2 & 7);
    operand_ = {static_cast<int16_t>(low16(x) / 4), static_cast<int16_t>(low16(y) / 4)};
    return true;
  }
  // The bytes there are, up to the length: a chunk cut short ends early.
  const int length = std::min<int>({multi_value_length_, static_cast<int>(pdi_.buffer.size()), pdi_.collected});
  int n = 0;
  while (n < length && pdi_.buffer[static_cast<size_t>(n)] >= naplps::pdi::kFirstOperand) ++n;
  const naplps::Coordinates c = naplps::coordinates(pdi_.buffer.data(), n, three_d_);
  operand_ = {c.x, c.y};
  return true;
}

void TerminalModel::move_absolute() {
  previous_position_ = current_position_;
  current_position_ = operand_;
}

void TerminalModel::move_relative() {
  previous_position_ = current_position_;
  current_position_ = {low16(current_position_.x + operand_.x), low16(current_position_.y + operand_.y)};
}

void TerminalModel::reset_by_flags(uint16_t flags) {
  if (flags & kResetDomain) {
    multi_value_length_ = naplps::kDefaultMultiValueLength;
    single_value_length_ = naplps::kDefaultSingleValueLength;
    three_d_ = false;
    logical_pel_ = {};
  }
  // Colour mode, blink and texture resets change nothing tracked.
  if (rules_ == RuleSet::Standard) {
    // The field is a text parameter: the text reset resets it, and the
    // drawing point moves only with the cursor it homes.
    if (flags & kResetText) text_reset();
    return;
  }
  if (flags & kResetField) set_field(0, 0, kUnit, kUnit);
  if (flags & kResetText) text_reset();
  set_position(0, 0);  // every RESET puts the drawing point at the origin
}

void TerminalModel::reset_handler(int16_t n) {
  if (n == 0) {
    pdi_collect(2);
    return;
  }
  if (n == 1) {
    // The flags are handed on before the model resets: both bytes, or the
    // first when the command is cut short after it.
    const int bytes = hand_on_value();
    if (bytes > 0) {
      uint16_t flags = static_cast<uint16_t>(pdi_.buffer[0] << 8);
      if (bytes > 1) flags = static_cast<uint16_t>(flags | pdi_.buffer[1]);
      reset_by_flags(flags);
    }
  }
  pdi_collect(0);
}

void TerminalModel::domain_handler(int16_t n) {
  if (n == 0) {
    pdi_collect(1);
    return;
  }
  const uint8_t b = pdi_.buffer[0];
  if (n == 1 && b >= naplps::pdi::kFirstOperand) {
    const naplps::DomainFields f = naplps::domain_fields(b);
    multi_value_length_ = static_cast<int16_t>(f.multi_value + 1);
    single_value_length_ = static_cast<int16_t>(f.single_value + 1);
    if (rules_ == RuleSet::Standard) three_d_ = f.dimension != 0;
    pdi_collect(multi_value_length_);  // the pel size, read with the new length
    return;
  }
  // The standard terminal keeps the pel size, read with the new length and
  // dimension; a missing one leaves it.
  if (n == 2 && rules_ == RuleSet::Standard && decode_multi_value()) logical_pel_ = operand_;
  pdi_collect(0);
}

void TerminalModel::apply_text_attributes() {
  const TextAttributes& a = text_attributes_;
  text_.char_spacing = static_cast<uint8_t>(a.char_spacing & 3);
  text_.path = static_cast<uint8_t>(a.path & 3);
  text_.rotation = static_cast<uint8_t>(a.rotation & 3);
  text_.cursor_style = static_cast<uint8_t>(a.cursor_style & 3);
  text_.move_attribute = static_cast<uint8_t>(a.move_attribute & 3);
  text_.row_spacing = static_cast<uint8_t>(a.row_spacing & 3);
  set_char_size(a.width, a.height);  // a new rotation or spacing takes effect here
  if (rules_ == RuleSet::Standard) {
    // The standard terminal keeps the new cell on the unit screen and aligns
    // the drawing point with the cursor afresh.
    pull_back(kUnit);
    follow_cursor();
  }
}

void TerminalModel::text_handler(int16_t n) {
  if (n == 0) {
    pdi_collect(2);
    return;
  }
  TextAttributes& a = text_attributes_;
  if (n == 1) {
    const uint8_t b = pdi_.buffer[0];
    if (b < naplps::pdi::kFirstOperand) {
      pdi_collect(0);
      return;
    }
    a = {text_.char_spacing, text_.path,        text_.rotation,   text_.cursor_style,
         text_.move_attribute, text_.row_spacing, text_.char_width, text_.char_height};
    const naplps::TextFields f1 = naplps::text_fields(b);
    a.char_spacing = f1.high;
    a.path = f1.middle;
    a.rotation = f1.low;
    const uint8_t b2 = pdi_.buffer[1];
    if (b2 >= naplps::pdi::kFirstOperand) {
      const naplps::TextFields f2 = naplps::text_fields(b2);
      a.cursor_style = f2.high;
      a.move_attribute = f2.middle;
      a.row_spacing = f2.low;
      pdi_collect(multi_value_length_);  // the character field size
      return;
    }
    if (rules_ == RuleSet::Standard) {
      // Missing bits are zero: byte 2 counts as 0x40.
      a.cursor_style = 0;
      a.move_attribute = 0;
      a.row_spacing = 0;
    }
    apply_text_attributes();
    pdi_collect(0);
    return;
  }
  if (n == 2) {
    if (decode_multi_value()) {
      a.width = operand_.x;
      a.height = operand_.y;
    }
    apply_text_attributes();
  }
  pdi_collect(0);
}

// POINT, LINE and RECTANGLE: the command starts at the drawing point and
// reads points; one that cannot be decoded ends it. True when operand n is a
// point to act on (in operand_).
bool TerminalModel::point_operand(int16_t n) {
  if (n == 0) {
    position_from_drawing_point();
    pdi_collect(multi_value_length_);
    return false;
  }
  if (!decode_multi_value()) {
    pdi_collect(0);
    return false;
  }
  return true;
}

void TerminalModel::point_handler(int16_t n) {
  if (!point_operand(n)) return;
  if (pdi_.variant & PdiCollector::kRelative) {
    move_relative();
  } else {
    move_absolute();
  }
  if ((pdi_.variant & PdiCollector::kDrawPoint) && observer_ != nullptr) observer_->on_point(*this);
  follow_position();  // and the collector runs on: every operand is a point
}

void TerminalModel::line_handler(int16_t n) {
  if (!point_operand(n)) return;
  if ((n & 1) && (pdi_.variant & PdiCollector::kSet)) {
    // Every odd operand of a set line is an absolute set point; the drawing
    // point stays until the next line operand, or under the standard rules
    // moves there as POINT SET moves it.
    move_absolute();
    if (rules_ == RuleSet::Standard) follow_position();
    return;
  }
  if (pdi_.variant & PdiCollector::kRelative) {
    move_relative();
  } else {
    move_absolute();
  }
  if (observer_ != nullptr) observer_->on_line(*this);
  follow_position();
}

void TerminalModel::rectangle_handler(int16_t n) {
  if (!point_operand(n)) return;
  if ((n & 1) && (pdi_.variant & PdiCollector::kSet)) {
    move_absolute();  // the corner of a set rectangle
    if (rules_ == RuleSet::Standard) follow_position();
    return;
  }
  // A size: the drawing point moves along x only.
  move_relative();
  if (observer_ != nullptr) observer_->on_rectangle(*this, previous_position_, operand_);
  current_position_.y = previous_position_.y;
  follow_position();
}

void TerminalModel::figure_handler(int16_t n) {
  const bool set = pdi_.variant & PdiCollector::kSet;
  if (n == 0) {
    if (set) {
      vertex_count_ = 0;
    } else {
      position_from_drawing_point();
      figure_start_ = current_position_;
      vertex_count_ = 1;
    }
    pdi_collect(multi_value_length_);
    return;
  }
  const bool cut_short = pdi_.last_code < naplps::pdi::kFirstOperand;
  if (decode_multi_value()) {
    if (n == 1 && set) {
      move_absolute();
      figure_start_ = current_position_;
    } else {
      move_relative();
    }
    vertex_count_ = low16(vertex_count_ + 1);
    if (observer_ != nullptr) observer_->on_figure_vertex(*this);
  }
  if (!cut_short) return;  // the next vertex may follow
  // The next opcode or a byte of another set ends the figure.
  if (pdi_.variant & PdiCollector::kArc) {
    if (vertex_count_ == 2) current_position_ = figure_start_;  // a circle
  } else {
    current_position_ = figure_start_;  // a polygon closes
  }
  if (observer_ != nullptr) observer_->on_figure_end(*this);
  follow_position();
}

void TerminalModel::field_handler(int16_t n) {
  if (n == 0) {
    pdi_collect(multi_value_length_);
    return;
  }
  if (n == 1) {
    const bool cut_short = pdi_.last_code < naplps::pdi::kFirstOperand;
    if (!decode_multi_value()) {
      set_field(0, 0, kUnit, kUnit);  // no operand: the whole unit screen
      return;
    }
    position_from_drawing_point();
    move_absolute();  // previous: the drawing point; current: the operand
    if (!cut_short) {
      pdi_collect(multi_value_length_);  // the size follows
      return;
    }
    // A single operand is the size, from the drawing point.
    set_field(previous_position_.x, previous_position_.y, current_position_.x, current_position_.y);
    pdi_collect(0);
    return;
  }
  if (n == 2) {
    // The field is set even when the size does not decode: the origin operand
    // then becomes the size, from the drawing point.
    if (decode_multi_value()) move_absolute();
    set_field(previous_position_.x, previous_position_.y, current_position_.x, current_position_.y);
  }
  pdi_collect(0);
}

// ---------------------------------------------------------------------------
// The incremental commands, decoded under the standard rules only.

namespace {

// The smallest positive coordinate of an n-byte multi-value.
constexpr int16_t smallest_step(int16_t n) { return n >= 1 && n <= 4 ? static_cast<int16_t>(1 << (14 - 3 * n)) : 1; }

}  // namespace

// The pel at p lies in the field, edges included; a zero side counts as the
// smallest step of the operand length for the command.
bool TerminalModel::pel_fits(Point16 p) const {
  const int32_t dx = logical_pel_.x != 0 ? logical_pel_.x : smallest_step(multi_value_length_);
  const int32_t dy = logical_pel_.y != 0 ? logical_pel_.y : smallest_step(multi_value_length_);
  const int32_t x1 = p.x + dx;
  const int32_t y1 = p.y + dy;
  return std::min<int32_t>(p.x, x1) >= field_.x_min && std::max<int32_t>(p.x, x1) <= field_.x_max &&
         std::min<int32_t>(p.y, y1) >= field_.y_min && std::max<int32_t>(p.y, y1) <= field_.y_max;
}

// INCREMENTAL POINT: the colours are the renderer's; the model decides only
// where the command leaves the drawing point: at the field origin when it
// ran (a packing count of 1-48 and a first pel that fits).
void TerminalModel::incremental_point_handler(int16_t n) {
  if (n == 0) {
    incremental_ = {};
    incremental_.start = drawing_point_;
    incremental_.point = drawing_point_;
    pdi_collect(1);
    return;
  }
  const bool end = pdi_.last_code < naplps::pdi::kFirstOperand;
  if (!end) {
    if (n == 1) {
      incremental_.packing = static_cast<uint8_t>(pdi_.buffer[0] & 0x3F);
      incremental_.ran = incremental_.packing >= 1 && incremental_.packing <= 48 && pel_fits(drawing_point_);
    }
    return;  // the colour string, byte by byte
  }
  if (observer_ != nullptr) observer_->on_incremental_end(*this);
  if (incremental_.ran) {
    current_position_ = field_origin_;
    follow_position();
  }
}

// INCREMENTAL LINE and POLYGON: a step (dx, dy), then two-bit codes, three a
// byte. A line moves the model at each move; a polygon moves nothing until
// it ends, back at its start.
void TerminalModel::incremental_line_handler(int16_t n, bool polygon) {
  if (n == 0) {
    position_from_drawing_point();
    incremental_ = {};
    incremental_.start = current_position_;
    incremental_.point = current_position_;
    pdi_collect(multi_value_length_);
    return;
  }
  const bool end = pdi_.last_code < naplps::pdi::kFirstOperand;
  if (n == 1) {
    if (decode_multi_value()) incremental_.step = operand_;
    if (!end) {
      pdi_collect(1);
      return;
    }
  } else if (!end) {
    const uint8_t b = pdi_.buffer[0];
    incremental_code(static_cast<uint8_t>((b >> 4) & 3), polygon);
    incremental_code(static_cast<uint8_t>((b >> 2) & 3), polygon);
    incremental_code(static_cast<uint8_t>(b & 3), polygon);
    return;
  }
  if (observer_ != nullptr) observer_->on_incremental_end(*this);
  if (polygon) {
    current_position_ = incremental_.start;
    follow_position();
  }
}

// One two-bit code: 01 (dx, 0), 10 (0, dy), 11 (dx, dy); 00 makes the next
// code a modifier: 00 flips the draw flag (a polygon skips it and reads a
// modifier again), 01 negates dx, 10 dy, 11 both.
void TerminalModel::incremental_code(uint8_t c, bool polygon) {
  IncrementalState& s = incremental_;
  if (s.modifier) {
    s.modifier = false;
    switch (c) {
      case 0:
        if (polygon) {
          s.modifier = true;
        } else {
          s.draw = !s.draw;
        }
        return;
      case 1: s.step.x = low16(-s.step.x); return;
      case 2: s.step.y = low16(-s.step.y); return;
      default:
        s.step.x = low16(-s.step.x);
        s.step.y = low16(-s.step.y);
        return;
    }
  }
  if (c == 0) {
    s.modifier = true;
    return;
  }
  const int16_t dx = c == 2 ? 0 : s.step.x;
  const int16_t dy = c == 1 ? 0 : s.step.y;
  if (polygon) {
    s.point = {low16(s.point.x + dx), low16(s.point.y + dy)};
    if (observer_ != nullptr) observer_->on_incremental_vertex(*this, s.point);
    return;
  }
  previous_position_ = current_position_;
  current_position_ = {low16(current_position_.x + dx), low16(current_position_.y + dy)};
  s.point = current_position_;
  if (observer_ != nullptr) observer_->on_incremental_move(*this, s.draw);
  follow_position();
}

}  // namespace pixterm
