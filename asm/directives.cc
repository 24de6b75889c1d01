// The assembler's own directives: the reset sequence, raw codes in a chosen
// set, text (one line, or a block up to ".command"), comments and the scale
// factors. "type", ".text" and "*" read their operands in character mode:
// each operand is one character of the source.
#include "asm/directives.h"

#include "asm/assembler.h"
#include "asm/encoder.h"
#include "asm/source.h"

namespace pixasm {
namespace {

// CAN, NSR, SO, RESET (full), G0 <- primary set, G1 <- PDI set,
// SELECTCOLOR 7 0, FIELD (0, 0) (255/256, 3/4), PSETA (0, 3/4), APD, SI.
// Written raw, without code-set handling; the 0 ends the list.
constexpr uint8_t kResetSequence[] = {
    0x18,                                      // CAN
    0x1F,                                      // NSR, no parameters
    0x0E,                                      // SO
    0x20, 0x7B, 0x7F,                          // RESET
    0x1B, 0x28, 0x42,                          // G0 <- 'B'
    0x1B, 0x2D, 0x57,                          // G1 <- 'W'
    0x3E, 0x5C, 0x40,                          // SELECTCOLOR
    0x38, 0x40, 0x40, 0x40, 0x5B, 0x78, 0x78,  // FIELD
    0x24, 0x43, 0x40, 0x40,                    // PSETA
    0x0A,                                      // APD
    0x0F,                                      // SI
    0,
};
static_assert(sizeof kResetSequence == 28 + 1);

// The invocation whose input the directive reads (the root).
const Invocation& caller_of(Invocation& inv) { return inv.parent != nullptr ? *inv.parent : inv; }

// The next character in character mode, or -1 at the end of the text (the
// end of the input, or a ".command" line).
int next_char(Invocation& inv) { return take_text_char(inv); }

// First bytes of two-byte (Shift-JIS) characters in the source.
bool is_lead_char(int c) { return (c >= 0x81 && c <= 0x9F) || c >= 0xE0; }

// Emits one source character, with its trail byte when it is a lead byte.
// False when a lead byte has no trail: the text has ended.
bool emit_source_char(Invocation& inv, Emitter& e, int c) {
  uint8_t s[3] = {static_cast<uint8_t>(c), 0, 0};
  if (is_lead_char(c)) {
    const int trail = next_char(inv);  // may be the line end
    if (trail < 0) return false;
    s[1] = static_cast<uint8_t>(trail);
  }
  e.emit_text(s);
  return true;
}

// Skips characters up to and including the next line end.
void skip_line(Invocation& inv) {
  for (int c = next_char(inv); c >= 0 && c != '\n'; c = next_char(inv)) {
  }
}

}  // namespace

void emit_reset_sequence(Emitter& e) { e.emit_bytes(kResetSequence); }

namespace directives {

void reset(Invocation& inv) { emit_reset_sequence(inv.assembler->emitter); }

void string(Invocation&) {}

void naputc(Invocation& inv) {
  Operand v[3];
  if (get_operands(inv, 3, v) < 3) return;
  drop_operands(inv, 3);
  const int16_t final_byte = int_part(v[0]);
  const int16_t bytes_per_char = int_part(v[1]);
  const int16_t set_size = int_part(v[2]);
  Emitter& e = inv.assembler->emitter;
  Operand code;
  while (get_operand(inv, 1, &code)) {
    e.emit_in_set(final_byte, bytes_per_char, set_size, static_cast<uint8_t>(int_part(code)));
    drop_operands(inv, 1);
  }
}

void type(Invocation& inv) {
  Emitter& e = inv.assembler->emitter;
  inv.character_mode = true;
  // The text starts after the first double quote, on this line or a later one.
  int c;
  do {
    c = next_char(inv);
  } while (c >= 0 && c != '"');
  if (c >= 0) {
    for (c = next_char(inv); c >= 0 && c != '\n'; c = next_char(inv)) {
      if (!emit_source_char(inv, e, c)) break;
    }
  }
  inv.character_mode = false;
}

void comment(Invocation& inv) {
  // "*" ended by the line end is an empty comment.
  if (caller_of(inv).at_line_start) return;
  inv.character_mode = true;
  skip_line(inv);
  inv.character_mode = false;
}

void scale(Invocation& inv) {
  Settings& settings = inv.assembler->settings;
  Operand v[3];
  const int k = get_operands(inv, 3, v);
  // Checked from the last factor to the first; a zero stops the directive.
  if (k >= 3) {
    if (int_part(v[2]) == 0) {
      inv.assembler->report_error("Illegal scale facter\n");
      return;
    }
    settings.color_scale = int_part(v[2]);
  }
  if (k >= 2) {
    if (int_part(v[1]) == 0) {
      inv.assembler->report_error("Illegal scale facter\n");
      return;
    }
    settings.y_scale = int_part(v[1]);
  }
  if (k >= 1) {
    if (int_part(v[0]) == 0) {
      inv.assembler->report_error("Illegal scale facter\n");
      return;
    }
    settings.x_scale = int_part(v[0]);
  }
}

void text(Invocation& inv) {
  Emitter& e = inv.assembler->emitter;
  inv.character_mode = true;
  // The text starts on the line after ".text".
  if (!caller_of(inv).at_line_start) skip_line(inv);
  static constexpr uint8_t kLineEnd[] = {'\r', '\n', 0};
  for (int c = next_char(inv); c >= 0; c = next_char(inv)) {
    if (c == '\n') {
      e.emit_text(kLineEnd);
    } else if (!emit_source_char(inv, e, c)) {
      break;
    }
  }
  inv.character_mode = false;
}

void command(Invocation&) {}

}  // namespace directives
}  // namespace pixasm
