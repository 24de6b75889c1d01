// The terminal model's positions: the text cursor that characters and cursor
// controls move, the drawing point, the position PDI commands move, and the
// field. Every step, edge and rounding here decides where the drawing point
// stands after text, so each is kept exactly as the terminal computes it.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

#include "terminal/terminal.h"

namespace pixterm {

namespace {

constexpr int16_t kScreenLow = 0;
constexpr int16_t kScreenHigh = 8192;

// Proportional spacing moves by the cell, or by the character's own width.
constexpr std::array<int16_t, 4> kSpacingFactors = {4, 5, 6, 4};
constexpr uint8_t kProportional = 3;
constexpr std::array<int16_t, 4> kRowFactors = {4, 5, 6, 8};

// The default cell: 1/40 of the unit screen rounded up (the assembler's
// terminal) or truncated (the standard terminal), 5/128 high.
constexpr int16_t kNormalWidth = 205;
constexpr int16_t kStandardNormalWidth = 204;
constexpr int16_t kNormalHeight = 320;

// The longest word held under word wrap, in spacing characters.
constexpr int16_t kMaxWordLength = 256;

// Sets whose characters make up words under word wrap: the primary, 'A',
// supplementary, DRCS and katakana sets, and the two-byte kanji sets.
constexpr bool word_set(int16_t final_byte, int16_t bytes) {
  if (bytes == 2) return true;
  return final_byte == naplps::kFinalPrimary || final_byte == naplps::kFinalSetA ||
         final_byte == naplps::kFinalSupplementary || final_byte == naplps::kFinalDrcs ||
         final_byte == naplps::kFinalKatakana || final_byte == naplps::kFinalKatakanaAlt;
}

// |s| x f / 4, rounded half up, computed wide; the low 16 bits are kept.
constexpr int32_t scaled(int16_t s, int16_t f) { return (std::abs(static_cast<int32_t>(s)) * f + 2) / 4; }

constexpr int32_t magnitude(int16_t v) { return std::abs(static_cast<int32_t>(v)); }

// A character that advances by its own width under proportional spacing.
constexpr bool proportional_character(const CharacterEvent& c) {
  return c.bytes_per_char == 1 && (c.final_byte == naplps::kFinalPrimary || c.final_byte == naplps::kFinalSetA) &&
         c.code >= 0x20 && c.code <= 0x7F;
}

// A character that moves the cursor: all but the accents of the
// supplementary set.
constexpr bool spacing_character(const CharacterEvent& c) {
  return c.bytes_per_char == 2 || c.final_byte != naplps::kFinalSupplementary || c.code < 0x40 || c.code > 0x4F;
}

}  // namespace

void TerminalModel::set_char_size(int16_t w, int16_t h) {
  text_.char_width = w;
  text_.char_height = h;
  const int32_t aw = magnitude(w);
  const int32_t ah = magnitude(h);
  switch (text_.rotation & 3) {
    case 0: text_.step_x = low16(aw); text_.step_y = low16(ah); break;
    case 1: text_.step_x = low16(-ah); text_.step_y = low16(aw); break;
    case 2: text_.step_x = low16(-aw); text_.step_y = low16(-ah); break;
    default: text_.step_x = low16(ah); text_.step_y = low16(-aw); break;
  }
  text_.spacing_factor = kSpacingFactors[text_.char_spacing & 3];
  text_.row_factor = kRowFactors[text_.row_spacing & 3];
}

// One cell along the path, with the spacing factor.
int32_t TerminalModel::cell_step() const {
  return scaled((text_.path & 2) == 0 ? text_.step_x : text_.step_y, text_.spacing_factor);
}

bool TerminalModel::advances_by_width(const CharacterEvent& c) const {
  return rules_ == RuleSet::Standard && (text_.char_spacing & 3) == kProportional && proportional_character(c) &&
         profile_->proportional_advance != ProportionalAdvance::Cell;
}

int32_t TerminalModel::character_step(const CharacterEvent& c) const {
  if (!advances_by_width(c)) return cell_step();
  const size_t i = static_cast<size_t>(c.code - 0x20);
  const int32_t w = magnitude(text_.char_width);
  if (profile_->proportional_advance == ProportionalAdvance::InkWidth) return (w * kMonospacedAdvance[i] + 8) / 16;
  const int32_t k = (w + 16) / 32;
  return 32 * (((kStrokeWidthClasses[i] + 2) * k + 4) / 8);
}

// The cursor moves `distance` along the path.
void TerminalModel::char_step(int32_t distance) {
  switch (text_.path & 3) {
    case 0: cursor_.x = low16(cursor_.x + distance); break;
    case 1: cursor_.x = low16(cursor_.x - distance); break;
    case 2: cursor_.y = low16(cursor_.y + distance); break;
    default: cursor_.y = low16(cursor_.y - distance); break;
  }
}

void TerminalModel::row_step() {
  switch (text_.path & 3) {
    case 0: cursor_.y = low16(cursor_.y - scaled(text_.step_y, text_.row_factor)); break;
    case 1: cursor_.y = low16(cursor_.y + scaled(text_.step_y, text_.row_factor)); break;
    case 2: cursor_.x = low16(cursor_.x + scaled(text_.step_x, text_.row_factor)); break;
    default: cursor_.x = low16(cursor_.x - scaled(text_.step_x, text_.row_factor)); break;
  }
}

namespace {

// The cell from (x, y) over (sx, sy) lies within the bounds; the far corner
// is computed in 16 bits, as the terminal does.
constexpr bool cell_within(int16_t x, int16_t y, int16_t sx, int16_t sy, int16_t x_lo, int16_t x_hi, int16_t y_lo,
                           int16_t y_hi) {
  const int16_t ex = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(x + sx)));
  const int16_t ey = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(y + sy)));
  return x_lo <= x && x_lo <= ex && x <= x_hi && ex <= x_hi &&  //
         y_lo <= y && y_lo <= ey && y <= y_hi && ey <= y_hi;
}

