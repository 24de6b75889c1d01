// The receiving terminal, byte by byte: the code-set designations and
// invocations, the DOMAIN operand lengths, the text cursor, the drawing
// point, the field and the character sizes, changed only by the bytes it is
// fed. The assembler feeds it every byte it writes and reads back what the
// terminal still needs; the renderer feeds it the code it draws and hears,
// through an Observer, each character, control and PDI command as the model
// decodes it, with the model's state at that moment.
//
// All positions, sizes and steps are 16-bit signed integers in 1/8192 of the
// unit screen (x and y 0-8192, y upward); every sum and product keeps its low
// 16 bits, as the terminal's own arithmetic does.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "naplps/naplps.h"

namespace pixterm {

struct Point16 {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const Point16&, const Point16&) = default;
};

// How the next byte is dispatched. PdiOperands is reported while the PDI
// collector gathers operands; the byte dispatch itself is then Idle.
enum class DispatchState : uint8_t { Idle, SecondByte, ControlOperands, SingleShift, AfterEscape, PdiOperands };

// Collector of the operand bytes of a control function (APS, NSR, a
// designation, DEFTEXTURE).
struct ControlCollector {
  enum class State : uint8_t { Idle, ControlOperands, AfterEscape };
  enum class Handler : uint8_t { None, Aps, Nsr, TextureDefinition, Designation };

  State state = State::Idle;
  Handler handler = Handler::None;
  std::array<uint8_t, 4> buffer{};  // only the first two are ever used
  int16_t collected = 0;
  int16_t wanted = 0;
  int16_t calls = 0;
  // Designation in progress: target row, set size code, bytes per character.
  int16_t target_row = 0;
  int16_t target_size = 0;
  int16_t bytes_per_char = 0;
};

// Collector of the operands of a PDI command.
struct PdiCollector {
  enum class State : uint8_t { Idle, PdiOperands };
  enum class Handler : uint8_t { None, Reset, Domain, Text, Consume, Point, Line, Rectangle, Figure, Field };
  // Bits of variant.
  static constexpr uint8_t kRelative = 0x01;
  static constexpr uint8_t kFilled = 0x04;
  static constexpr uint8_t kSet = 0x08;
  static constexpr uint8_t kDrawPoint = 0x10;
  static constexpr uint8_t kArc = 0x20;

  State state = State::Idle;
  Handler handler = Handler::None;
  uint8_t variant = 0;
  std::array<uint8_t, 8> buffer{};  // the largest multi-value
  int16_t collected = 0;
  int16_t wanted = 0;
  // Calls of the handler in this command. It stays below 0x8000 and keeps its
  // parity, so a command with any number of operands never seems to restart.
  int16_t calls = 0;
  uint8_t last_code = 0;  // the code collected last; below 0x40 = chunk cut short
};

// What decides how characters and cursor controls move the cursor.
struct TextState {
  int16_t char_width = 0;   // character field as last given, may be negative
  int16_t char_height = 0;
  uint8_t rotation = 0;     // 0-3: 0, 90, 180, 270 degrees
  uint8_t path = 0;         // 0 right, 1 left, 2 up, 3 down
  uint8_t char_spacing = 0; // spacing code from TEXT
  uint8_t row_spacing = 0;  // inter-row spacing code from TEXT
  uint8_t move_attribute = 0;
  uint8_t cursor_style = 0;
  int16_t step_x = 0;       // the character cell as a vector, rotated
  int16_t step_y = 0;
  int16_t spacing_factor = 0;  // quarters: 4, 5 or 6
  int16_t row_factor = 0;      // quarters: 4, 5, 6 or 8
};

// The record a TEXT command fills from TextState, changes and applies back.
struct TextAttributes {
  int16_t char_spacing = 0;
  int16_t path = 0;
  int16_t rotation = 0;
  int16_t cursor_style = 0;
  int16_t move_attribute = 0;
  int16_t row_spacing = 0;
  int16_t width = 0;
  int16_t height = 0;
};

struct FieldBounds {
  int16_t x_min = 0;
  int16_t x_max = 0;
  int16_t y_min = 0;
  int16_t y_max = 0;
  friend bool operator==(const FieldBounds&, const FieldBounds&) = default;
};

class TerminalModel;

// Which terminal the model follows, fixed when it is created: the
// assembler's rules, or those of a terminal that follows the standard.
enum class RuleSet : uint8_t { Assembler, Standard };

