// The value of an operand: 16.16 signed fixed point.
#pragma once

#include <cstdint>

namespace pixasm {

// 16.16 signed fixed point; the integer part is the upper 16 bits.
using Operand = int32_t;

// Integer part of an operand (rounds toward minus infinity).
inline int16_t int_part(Operand v) { return static_cast<int16_t>(static_cast<uint32_t>(v) >> 16); }
inline Operand from_int(int v) { return static_cast<Operand>(static_cast<uint32_t>(v) << 16); }

}  // namespace pixasm