bool cell_within(Point16 p, int16_t sx, int16_t sy, const FieldBounds& b) {
  return cell_within(p.x, p.y, sx, sy, b.x_min, b.x_max, b.y_min, b.y_max);
}

}  // namespace

// The field text is held to: under the standard rules the part of it that
// lies in the display area, for a field drawn off the display holds no text.
FieldBounds TerminalModel::text_field() const {
  if (rules_ == RuleSet::Assembler) return field_;
  return {std::max(field_.x_min, kScreenLow), std::min(field_.x_max, kScreenHigh), std::max(field_.y_min, kScreenLow),
          std::min(field_.y_max, display_height_)};
}

// The field while the cell was inside it, else the whole screen: the unit
// screen for the assembler's terminal, the display area for the standard's.
FieldBounds TerminalModel::text_bounds() const {
  if (inside_field_) return text_field();
  return {kScreenLow, kScreenHigh, kScreenLow, rules_ == RuleSet::Standard ? display_height_ : kScreenHigh};
}

bool TerminalModel::cell_in_field() const { return cell_within(cursor_, text_.step_x, text_.step_y, text_field()); }

bool TerminalModel::cell_fits() const { return cell_within(cursor_, text_.step_x, text_.step_y, text_bounds()); }

void TerminalModel::to_left_edge() {
  const int16_t low = text_bounds().x_min;
  cursor_.x = text_.step_x < 0 ? low16(low - text_.step_x) : low;
}

void TerminalModel::to_right_edge() {
  const int16_t high = text_bounds().x_max;
  cursor_.x = text_.step_x > 0 ? low16(high - text_.step_x) : high;
}

void TerminalModel::to_bottom_edge() {
  const int16_t low = text_bounds().y_min;
  cursor_.y = text_.step_y < 0 ? low16(low - text_.step_y) : low;
}

void TerminalModel::to_top_edge() {
  const int16_t high = text_bounds().y_max;
  cursor_.y = text_.step_y > 0 ? low16(high - text_.step_y) : high;
}

// Where a line starts, by path (right, left, up, down).
void TerminalModel::line_start_edge() {
  switch (text_.path & 3) {
    case 0: to_left_edge(); break;
    case 1: to_right_edge(); break;
    case 2: to_bottom_edge(); break;
    default: to_top_edge(); break;
  }
}