// A graphic character as the model decodes it, heard before the cursor
// advances past its cell.
struct CharacterEvent {
  int16_t final_byte = 0;      // the set the code reached
  int16_t bytes_per_char = 1;  // 2: `code` is first << 8 | second
  uint16_t code = 0;           // 7-bit code(s), 0x20-0x7F
};

// What a client hears of the model. Each call comes while the model applies
// the byte, so the model's accessors give the state the event applies to.
// Every method does nothing unless overridden.
class Observer {
 public:
  virtual ~Observer() = default;
  // A character, before the cursor advances (cursor() is its cell).
  virtual void on_character(const TerminalModel&, const CharacterEvent&) {}
  // A control function about to be executed: a C0 code (below 0x20), or the
  // 7-bit final of ESC Fe / an 8-bit C1 control (0x40-0x5F), or another
  // final after ESC (shifts, designation intermediates).
  virtual void on_control(const TerminalModel&, uint8_t) {}
  // A PDI command starts with its opcode (0x20-0x3F); then each of its
  // operand bytes (0x40-0x7F) arrives; the command ends when the next opcode
  // or a byte of another set arrives.
  virtual void on_pdi_begin(const TerminalModel&, uint8_t) {}
  virtual void on_pdi_operand(const TerminalModel&, uint8_t) {}
  virtual void on_pdi_end(const TerminalModel&) {}
  // POINTA / POINTR: an operand moved current_position().
  virtual void on_point(const TerminalModel&) {}
  // LINE: a segment from previous_position() to current_position().
  virtual void on_line(const TerminalModel&) {}
  // RECTANGLE: a size operand; corner and size before y is put back.
  virtual void on_rectangle(const TerminalModel&, Point16 /*corner*/, Point16 /*size*/) {}
  // ARC, POLYGON: an operand added current_position() to the figure that
  // starts at figure_start(); then the figure ends.
  virtual void on_figure_vertex(const TerminalModel&) {}
  virtual void on_figure_end(const TerminalModel&) {}
};

struct TerminalOptions {
  RuleSet rules = RuleSet::Assembler;
  Observer* observer = nullptr;  // not owned; may be null
};

class TerminalModel {
 public:
  // Before start-up everything is zero but the two DOMAIN lengths, which
  // hold their defaults; terminal_init does the start-up.
  explicit TerminalModel(TerminalOptions options = {});
  TerminalModel(const TerminalModel&) = delete;
  TerminalModel& operator=(const TerminalModel&) = delete;

  // Start-up: default designations, collectors idle, full reset 0x7B7F.
  void terminal_init();
  // One byte of the code, in output order. Constant time, no allocation.
  void terminal_feed(uint8_t b) {
    // The common case inline: an operand byte of the PDI set (GL or GR)
    // while a command collects its operands, handed to the command when it
    // completes a chunk, as pdi_feed does.
    if (pdi_.state == PdiCollector::State::PdiOperands && (b & 0x40) != 0) {
      const int16_t k = pdi_.collected;
      const int16_t row = code_sets_.in_use[naplps::CodeSets::GLArea + ((b >> 6) & 2)];
      if (code_sets_.designation_table[row].final_byte == naplps::kFinalPdi && static_cast<uint16_t>(k) < 8) {
        const uint8_t code = static_cast<uint8_t>(b & 0x7F);
        pdi_.buffer[static_cast<size_t>(k)] = code;
        pdi_.collected = static_cast<int16_t>(k + 1);
        pdi_.last_code = code;
        if (observer_ != nullptr) observer_->on_pdi_operand(*this, code);
        if (k + 1 >= pdi_.wanted) {
          pdi_call_handler();
          pdi_.collected = 0;
        }
        return;
      }
    }
    dispatch_byte(b);
  }


  RuleSet rules() const { return rules_; }

  // --- read interface for the encoder ---
  const naplps::CodeSets& code_sets() const { return code_sets_; }
  Point16 drawing_point() const { return drawing_point_; }
  int16_t multi_value_length() const { return multi_value_length_; }
  int16_t single_value_length() const { return single_value_length_; }
  // The "domain" statement stores the length it has just written.
  void set_multi_value_length(int16_t n) { multi_value_length_ = n; }

