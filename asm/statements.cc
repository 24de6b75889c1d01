// Placeholder statement table: every keyword is known, none does anything
// yet. Replaced by the real statement routines.
#include <array>

#include "asm/source.h"

namespace pixasm {
namespace {
void not_yet(Invocation&) {}
constexpr std::array<Builtin, 64> kStatements = {{
    {".reset", not_yet}, {".string", not_yet}, {".naputc", not_yet}, {"type", not_yet},
    {"*", not_yet}, {".scale", not_yet}, {".text", not_yet}, {".command", not_yet},
    {"apb", not_yet}, {"apf", not_yet}, {"apd", not_yet}, {"apu", not_yet},
    {"apr", not_yet}, {"aph", not_yet}, {"cs", not_yet}, {"can", not_yet},
    {"bel", not_yet}, {"aps", not_yet}, {"small", not_yet}, {"medium", not_yet},
    {"normal", not_yet}, {"wheight", not_yet}, {"wsize", not_yet}, {"nsr", not_yet},
    {"domain", not_yet}, {"text", not_yet}, {"texture", not_yet}, {"setcolor", not_yet},
    {"selectcolor", not_yet}, {"wait", not_yet}, {"reset", not_yet},
    {"pseta", not_yet}, {"psetr", not_yet}, {"pointa", not_yet}, {"pointr", not_yet},
    {"linea", not_yet}, {"liner", not_yet}, {"slinea", not_yet}, {"sliner", not_yet},
    {"arcl", not_yet}, {"arcf", not_yet}, {"sarcl", not_yet}, {"sarcf", not_yet},
    {"rectl", not_yet}, {"rectf", not_yet}, {"srectl", not_yet}, {"srectf", not_yet},
    {"polyl", not_yet}, {"polyf", not_yet}, {"spolyl", not_yet}, {"spolyf", not_yet},
    {"arcla", not_yet}, {"arcfa", not_yet}, {"sarcla", not_yet}, {"sarcfa", not_yet},
    {"rectla", not_yet}, {"rectfa", not_yet}, {"srectla", not_yet}, {"srectfa", not_yet},
    {"polyla", not_yet}, {"polyfa", not_yet}, {"spolyla", not_yet}, {"spolyfa", not_yet},
    {"field", not_yet},
}};
}  // namespace
std::span<const Builtin> builtin_statements() { return kStatements; }
}  // namespace pixasm
