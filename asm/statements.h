// The statement table of the assembler.
#pragma once

#include <span>

#include "asm/source.h"

namespace pixasm {

// The 64 rows: the directives, the controls, the PDI attribute statements
// and the drawing statements; searched from the last row.
std::span<const Builtin> builtin_statements();

}  // namespace pixasm