// Where a line feed that leaves the bounds goes, by path.
void TerminalModel::wrap_edge() {
  switch (text_.path & 3) {
    case 0: to_top_edge(); break;
    case 1: to_bottom_edge(); break;
    case 2: to_left_edge(); break;
    default: to_right_edge(); break;
  }
}

// A line feed that leaves the bounds wraps to the opposite side, or under
// the standard terminal's SCROLL ON, when it went past the side it moves
// toward, stays on that side while the picture inside the bounds scrolls.
void TerminalModel::line_feed_step() {
  row_step();
  if (cell_fits()) return;
  if (scroll_ && crossed_line_feed_side()) {
    scroll_to_edge();
    return;
  }
  wrap_edge();
}

// The cell reaches past the side of the bounds the line feed moves toward
// (path right: down; left: up; up: right; down: left).
bool TerminalModel::crossed_line_feed_side() const {
  const FieldBounds b = text_bounds();
  const int16_t far_x = low16(cursor_.x + text_.step_x);
  const int16_t far_y = low16(cursor_.y + text_.step_y);
  switch (text_.path & 3) {
    case 0: return std::min(cursor_.y, far_y) < b.y_min;
    case 1: return std::max(cursor_.y, far_y) > b.y_max;
    case 2: return std::max(cursor_.x, far_x) > b.x_max;
    default: return std::min(cursor_.x, far_x) < b.x_min;
  }
}

void TerminalModel::scroll_to_edge() {
  const Point16 moved = cursor_;
  switch (text_.path & 3) {
    case 0: to_bottom_edge(); break;
    case 1: to_top_edge(); break;
    case 2: to_right_edge(); break;
    default: to_left_edge(); break;
  }
  const Point16 v = {low16(cursor_.x - moved.x), low16(cursor_.y - moved.y)};
  if (observer_ != nullptr) observer_->on_scroll(*this, v, text_bounds());
}

// An APD that is not null: the bounds taken from the cell, the line-feed
// step, the drawing point after the cursor.
void TerminalModel::run_line_feed() {
  inside_field_ = cell_in_field();
  line_feed_step();
  follow_cursor();
}

void TerminalModel::advance(int32_t distance) {
  inside_field_ = cell_in_field();
  char_step(distance);
  if (cell_fits()) {
    follow_cursor();
    return;
  }
  line_start_edge();
  line_feed_step();
  follow_cursor();
  wrap_pending_ = true;
  apr_noted_ = false;
}

void TerminalModel::cursor_back() {
  flip_path();
  advance(cell_step());  // over the start of a line: to the end of the line before
  flip_path();
  // The standard terminal's APB wraps with an automatic APU, which arms
  // nothing for the APR and APD that follow.
  if (rules_ == RuleSet::Standard) wrap_pending_ = false;
}

void TerminalModel::cursor_line_feed(bool absorbable) {
  if (absorbable && wrap_pending_) {
    if (rules_ == RuleSet::Standard) {
      // Right after a wrap only a pair is null: APR APD now, APD APR when
      // the next byte is an APR. A lone APD runs at the next byte.
      if (apr_noted_) {
        wrap_pending_ = false;
        apr_noted_ = false;
      } else {
        line_feed_held_ = true;
      }
      return;
    }
    follow_cursor();
    return;
  }
  run_line_feed();
}

void TerminalModel::cursor_line_up() {
  flip_path();
  cursor_line_feed(false);
  flip_path();
}

void TerminalModel::cursor_return(bool absorbable) {
  if (absorbable && wrap_pending_) {
    apr_noted_ = true;  // wrap_pending stays: CR LF is absorbed whole
    return;
  }
  inside_field_ = cell_in_field();
  line_start_edge();
  follow_cursor();
}

void TerminalModel::cursor_home() {
  if (rules_ == RuleSet::Standard) {
    // The upper-left cell of the display area, whatever the field.
    cursor_.x = text_.step_x < 0 ? low16(-text_.step_x) : kScreenLow;
    cursor_.y = text_.step_y > 0 ? low16(display_height_ - text_.step_y) : display_height_;
    follow_cursor();
    return;
  }
  to_left_edge();
  to_top_edge();
  follow_cursor();
}

