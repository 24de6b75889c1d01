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
//
// Two rule sets, chosen when the model is made: the assembler's terminal,
// which the assembler's output depends on to the unit, and a terminal that
// follows the standard, which a renderer needs to show what users see. They
// are one code except in a few functions that branch on the rule set: the
// home and the bounds of text (the display area), the cell sizes,
// NSR's cursor bytes, the drawing point's alignment and the pull-back, TEXT,
// RESET, set operands, the incremental commands, the codes taken out of the
// stream, DEL, single shifts, escape sequences, 3-D operands, SCROLL, WORD
// WRAP and the APR APD pairs after a wrap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "naplps/naplps.h"
#include "terminal/observer.h"
#include "terminal/profile.h"

namespace pixterm {

// How the next byte is dispatched. PdiOperands is reported while the PDI
// collector gathers operands; the byte dispatch itself is then Idle.
enum class DispatchState : uint8_t { Idle, SecondByte, ControlOperands, SingleShift, AfterEscape, PdiOperands };

// Collector of the operand bytes of a control function (APS, NSR, a
// designation, DEFTEXTURE). Under the assembler's rules the bytes after a
// designation intermediate are collected here, one at a time, and read by
// the model's escape-sequence parser.
struct ControlCollector {
  enum class State : uint8_t { Idle, ControlOperands, AfterEscape };
  enum class Handler : uint8_t { None, Aps, Nsr, TextureDefinition, Designation };

  State state = State::Idle;
  Handler handler = Handler::None;
  std::array<uint8_t, 4> buffer{};  // only the first two are ever used
  int16_t collected = 0;
  int16_t wanted = 0;
  int16_t calls = 0;
};

// Collector of the operands of a PDI command.
struct PdiCollector {
  enum class State : uint8_t { Idle, PdiOperands };
  enum class Handler : uint8_t {
    None, Reset, Domain, Text, Consume, Point, Line, Rectangle, Figure, Field,
    // Decoded under the standard rules only.
    IncrementalPoint, IncrementalLine, IncrementalPolygon,
  };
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
  uint8_t opcode = 0;     // of the command in progress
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

// The INCREMENTAL POINT, LINE and POLYGON command in progress (or the last
// one), as the standard rules decode it.
struct IncrementalState {
  Point16 start;         // the drawing point when the command began
  Point16 point;         // the last point reached (POLYGON: the last vertex)
  Point16 step;          // LINE, POLYGON: (dx, dy), signs as the modifiers left them
  bool draw = true;      // LINE: the draw flag
  bool modifier = false; // the next two-bit code is a modifier
  bool ran = false;      // POINT: a packing count of 1-48 and a first pel that fits
  uint8_t packing = 0;   // POINT: bits of colour code per pel, 0 before its byte
};

// Where a byte would go if it were fed now: the code set it reaches and the
// code that set sees (for a 94-set, 0x20 is SPACE and 0x7F DEL).
struct ByteReach {
  naplps::CodeSet set;
  uint8_t code = 0;
};

// Which terminal the model follows, fixed when it is created: the
// assembler's rules, or those of a terminal that follows the standard.
enum class RuleSet : uint8_t { Assembler, Standard };

struct TerminalOptions {
  RuleSet rules = RuleSet::Assembler;
  Observer* observer = nullptr;  // not owned; may be null
  // The terminal the standard rules show: its display height bounds text,
  // homes the cursor and places NSR's rows; its proportional advance moves
  // the cursor under proportional spacing. The assembler's rules use the
  // unit screen and one cell whatever it says. Not owned; null: the standard profile.
  const TerminalProfile* profile = &pixterm::profile(ProfileId::Standard);
};

class TerminalModel {
 public:
  // Before start-up everything is zero but the two DOMAIN lengths, which
  // hold their defaults; terminal_init does the start-up.
  explicit TerminalModel(TerminalOptions options = {});
  TerminalModel(const TerminalModel&) = delete;
  // Takes over another model's whole state (its options and observer
  // included): the relisting writer checks each line on a copy.
  TerminalModel& operator=(const TerminalModel&) = default;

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

