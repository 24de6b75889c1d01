// Statements that write code exactly as a listing shows it: every C0 and C1
// control by its listing name, the locking shifts, escape sequences and raw
// bytes, characters of a named code set, the coding in force, BLINK, and
// PDI operands given with as many digits as their bits need. A listing of
// any code reads back through them to the same bytes.
#pragma once

#include <cstdint>

#include "asm/source.h"

namespace pixasm::raw {

// A C0 control: the byte itself, past the code-set manager ("nul", "so",
// "ss2", "sdc", ...).
void write_c0(Invocation& inv, uint8_t code);
// A C1 control request (ESC Fe, or Fe + 0x40 in 8-bit coding); with
// takes_name, an operand that follows is written raw as the name byte of
// the macro, DRCS or texture.
void write_c1(Invocation& inv, uint8_t fe, bool takes_name);
// ESC and a final, raw: the locking shifts "ls2", "ls3", "ls1r", "ls2r", "ls3r".
void write_escape_final(Invocation& inv, uint8_t final_byte);

template <uint8_t Code>
void c0(Invocation& inv) {
  write_c0(inv, Code);
}
template <uint8_t Fe>
void c1(Invocation& inv) {
  write_c1(inv, Fe, false);
}
template <uint8_t Fe>
void c1_named(Invocation& inv) {
  write_c1(inv, Fe, true);
}
template <uint8_t Final>
void shift(Invocation& inv) {
  write_escape_final(inv, Final);
}

// "esc": ESC, then each operand's low byte, raw.
void esc(Invocation& inv);
// "bytes": each operand's low byte, raw, with no code-set handling.
void bytes(Invocation& inv);
// "gset": the set (final byte, or 0x2400 + final for a two-byte set), then
// codes of that set, each through the code-set manager.
void gset(Invocation& inv);
// "bit7", "bit8": the coding of everything that follows.
void bit7(Invocation& inv);
void bit8(Invocation& inv);
// "blink": the BLINK opcode, a colour-map address and up to three data
// bytes (0-63).
void blink(Invocation& inv);
// "points", "colors", "addresses": PDI operands without an opcode, as many
// as follow, read with every digit they carry: multi-value points under the
// scale factors, colours under the colour factor, colour-map addresses in
// entries of 16. Each is written at the lengths of the domain in force,
// rounded down to its bits.
void points(Invocation& inv);
void colors(Invocation& inv);
void addresses(Invocation& inv);

}  // namespace pixasm::raw