void TerminalModel::cursor_set(int16_t row, int16_t column) {
  cursor_.x = low16(column * magnitude(text_.char_width));
  cursor_.y = low16(row * magnitude(text_.char_height));
  follow_cursor();
}

// NSR's row and column, row 0 at the top of the display area, clamped into
// it.
void TerminalModel::nsr_position(int16_t row, int16_t column) {
  const int32_t x = column * magnitude(text_.char_width);
  const int32_t y = display_height_ - (row + 1) * magnitude(text_.char_height);
  cursor_ = {low16(x), low16(y)};
  pull_back(display_height_);
  follow_cursor();
}

void TerminalModel::follow_cursor() {
  if (text_.move_attribute <= 1) {
    const Point16 a = alignment();
    drawing_point_ = {low16(cursor_.x + a.x), low16(cursor_.y + a.y)};
  }
  wrap_pending_ = false;
}

// Under the cross-hair and custom cursors the standard terminal aligns the
// drawing point with the centre of the cell.
Point16 TerminalModel::alignment() const {
  if (rules_ == RuleSet::Assembler || text_.cursor_style < 2) return {};
  return {static_cast<int16_t>(text_.step_x / 2), static_cast<int16_t>(text_.step_y / 2)};
}

void TerminalModel::cursor_follows_standard() {
  const Point16 a = alignment();
  cursor_ = {low16(drawing_point_.x - a.x), low16(drawing_point_.y - a.y)};
  pull_back(kScreenHigh);
  wrap_pending_ = false;
}

// Each coordinate of the cursor clamped so that its cell lies on the unit
// screen (or below y_high); a cell larger than that takes the low end.
void TerminalModel::pull_back(int32_t y_high) {
  auto clamp = [](int16_t v, int16_t step, int32_t high) {
    const int32_t lo = std::max<int32_t>(0, -step);
    const int32_t hi = high - std::max<int32_t>(0, step);
    return static_cast<int16_t>(std::max(lo, std::min<int32_t>(v, hi)));
  };
  cursor_.x = clamp(cursor_.x, text_.step_x, kScreenHigh);
  cursor_.y = clamp(cursor_.y, text_.step_y, y_high);
}

void TerminalModel::set_position(int16_t x, int16_t y) {
  current_position_ = {x, y};
  drawing_point_ = {x, y};
}

void TerminalModel::set_field(int16_t x, int16_t y, int16_t dx, int16_t dy) {
  field_.x_min = x;
  field_.x_max = low16(x + dx);
  field_.y_min = y;
  field_.y_max = low16(y + dy);
  if (field_.x_min > field_.x_max) std::swap(field_.x_min, field_.x_max);
  if (field_.y_min > field_.y_max) std::swap(field_.y_min, field_.y_max);
  current_position_ = {x, y};  // the origin as given, before any swap
  field_origin_ = {x, y};
  follow_position();
}

void TerminalModel::text_reset() {
  text_.cursor_style = 0;
  text_.move_attribute = 0;
  text_.row_spacing = 0;
  text_.char_spacing = 0;
  text_.path = 0;
  text_.rotation = 0;
  wrap_pending_ = false;
  if (rules_ == RuleSet::Standard) {
    // The default cell and the whole unit screen as the field come first,
    // moving nothing, so that the home is the top-left default cell.
    word_wrap_ = false;
    scroll_ = false;
    set_char_size(kStandardNormalWidth, kNormalHeight);
    field_ = {kScreenLow, kScreenHigh, kScreenLow, kScreenHigh};
    field_origin_ = {};
    cursor_home();
    return;
  }
  cursor_home();  // with the step of the previous size and rotation
  set_char_size(kNormalWidth, kNormalHeight);
}

// ---------------------------------------------------------------------------
// Characters, and the words the standard terminal holds under word wrap.

void TerminalModel::graphic_character(int16_t final_byte, int16_t bytes, uint16_t code, bool spacing) {
  if (word_wrap_) {
    if (word_set(final_byte, bytes)) {
      hold_character(final_byte, bytes, code, spacing);
      return;
    }
    if (word_length_ > 0) display_word();  // a mosaic ends the word
  }
  character_event(final_byte, bytes, code);
  if (spacing) cursor_advance();
}

