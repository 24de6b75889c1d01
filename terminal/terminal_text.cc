// The terminal model's positions: the text cursor that characters and cursor
// controls move, the drawing point, the position PDI commands move, and the
// field. Every step, edge and rounding here decides where the drawing point
// stands after text, so each is kept exactly as the terminal computes it.
#include <cstdlib>
#include <utility>

#include "terminal/terminal.h"

namespace pixterm {

namespace {

constexpr int16_t kScreenLow = 0;
constexpr int16_t kScreenHigh = 8192;

constexpr std::array<int16_t, 4> kSpacingFactors = {4, 5, 6, 4};  // proportional taken as 4
constexpr std::array<int16_t, 4> kRowFactors = {4, 5, 6, 8};

constexpr int16_t kNormalWidth = 205;
constexpr int16_t kNormalHeight = 320;

// |s| x f / 4, rounded half up, computed wide; the low 16 bits are kept.
constexpr int32_t scaled(int16_t s, int16_t f) { return (std::abs(static_cast<int32_t>(s)) * f + 2) / 4; }

constexpr int32_t magnitude(int16_t v) { return std::abs(static_cast<int32_t>(v)); }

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

void TerminalModel::char_step() {
  switch (text_.path & 3) {
    case 0: cursor_.x = low16(cursor_.x + scaled(text_.step_x, text_.spacing_factor)); break;
    case 1: cursor_.x = low16(cursor_.x - scaled(text_.step_x, text_.spacing_factor)); break;
    case 2: cursor_.y = low16(cursor_.y + scaled(text_.step_y, text_.spacing_factor)); break;
    default: cursor_.y = low16(cursor_.y - scaled(text_.step_y, text_.spacing_factor)); break;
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

}  // namespace

bool TerminalModel::cell_in_field() const {
  return cell_within(cursor_.x, cursor_.y, text_.step_x, text_.step_y, field_.x_min, field_.x_max, field_.y_min,
                     field_.y_max);
}

bool TerminalModel::cell_on_screen() const {
  return cell_within(cursor_.x, cursor_.y, text_.step_x, text_.step_y, kScreenLow, kScreenHigh, kScreenLow,
                     kScreenHigh);
}

bool TerminalModel::cell_fits() const { return inside_field_ ? cell_in_field() : cell_on_screen(); }

// The edges bound the cursor by the field when the cell was inside it, else
// by the unit screen.
void TerminalModel::to_left_edge() {
  const int16_t low = inside_field_ ? field_.x_min : kScreenLow;
  cursor_.x = text_.step_x < 0 ? low16(low - text_.step_x) : low;
}

void TerminalModel::to_right_edge() {
  const int16_t high = inside_field_ ? field_.x_max : kScreenHigh;
  cursor_.x = text_.step_x > 0 ? low16(high - text_.step_x) : high;
}

void TerminalModel::to_bottom_edge() {
  const int16_t low = inside_field_ ? field_.y_min : kScreenLow;
  cursor_.y = text_.step_y < 0 ? low16(low - text_.step_y) : low;
}

void TerminalModel::to_top_edge() {
  const int16_t high = inside_field_ ? field_.y_max : kScreenHigh;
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

void TerminalModel::line_feed_step() {
  row_step();
  if (!cell_fits()) wrap_edge();
}

void TerminalModel::cursor_advance() {
  inside_field_ = cell_in_field();
  char_step();
  if (cell_fits()) {
    follow_cursor();
    return;
  }
  line_start_edge();
  line_feed_step();
  follow_cursor();
  wrap_pending_ = true;
}

void TerminalModel::cursor_back() {
  flip_path();
  cursor_advance();  // over the start of a line: to the end of the line before
  flip_path();
}

void TerminalModel::cursor_line_feed(bool absorbable) {
  if (!(absorbable && wrap_pending_)) {
    inside_field_ = cell_in_field();
    line_feed_step();
  }
  follow_cursor();
}

void TerminalModel::cursor_line_up() {
  flip_path();
  cursor_line_feed(false);
  flip_path();
}

void TerminalModel::cursor_return(bool absorbable) {
  if (absorbable && wrap_pending_) return;  // wrap_pending stays: CR LF is absorbed whole
  inside_field_ = cell_in_field();
  line_start_edge();
  follow_cursor();
}

void TerminalModel::cursor_home() {
  to_left_edge();
  to_top_edge();
  follow_cursor();
}

void TerminalModel::cursor_set(int16_t row, int16_t column) {
  cursor_.x = low16(column * magnitude(text_.char_width));
  cursor_.y = low16(row * magnitude(text_.char_height));
  follow_cursor();
}

void TerminalModel::follow_cursor() {
  if (text_.move_attribute <= 1) drawing_point_ = cursor_;
  wrap_pending_ = false;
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
  cursor_home();  // with the step of the previous size and rotation
  set_char_size(kNormalWidth, kNormalHeight);
}

}  // namespace pixterm