  // --- further state, read by tests ---
  Point16 cursor() const { return cursor_; }
  Point16 current_position() const { return current_position_; }
  Point16 previous_position() const { return previous_position_; }
  const FieldBounds& field() const { return field_; }
  bool inside_field() const { return inside_field_; }
  bool wrap_pending() const { return wrap_pending_; }
  const TextState& text_state() const { return text_; }
  const TextAttributes& text_attributes() const { return text_attributes_; }
  // PdiOperands while a PDI command collects operands, else the byte dispatch.
  DispatchState dispatch_state() const {
    return pdi_.state == PdiCollector::State::PdiOperands ? DispatchState::PdiOperands : dispatch_;
  }
  const ControlCollector& control_collector() const { return control_; }
  const PdiCollector& pdi_collector() const { return pdi_; }
  // 1 between the two bytes of a character of a two-byte 'B' or '@' set.
  int16_t two_byte_parity() const { return parity_; }
  uint8_t saved_first_byte() const { return first_byte_; }
  int16_t single_shift_row() const { return single_shift_row_; }
  int16_t vertex_count() const { return vertex_count_; }
  Point16 figure_start() const { return figure_start_; }

 private:
  // The low 16 bits of a sum or product computed wide, as a signed value.
  static constexpr int16_t low16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
  }

  // Byte dispatch, designations and invocations (terminal.cc).
  void dispatch_byte(uint8_t b);
  void reset_designations();
  void full_reset(uint16_t flags);
  void two_byte_step(int16_t final_byte, uint8_t code);
  void dispatch_code(int16_t final_byte, uint8_t code);
  void control_feed(uint8_t b);
  void control_function(uint8_t c);
  void control_collect(int16_t n);
  void control_call_handler();
  void designation_handler();

  // Text cursor and drawing point (terminal_text.cc).
  void set_char_size(int16_t w, int16_t h);
  void char_step();
  void row_step();
  bool cell_in_field() const;
  bool cell_on_screen() const;
  bool cell_fits() const;
  void to_left_edge();
  void to_right_edge();
  void to_bottom_edge();
  void to_top_edge();
  void line_start_edge();
  void wrap_edge();
  void line_feed_step();
  void flip_path() { text_.path = static_cast<uint8_t>(text_.path ^ 1); }
  void cursor_advance();
  void cursor_back();
  void cursor_line_feed(bool absorbable);
  void cursor_line_up();
  void cursor_return(bool absorbable);
  void cursor_home();
  void cursor_set(int16_t row, int16_t column);
  void follow_cursor();
  void follow_position() {
    drawing_point_ = current_position_;
    if (text_.move_attribute == 0 || text_.move_attribute == 2) {
      cursor_ = drawing_point_;
      wrap_pending_ = false;
    }
  }
  void set_position(int16_t x, int16_t y);
  void position_from_drawing_point() { current_position_ = drawing_point_; }
  void set_field(int16_t x, int16_t y, int16_t dx, int16_t dy);
  void text_reset();

  // PDI commands (terminal_pdi.cc).
  void pdi_feed(uint8_t code);
  void pdi_collect(int16_t n);
  void pdi_call_handler();
  bool decode_multi_value();
  void move_absolute();
  void move_relative();
  void apply_text_attributes();
  void reset_by_flags(uint16_t flags);
  void reset_handler(int16_t n);
  void domain_handler(int16_t n);
  void text_handler(int16_t n);
  void point_handler(int16_t n);
  void line_handler(int16_t n);
  void rectangle_handler(int16_t n);
  void figure_handler(int16_t n);
  void field_handler(int16_t n);

  // Observer calls: one test of the pointer each.
  void character_event(int16_t final_byte, int16_t bytes, uint16_t code) {
    if (observer_ != nullptr) observer_->on_character(*this, CharacterEvent{final_byte, bytes, code});
  }

  RuleSet rules_;
  Observer* observer_;

  naplps::CodeSets code_sets_;
  Point16 drawing_point_;
  int16_t multi_value_length_ = 3;
  int16_t single_value_length_ = 1;

  // Byte dispatch.
  DispatchState dispatch_ = DispatchState::Idle;  // never PdiOperands itself
  uint8_t first_byte_ = 0;
  int16_t parity_ = 0;
  int16_t single_shift_row_ = 0;
  ControlCollector control_;

  // Positions and text.
  TextState text_;
  Point16 cursor_;
  Point16 current_position_;
  Point16 previous_position_;
  FieldBounds field_;
  bool inside_field_ = false;
  bool wrap_pending_ = false;

  // PDI decoding.
  PdiCollector pdi_;
  Point16 operand_;  // the decoded multi-value
  TextAttributes text_attributes_;
  int16_t vertex_count_ = 0;
  Point16 figure_start_;
};

}  // namespace pixterm