// SPACE ends a word; it is dropped when displaying the word ended with a
// wrap, since it did not fit on the word's line.
void TerminalModel::space(int16_t final_byte) {
  if (word_length_ > 0 && display_word()) return;
  character_event(final_byte, 1, 0x20);
  cursor_advance();
}

void TerminalModel::hold_character(int16_t final_byte, int16_t bytes, uint16_t code, bool spacing) {
  if (word_length_ == kWordCapacity) display_word();
  if (word_length_ == 0) {
    word_room_ = word_room();
    word_spacing_ = 0;
    word_advance_ = 0;
  }
  const CharacterEvent c{final_byte, bytes, code};
  word_[static_cast<size_t>(word_length_)] = c;
  ++word_length_;
  if (!spacing) return;
  ++word_spacing_;
  word_advance_ += character_step(c);
  // A line long: the next character's cell would no longer fit. It ends here.
  if (word_spacing_ >= kMaxWordLength || word_advance_ > word_room_) display_word();
}

// How far the characters of a word may take the cursor along the path before
// the word is a line long, in the bounds of the cursor's cell: E - c, with E
// the bounds' length along the path and c the cell's extent. With steps of
// s a word is a line long at 1 + (E - c) / s characters (at least 1); with a
// step of 0 only at 256.
int32_t TerminalModel::word_room() const {
  const FieldBounds b = cell_in_field() ? text_field()
                                        : FieldBounds{kScreenLow, kScreenHigh, kScreenLow, display_height_};
  const bool across = (text_.path & 2) == 0;
  const int32_t extent = across ? b.x_max - b.x_min : b.y_max - b.y_min;
  const int16_t step = across ? text_.step_x : text_.step_y;
  if (scaled(step, text_.spacing_factor) == 0) return std::numeric_limits<int32_t>::max();
  return extent - magnitude(step);
}

// The cell after the first n - 1 spacing characters of the word, moved
// along the path from the cursor, lies in the bounds.
bool TerminalModel::word_fits(int32_t n) const {
  const FieldBounds b = text_bounds();
  int32_t d = 0;
  int32_t taken = 0;
  for (int16_t i = 0; i < word_length_ && taken < n - 1; ++i) {
    const CharacterEvent& c = word_[static_cast<size_t>(i)];
    if (!spacing_character(c)) continue;
    d += character_step(c);
    ++taken;
  }
  int32_t x = cursor_.x;
  int32_t y = cursor_.y;
  switch (text_.path & 3) {
    case 0: x += d; break;
    case 1: x -= d; break;
    case 2: y += d; break;
    default: y -= d; break;
  }
  const int32_t ex = x + text_.step_x;
  const int32_t ey = y + text_.step_y;
  return std::min(x, ex) >= b.x_min && std::max(x, ex) <= b.x_max && std::min(y, ey) >= b.y_min &&
         std::max(y, ey) <= b.y_max;
}

bool TerminalModel::at_line_start() {
  const Point16 saved = cursor_;
  line_start_edge();
  const bool at = cursor_ == saved;
  cursor_ = saved;
  return at;
}

// The held word is displayed: on its line when it fits there or the cursor
// is at the line start, else after an automatic APR APD. Returns whether
// the last advance wrapped.
bool TerminalModel::display_word() {
  inside_field_ = cell_in_field();
  if (word_spacing_ > 0 && !word_fits(word_spacing_) && !at_line_start()) {
    line_start_edge();
    line_feed_step();
    follow_cursor();
    wrap_pending_ = true;
    apr_noted_ = false;
  }
  const int16_t n = word_length_;
  const bool advances = word_spacing_ > 0;
  for (int16_t i = 0; i < n; ++i) {
    const CharacterEvent& c = word_[static_cast<size_t>(i)];
    last_character_ = c;
    if (observer_ != nullptr) observer_->on_character(*this, c);
    if (spacing_character(c)) cursor_advance();
  }
  word_length_ = 0;
  word_spacing_ = 0;
  return advances && wrap_pending_;
}

}  // namespace pixterm
