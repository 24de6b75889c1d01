// The encoder: the byte emitter and code-set manager through which every byte
// of code leaves the assembler, and the PDI operand encoders.
#pragma once

#include <cstdint>

#include "asm/io.h"
#include "asm/settings.h"
#include "asm/source.h"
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

// PDI operand encoders. A rejected operand is reported on standard error and
// left out.
void emit_point(Assembler& as, Operand x, Operand y);
void emit_color(Assembler& as, Operand c1, Operand c2, Operand c3);
void emit_color_address(Assembler& as, Operand a);
// The terminal's drawing point in source units.
Operand current_point_x(const Assembler& as);
Operand current_point_y(const Assembler& as);

}  // namespace pixasm
