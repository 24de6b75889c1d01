// The source side of the assembler: input sources and the character and word
// reader, invocations and the built-in tables, the statement loop, and the
// operand interface through which statement routines read their operands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pixasm {

class Assembler;
struct Invocation;

// 16.16 signed fixed point; the integer part is the upper 16 bits.
using Operand = int32_t;

// Integer part of an operand (rounds toward minus infinity).
inline int16_t int_part(Operand v) { return static_cast<int16_t>(static_cast<uint32_t>(v) >> 16); }
inline Operand from_int(int v) { return static_cast<Operand>(static_cast<uint32_t>(v) << 16); }

// A statement or function routine. What it returns is not used.
using Routine = void (*)(Invocation& inv);

enum class SourceKind : uint8_t { Stdin = 1, Memory = 2, Builtin = 3 };

struct InputSource {
  InputSource* below = nullptr;
  SourceKind kind = SourceKind::Stdin;
  const uint8_t* position = nullptr;  // Memory: next character
  const uint8_t* end = nullptr;       // Memory: the terminator
  Routine routine = nullptr;          // Builtin
  const char* name = "";              // shown by "error: '%s' in procedure %s"
};

enum class ArgumentKind : uint8_t { Parameter = 4, Result = 6 };

struct Argument {
  Operand value = 0;
  ArgumentKind kind = ArgumentKind::Parameter;
  bool present = false;
  const char* name = "<PARA>";
};

struct Builtin {
  const char* name;  // the keyword, lower case
  Routine routine;
};

struct Invocation {
  Assembler* assembler = nullptr;  // the run this invocation belongs to
  Invocation* parent = nullptr;    // whose input supplies the operands
  InputSource* sources = nullptr;  // top of the input stack
  std::vector<Argument> arguments;
  std::span<const Builtin> statements;  // root only
  std::span<const Builtin> functions;   // root only
  bool character_mode = false;
  bool at_line_start = false;
};

// --- operand interface used by every statement routine ---

// Operand n (n >= 1) of inv, read from the parent's input when not yet read.
bool get_operand(Invocation& inv, int n, Operand* value);
// Operands 1..count into values (0 for the missing ones); how many exist.
int get_operands(Invocation& inv, int count, Operand* values);
// Removes the first count arguments that are parameters.
void drop_operands(Invocation& inv, int count);

// The statement table: 64 rows, searched from the last. Defined with the
// statement routines.
std::span<const Builtin> builtin_statements();
// The function table: "add", "sub".
std::span<const Builtin> builtin_functions();

}  // namespace pixasm
