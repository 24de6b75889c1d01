// Routines of the assembler's own directives: the first eight rows of the
// statement table (".reset" to ".command").
#pragma once

#include "asm/encoder.h"
#include "asm/source.h"

namespace pixasm {

// The reset sequence written by ".reset" and at start-up with -Reset: raw
// bytes, past the code-set manager.
void emit_reset_sequence(Emitter& e);

}  // namespace pixasm

namespace pixasm::directives {

void reset(Invocation& inv);     // ".reset"
void string(Invocation& inv);    // ".string"
void naputc(Invocation& inv);    // ".naputc"
void type(Invocation& inv);      // "type"
void comment(Invocation& inv);   // "*"
void scale(Invocation& inv);     // ".scale"
void text(Invocation& inv);      // ".text"
void command(Invocation& inv);   // ".command"

}  // namespace pixasm::directives