  // --- for the code layer of a renderer (standard rules) ---
  // Before a control the code layer consumes (a definition, END, REPEAT) it
  // calls release_line_feed, end_pdi and end_word, as the control would have
  // done had it reached the model; before a macro call only
  // release_line_feed; at the end of the input end_input.
  // The end signal of a PDI command: a command that still collects operands
  // ends with what it has, as when a byte of another set arrives. Nothing
  // happens when no command collects.
  void end_pdi();
  // A word held under word wrap is displayed now (the characters are heard,
  // each before its advance). Nothing happens when no word is held.
  void end_word();
  // A line feed held after an automatic wrap runs now, as an ordinary APD.
  // The code layer calls this for each byte it consumes: only an APR that
  // reaches the model makes the held line feed null.
  void release_line_feed();
  // The end of the input: release_line_feed, end_pdi, end_word.
  void end_input();
  // The drawing point and current_position() to (x, y); the cursor stays.
  // (The end of a DRCS or texture definition puts both at (0, 0).)
  void set_position(int16_t x, int16_t y);
  // The advance after a character: a repetition is drawn at cursor() and
  // then advanced with this, which may wrap and set wrap_pending(). Under
  // proportional spacing a character of the primary or 'A' set moves by its
  // own width as the profile gives it (the last character heard is the one
  // repeated); any other, and every character under the assembler's rules,
  // moves by the cell.
  void cursor_advance() { advance(character_step(last_character_)); }
  // How far the cursor moves along the path after character c.
  int32_t character_step(const CharacterEvent& c) const;
  // Character c moves by its own width now (proportional spacing, the
  // standard rules, a profile whose advance is not the cell).
  bool advances_by_width(const CharacterEvent& c) const;
  // Where byte b would go if it were fed now, without feeding it: the set it
  // reaches through the invocations and a pending single shift, with the
  // code that set sees. None when the byte would not reach a set: it is an
  // operand or final of a control sequence being collected, or (standard
  // rules) one of the codes taken out of the stream.
  std::optional<ByteReach> set_reached(uint8_t b) const;

  // --- read interface for the encoder ---
  const naplps::CodeSets& code_sets() const { return code_sets_; }
  Point16 drawing_point() const { return drawing_point_; }
  int16_t multi_value_length() const { return multi_value_length_; }
  int16_t single_value_length() const { return single_value_length_; }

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

  // --- kept under the standard rules, for the renderer ---
  // The logical pel size from DOMAIN; (0, 0) after a domain reset. Always
  // (0, 0) under the assembler's rules.
  Point16 logical_pel() const { return logical_pel_; }
  // 2, or 3 when the DOMAIN byte's dimension bit is set (coordinates are
  // then read as three-dimensional and Z is dropped).
  int dimension() const { return three_d_ ? 3 : 2; }
  // The corner the field's size is measured from, as given (both rule sets).
  Point16 field_origin() const { return field_origin_; }
  // SCROLL ON and WORD WRAP ON (C1 0x57, 0x55; off by their partners and by
  // the text reset).
  bool scroll() const { return scroll_; }
  bool word_wrap() const { return word_wrap_; }
  // The characters of the word held under word wrap, in order.
  std::span<const CharacterEvent> word() const { return {word_.data(), static_cast<size_t>(word_length_)}; }
  // A line feed right after an automatic wrap, held until the next byte.
  bool line_feed_held() const { return line_feed_held_; }
  // The bounds text is held to: the field (clipped to the display area
  // under the standard rules) while inside_field(), else the display area
  // (the unit screen under the assembler's rules).
  FieldBounds text_bounds() const;
  // The field clipped to the display area (standard rules) or the field;
  // x_min > x_max or y_min > y_max when the two do not overlap.
  FieldBounds text_field() const;
  const IncrementalState& incremental() const { return incremental_; }

  // The display area of the standard rules: x 0-8192, y 0 to the
  // profile's display height.
  static constexpr int16_t kDisplayWidth = 8192;

 private:
  // The low 16 bits of a sum or product computed wide, as a signed value.
  static constexpr int16_t low16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
  }

