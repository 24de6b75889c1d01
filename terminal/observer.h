// What a client of the terminal model hears while the model applies the
// bytes it is fed: characters, controls, PDI commands and the points a
// drawing command reaches, each at the moment a terminal would draw it. The
// model itself draws nothing; a renderer draws from these calls, reading
// every position from the model as the call is made.
#pragma once

#include <cstdint>

namespace pixterm {

struct Point16 {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const Point16&, const Point16&) = default;
};

struct FieldBounds {
  int16_t x_min = 0;
  int16_t x_max = 0;
  int16_t y_min = 0;
  int16_t y_max = 0;
  friend bool operator==(const FieldBounds&, const FieldBounds&) = default;
};

class TerminalModel;

// A graphic character as the model decodes it, heard before the cursor
// advances past its cell.
struct CharacterEvent {
  int16_t final_byte = 0;      // the set the code reached
  int16_t bytes_per_char = 1;  // 2: `code` is first << 8 | second
  uint16_t code = 0;           // 7-bit code(s), 0x20-0x7F
};

// What a client hears of the model. Each call comes while the model applies
// the byte, so the model's accessors give the state the event applies to.
// Every method does nothing unless overridden. Both rule sets make the calls
// wherever the event happens under them; the incremental commands, scrolling
// and held words exist under the standard rules only.
class Observer {
 public:
  virtual ~Observer() = default;
  // A character, before the cursor advances (cursor() is its cell). Code
  // 0x20 of a 94-set is SPACE, whatever the set. Under word wrap the
  // characters of a word are heard when the word is displayed, one by one,
  // each before its own advance.
  virtual void on_character(const TerminalModel&, const CharacterEvent&) {}
  // A control function about to be executed: a C0 code (below 0x20), or the
  // 7-bit final of ESC Fe / an 8-bit C1 control (0x40-0x5F), or another
  // final after ESC (shifts, designation intermediates). Under the standard
  // rules a designation is heard once, when it is complete, with its first
  // intermediate (other sequences with intermediates are not heard), and
  // ESC 0x6B-0x6D as the shifts they are (0x7E, 0x7D, 0x7C). A word held
  // under word wrap has been displayed before the call.
  virtual void on_control(const TerminalModel&, uint8_t) {}
  // A PDI command starts with its opcode (0x20-0x3F); then each of its
  // operand bytes (0x40-0x7F) arrives; the command ends when the next opcode
  // or a byte of another set arrives (or end_pdi), while it still collects
  // operands. A command that has taken all the operands it reads (RESET,
  // DOMAIN, TEXT, FIELD) ends without this call.
  virtual void on_pdi_begin(const TerminalModel&, uint8_t) {}
  virtual void on_pdi_operand(const TerminalModel&, uint8_t) {}
  virtual void on_pdi_end(const TerminalModel&) {}
  // RESET, TEXTURE, SET COLOR, SELECT COLOR, WAIT, BLINK: one operand value
  // is complete (`n` bytes from `bytes`, after the byte's on_pdi_operand), or
  // was cut short by the end of the command (fewer bytes, before
  // on_pdi_end). RESET's one value is its two flag bytes, heard before the
  // model resets; TEXTURE's values are its first byte, then its mask size
  // (a multi-value), then single bytes; SET COLOR's are multi-values,
  // SELECT COLOR's single-values, WAIT's single bytes, BLINK's a
  // single-value and three bytes.
  virtual void on_pdi_value(const TerminalModel&, const uint8_t* /*bytes*/, int /*n*/) {}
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

  // INCREMENTAL LINE: a move from previous_position() to current_position(),
  // heard before the drawing point follows; `draw` is the draw flag (a
  // segment is drawn only when it is on).
  virtual void on_incremental_move(const TerminalModel&, bool /*draw*/) {}
  // INCREMENTAL POLYGON: the next point of the polygon that starts at
  // incremental().start. No position of the model moves on the way.
  virtual void on_incremental_vertex(const TerminalModel&, Point16 /*point*/) {}
  // INCREMENTAL POINT, LINE or POLYGON ends, before the model puts the
  // drawing point where the command leaves it (POINT: the field origin, if
  // it ran; POLYGON: its start; LINE: already at its last point).
  virtual void on_incremental_end(const TerminalModel&) {}
  // A line feed under SCROLL ON went past the side of `bounds` it moves
  // toward: the cursor stays on that side, and the picture inside `bounds`
  // moves by `displacement` (opposite to the line feed). cursor() is the
  // cursor as placed.
  virtual void on_scroll(const TerminalModel&, Point16 /*displacement*/, FieldBounds /*bounds*/) {}
};

}  // namespace pixterm
