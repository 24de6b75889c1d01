// The encoder: the byte emitter and code-set manager through which every byte
// of code leaves the assembler, and the PDI operand encoders.
#pragma once

#include <cstdint>

#include "asm/io.h"
#include "asm/settings.h"
#include "asm/operand.h"
#include "naplps/naplps.h"
#include "terminal/terminal.h"

namespace pixasm {

class Emitter {
 public:
  Emitter(pixterm::TerminalModel& terminal, OutputStream& out, const Settings& settings)
      : terminal_(terminal), out_(out), settings_(settings) {}
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // The model sees the byte first, then it is written.
  void emit_byte(uint8_t b) {
    terminal_.terminal_feed(b);
    out_.put(b);
  }
  // Bytes of a list ended by 0, each through emit_byte.
  void emit_bytes(const uint8_t* list);
  // One character of the wanted set (set_size 3 or 4), designating and
  // shifting as the terminal needs, or a control code (set_size 0).
  void emit_in_set(int16_t final_byte, int16_t bytes_per_char, int16_t set_size, uint8_t byte);
  // A byte of the PDI set. The common cases inline: the PDI set in GL, or
  // in 8-bit coding in GR, with no earlier register holding it.
  void emit_pdi(uint8_t b) {
    const naplps::CodeSets& s = terminal_.code_sets();
    const uint16_t gl = static_cast<uint16_t>(s.gl());
    if (gl <= naplps::CodeSets::G3 && is_pdi_set(s.designation_table[gl])) {
      emit_byte(static_cast<uint8_t>(b & 0x7F));
      return;
    }
    if (settings_.eight_bit) {
      const uint16_t gr = static_cast<uint16_t>(s.gr());
      if (gr <= naplps::CodeSets::G3 && is_pdi_set(s.designation_table[gr]) && first_pdi_row(s) == gr) {
        emit_byte(static_cast<uint8_t>(b | 0x80));
        return;
      }
    }
    emit_in_set(naplps::kPdiSet.final_byte, naplps::kPdiSet.bytes_per_char, naplps::kPdiSet.set_size, b);
  }
  // A string ended by 0: ASCII, half-width katakana and Shift-JIS.
  void emit_text(const uint8_t* s);

 private:
  static bool is_pdi_set(const naplps::CodeSet& e) { return e == naplps::kPdiSet; }
  // The first of G0-G3 that holds the PDI set; 4 if none.
  static uint16_t first_pdi_row(const naplps::CodeSets& s) {
    uint16_t row = naplps::CodeSets::G0;
    while (row <= naplps::CodeSets::G3 && !is_pdi_set(s.designation_table[row])) ++row;
    return row;
  }

  pixterm::TerminalModel& terminal_;
  OutputStream& out_;
  const Settings& settings_;
};

// PDI operand encoders: each writes its operand through the emitter in the
// given number of bytes, or writes nothing and says why it was rejected.
enum class Rejected : uint8_t { None, ScaleX, ScaleY, Color, ColorAddress };
// The message that reports a rejected operand ("" for None).
const char* rejection_message(Rejected r);

// Source units per unit-screen width and height.
struct PointScale {
  int16_t x;
  int16_t y;
};
// A point in source units as a multi-value operand of `length` bytes.
Rejected emit_point(Emitter& e, PointScale scale, int length, Operand x, Operand y);
// A colour, each component in `color_scale` units for full intensity.
Rejected emit_color(Emitter& e, int16_t color_scale, int length, Operand c1, Operand c2, Operand c3);
// A colour-map address (0 to 16) as a single-value operand.
Rejected emit_color_address(Emitter& e, int length, Operand a);
// A coordinate of the terminal's drawing point (1/8192 of the unit screen)
// in source units.
Operand source_units(int16_t coordinate, int16_t scale);

}  // namespace pixasm