  // Byte dispatch, designations and invocations (terminal.cc).
  void dispatch_byte(uint8_t b);
  void reset_designations();
  void full_reset(uint16_t flags);
  void two_byte_step(int16_t final_byte, uint8_t code, uint8_t first);
  void dispatch_code(int16_t final_byte, uint8_t code);
  void control_feed(uint8_t b);
  void control_function(uint8_t c);
  void control_heard(uint8_t c);
  void control_collect(int16_t n);
  void control_call_handler();
  void designation_handler(int16_t n);
  void escape_feed(uint8_t b);
  void escape_designation();
  void graphic_character(int16_t final_byte, int16_t bytes, uint16_t code, bool spacing);
  void space(int16_t final_byte);
  void hold_character(int16_t final_byte, int16_t bytes, uint16_t code, bool spacing);
  bool display_word();
  int32_t word_room() const;
  bool word_fits(int32_t spacing_chars) const;
  bool at_line_start();
  void nsr_position(int16_t row, int16_t column);

  // Text cursor and drawing point (terminal_text.cc).
  void set_char_size(int16_t w, int16_t h);
  int32_t cell_step() const;
  void char_step(int32_t distance);
  void advance(int32_t distance);
  void row_step();
  bool cell_in_field() const;
  bool cell_fits() const;
  bool crossed_line_feed_side() const;
  void scroll_to_edge();
  void to_left_edge();
  void to_right_edge();
  void to_bottom_edge();
  void to_top_edge();
  void line_start_edge();
  void wrap_edge();
  void line_feed_step();
  void run_line_feed();
  void flip_path() { text_.path = static_cast<uint8_t>(text_.path ^ 1); }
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
      if (rules_ == RuleSet::Standard) {
        cursor_follows_standard();
        return;
      }
      cursor_ = drawing_point_;
      wrap_pending_ = false;
    }
  }
  void cursor_follows_standard();
  Point16 alignment() const;
  void pull_back(int32_t y_high);
  void position_from_drawing_point() { current_position_ = drawing_point_; }
  void set_field(int16_t x, int16_t y, int16_t dx, int16_t dy);
  void text_reset();

  // PDI commands (terminal_pdi.cc).
  void pdi_feed(uint8_t code);
  void pdi_collect(int16_t n);
  void pdi_call_handler();
  bool decode_multi_value();
  int hand_on_value();
  void move_absolute();
  void move_relative();
  void apply_text_attributes();
  void reset_by_flags(uint16_t flags);
  void reset_handler(int16_t n);
  void domain_handler(int16_t n);
  void text_handler(int16_t n);
  bool point_operand(int16_t n);
  void point_handler(int16_t n);
  void line_handler(int16_t n);
  void rectangle_handler(int16_t n);
  void figure_handler(int16_t n);
  void field_handler(int16_t n);
  void value_handler(int16_t n);
  void incremental_point_handler(int16_t n);
  void incremental_line_handler(int16_t n, bool polygon);
  void incremental_code(uint8_t c, bool polygon);
  bool pel_fits(Point16 p) const;

  // Observer calls: one test of the pointer each.
  void character_event(int16_t final_byte, int16_t bytes, uint16_t code) {
    last_character_ = CharacterEvent{final_byte, bytes, code};
    if (observer_ != nullptr) observer_->on_character(*this, last_character_);
  }

  RuleSet rules_;
  Observer* observer_;
  const TerminalProfile* profile_;
  int16_t display_height_;  // the profile's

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
  // The escape sequence being read, by the grammar of the rule set.
  naplps::EscapeParser escape_;

  // Positions and text.
  TextState text_;
  Point16 cursor_;
  CharacterEvent last_character_;  // heard last: its width moves the cursor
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
  Point16 field_origin_;

  // Kept under the standard rules only.
  Point16 logical_pel_;
  bool three_d_ = false;
  bool scroll_ = false;
  bool word_wrap_ = false;
  bool apr_noted_ = false;       // an APR made null by wrap_pending
  bool line_feed_held_ = false;  // an APD right after a wrap, until the next byte
  bool shift_second_ = false;    // the single shift covers this second byte too
  // The word held under word wrap: its characters, how many of them are
  // spacing characters, how far they move the cursor, and how far they may
  // before the word is a line long.
  static constexpr int kWordCapacity = 512;
  std::array<CharacterEvent, kWordCapacity> word_{};
  int16_t word_length_ = 0;
  int16_t word_spacing_ = 0;
  int32_t word_advance_ = 0;
  int32_t word_room_ = 0;
  IncrementalState incremental_;
};

}  // namespace pixterm
