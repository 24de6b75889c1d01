// The statement table and the routines of the NAPLPS statements: C0 and size
// controls, the PDI attribute statements and the drawing statements. The
// directives of the first eight rows live in directives.cc.
#include <array>

#include "asm/assembler.h"
#include "asm/directives.h"
#include "asm/encoder.h"
#include "asm/raw_statements.h"
#include "asm/source.h"
#include "naplps/naplps.h"

namespace pixasm {
namespace {

// Low bits of an operand's integer part, as the fixed PDI bytes take them.
unsigned field(Operand v, unsigned mask) {
  return static_cast<unsigned>(static_cast<uint16_t>(int_part(v))) & mask;
}

// Three two-bit fields of a TEXT byte from three operands.
naplps::TextFields text_fields_of(const Operand* v) {
  return {static_cast<uint8_t>(field(v[0], 3)), static_cast<uint8_t>(field(v[1], 3)), static_cast<uint8_t>(field(v[2], 3))};
}

int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// ---------------------------------------------------------------------------
// C0 controls: the byte itself, past the code-set manager.

template <uint8_t Code>
void c0_statement(Invocation& inv) {
  inv.assembler->emitter.emit_byte(Code);
}

// Character size controls: a C1 control request, ESC Fe or Fe + 0x40.
template <uint8_t Fe>
void size_statement(Invocation& inv) {
  inv.assembler->emitter.emit_in_set(0, naplps::kBytesControl, naplps::kSizeControl, Fe);
}

// "aps" and "nsr": the control and two raw parameter bytes. The list ends at
// a 0, so a parameter whose low byte comes to 0 ends the sequence there.
template <uint8_t Code, uint8_t Bias>
void control_with_parameters(Invocation& inv) {
  Operand v[2];
  get_operands(inv, 2, v);
  const uint8_t list[4] = {Code, static_cast<uint8_t>(int_part(v[0]) + Bias),
                           static_cast<uint8_t>(int_part(v[1]) + Bias), 0};
  inv.assembler->emitter.emit_bytes(list);
}

// ---------------------------------------------------------------------------
// PDI attribute statements

// The optional size point that follows the fixed bytes of DOMAIN, TEXT and
// TEXTURE.
void emit_optional_size(Assembler& as, Invocation& inv) {
  Operand v[2];
  if (get_operands(inv, 2, v) >= 1) emit_point(as, v[0], v[1]);
}

void domain_statement(Invocation& inv) {
  Assembler& as = *inv.assembler;
  as.emitter.emit_pdi(naplps::pdi::DOMAIN);
  Operand v[3];
  const int k = get_operands(inv, 3, v);
  if (k == 0) return;
  as.emitter.emit_pdi(naplps::domain_byte({static_cast<uint8_t>(field(v[0], 1)), static_cast<uint8_t>(field(v[1], 7)),
                                           static_cast<uint8_t>(field(v[2], 3))}));
  drop_operands(inv, 3);
  // The model has taken the new multi-value length from the byte.
  if (k == 3) emit_optional_size(as, inv);
}

void text_statement(Invocation& inv) {
  Assembler& as = *inv.assembler;
  as.emitter.emit_pdi(naplps::pdi::TEXT);
  Operand v[3];
  int k = get_operands(inv, 3, v);
  if (k == 0) return;
  // spacing, path, rotation
  as.emitter.emit_pdi(naplps::text_byte(text_fields_of(v)));
  drop_operands(inv, 3);
  if (k != 3) return;
  k = get_operands(inv, 3, v);
  if (k == 0) return;
  // cursor style, move attribute, row spacing
  as.emitter.emit_pdi(naplps::text_byte(text_fields_of(v)));
  drop_operands(inv, 3);
  if (k == 3) emit_optional_size(as, inv);
}

void texture_statement(Invocation& inv) {
  Assembler& as = *inv.assembler;
  as.emitter.emit_pdi(naplps::pdi::TEXTURE);
  Operand v[3];
  const int k = get_operands(inv, 3, v);
  if (k == 0) return;
  // pattern, highlight, line texture
  as.emitter.emit_pdi(naplps::texture_byte({static_cast<uint8_t>(field(v[0], 7)), static_cast<uint8_t>(field(v[1], 1)),
                                            static_cast<uint8_t>(field(v[2], 3))}));
  drop_operands(inv, 3);
  if (k == 3) emit_optional_size(as, inv);
}

void setcolor_statement(Invocation& inv) {
  Assembler& as = *inv.assembler;
  as.emitter.emit_pdi(naplps::pdi::SETCOLOR);
  Operand v[3];
  if (get_operands(inv, 3, v) >= 1) emit_color(as, v[0], v[1], v[2]);
}

void selectcolor_statement(Invocation& inv) {
  Assembler& as = *inv.assembler;
  as.emitter.emit_pdi(naplps::pdi::SELECTCOLOR);
  Operand a;
  if (!get_operand(inv, 1, &a)) return;
  drop_operands(inv, 1);
  emit_color_address(as, a);
  if (get_operand(inv, 1, &a)) emit_color_address(as, a);
}

void wait_statement(Invocation& inv) {
  Operand t;
  // Without a time nothing at all is written, not even the opcode.
  if (!get_operand(inv, 1, &t)) return;
  Emitter& e = inv.assembler->emitter;
  e.emit_pdi(naplps::pdi::WAIT);
  e.emit_pdi(naplps::pdi::kWaitFixedByte);
  e.emit_pdi(static_cast<uint8_t>(int_part(t) + 0x40));  // the manager keeps 7 bits
}

void reset_statement(Invocation& inv) {
  Emitter& e = inv.assembler->emitter;
  e.emit_pdi(naplps::pdi::RESET);
  Operand v[6];
  const int k = get_operands(inv, 3, v);
  if (k == 0) return;
  // blink, colour mode, domain
  e.emit_pdi(naplps::reset_byte({static_cast<uint8_t>(field(v[0], 7)), static_cast<uint8_t>(field(v[1], 3)),
                                 static_cast<uint8_t>(field(v[2], 1))}));
  drop_operands(inv, 3);
  if (k != 3) return;
  if (get_operands(inv, 6, v) == 0) return;
  auto flag = [&v](int i) { return static_cast<uint8_t>(field(v[i], 1)); };
  e.emit_pdi(naplps::reset_flags_byte({flag(0), flag(1), flag(2), flag(3), flag(4), flag(5)}));
}

// ---------------------------------------------------------------------------
// Drawing statements

struct Pair {
  Operand x = 0;
  Operand y = 0;
};

// Takes the next pair; false when not even its X exists. A missing Y is 0.
bool take_pair(Invocation& inv, Pair* p) {
  Operand v[2];
  const int k = get_operands(inv, 2, v);
  p->x = v[0];
  p->y = v[1];
  return k > 0;
}
void drop_pair(Invocation& inv) { drop_operands(inv, 2); }

void emit_displacement(Assembler& as, const Pair& to, const Pair& from) {
  emit_point(as, wrap_sub(to.x, from.x), wrap_sub(to.y, from.y));
}

Pair drawing_point_pair(const Assembler& as) { return {current_point_x(as), current_point_y(as)}; }

// Pairs written as they are, as many as follow.
void emit_point_list(Assembler& as, Invocation& inv) {
  Pair q;
  while (take_pair(inv, &q)) {
    emit_point(as, q.x, q.y);
    drop_pair(inv);
  }
}

// "field": an origin and a size at most; a third pair is the next statement.
void emit_field_operands(Assembler& as, Invocation& inv) {
  Pair q;
  for (int n = 0; n < 2 && take_pair(inv, &q); ++n) {
    emit_point(as, q.x, q.y);
    drop_pair(inv);
  }
}

// Absolute points to displacements, each from the one before, the first from
// the drawing point. The point is read after the opcode: the opcode has ended
// any figure in progress in the model, so the point is where it really is.
void emit_path_abs(Assembler& as, Invocation& inv) {
  Pair p = drawing_point_pair(as);
  Pair q;
  while (take_pair(inv, &q)) {
    emit_displacement(as, q, p);
    p = q;  // even when the point was rejected
    drop_pair(inv);
  }
}

// Opposite corners to sizes. A rectangle leaves the drawing point at
// (x + width, y), so the next one starts at the last corner's X and the
// same Y.
void emit_rect_abs(Assembler& as, Invocation& inv) {
  Pair p = drawing_point_pair(as);
  Pair q;
  while (take_pair(inv, &q)) {
    emit_displacement(as, q, p);
    drop_pair(inv);
    p.x = q.x;
  }
}

// An absolute set point, then displacements, without reading the model.
void emit_set_path_abs(Assembler& as, Invocation& inv) {
  Pair p;
  if (!take_pair(inv, &p)) return;
  emit_point(as, p.x, p.y);
  for (;;) {
    drop_pair(inv);
    Pair q;
    if (!take_pair(inv, &q)) return;
    emit_displacement(as, q, p);
    p = q;
  }
}

// Two corners per rectangle: the first absolute, then the size to the
// second. Every odd operand is a set point, so the model is not read.
void emit_set_rect_abs(Assembler& as, Invocation& inv) {
  for (;;) {
    Pair p;
    if (!take_pair(inv, &p)) return;
    emit_point(as, p.x, p.y);
    drop_pair(inv);
    Pair q;
    if (!take_pair(inv, &q)) {
      as.warn("warning: There is no 2nd operand\n");
      return;
    }
    emit_displacement(as, q, p);
    drop_pair(inv);
  }
}

enum class Operands : uint8_t { List, Field, PathAbs, RectAbs, SetPathAbs, SetRectAbs };

template <uint8_t Opcode, Operands How>
void drawing_statement(Invocation& inv) {
  Assembler& as = *inv.assembler;
  as.emitter.emit_pdi(Opcode);
  switch (How) {
    case Operands::List: emit_point_list(as, inv); break;
    case Operands::Field: emit_field_operands(as, inv); break;
    case Operands::PathAbs: emit_path_abs(as, inv); break;
    case Operands::RectAbs: emit_rect_abs(as, inv); break;
    case Operands::SetPathAbs: emit_set_path_abs(as, inv); break;
    case Operands::SetRectAbs: emit_set_rect_abs(as, inv); break;
  }
}

// ---------------------------------------------------------------------------
// The table, in its fixed order; searched from the last row.

namespace pdi = naplps::pdi;
using O = Operands;

constexpr std::array<Builtin, 125> kStatements = {{
    // directives
    {".reset", directives::reset},
    {".string", directives::string},
    {".naputc", directives::naputc},
    {"type", directives::type},
    {"*", directives::comment},
    {".scale", directives::scale},
    {".text", directives::text},
    {".command", directives::command},
    // controls
    {"apb", c0_statement<naplps::c0::APB>},
    {"apf", c0_statement<naplps::c0::APF>},
    {"apd", c0_statement<naplps::c0::APD>},
    {"apu", c0_statement<naplps::c0::APU>},
    {"apr", c0_statement<naplps::c0::APR>},
    {"aph", c0_statement<naplps::c0::APH>},
    {"cs", c0_statement<naplps::c0::CS>},
    {"can", c0_statement<naplps::c0::CAN>},
    {"bel", c0_statement<naplps::c0::BEL>},
    {"aps", control_with_parameters<naplps::c0::APS, 0x20>},
    {"small", size_statement<naplps::c1::SMALL>},
    {"medium", size_statement<naplps::c1::MEDIUM>},
    {"normal", size_statement<naplps::c1::NORMAL>},
    {"wheight", size_statement<naplps::c1::WHEIGHT>},
    {"wsize", size_statement<naplps::c1::WSIZE>},
    {"nsr", control_with_parameters<naplps::c0::NSR, 0x40>},
    // PDI attributes
    {"domain", domain_statement},
    {"text", text_statement},
    {"texture", texture_statement},
    {"setcolor", setcolor_statement},
    {"selectcolor", selectcolor_statement},
    {"wait", wait_statement},
    {"reset", reset_statement},
    // drawing, operands as written
    {"pseta", drawing_statement<pdi::PSETA, O::List>},
    {"psetr", drawing_statement<pdi::PSETR, O::List>},
    {"pointa", drawing_statement<pdi::POINTA, O::List>},
    {"pointr", drawing_statement<pdi::POINTR, O::List>},
    {"linea", drawing_statement<pdi::LINEA, O::List>},
    {"liner", drawing_statement<pdi::LINER, O::List>},
    {"slinea", drawing_statement<pdi::SLINEA, O::List>},
    {"sliner", drawing_statement<pdi::SLINER, O::List>},
    {"arcl", drawing_statement<pdi::ARCL, O::List>},
    {"arcf", drawing_statement<pdi::ARCF, O::List>},
    {"sarcl", drawing_statement<pdi::SARCL, O::List>},
    {"sarcf", drawing_statement<pdi::SARCF, O::List>},
    {"rectl", drawing_statement<pdi::RECTL, O::List>},
    {"rectf", drawing_statement<pdi::RECTF, O::List>},
    {"srectl", drawing_statement<pdi::SRECTL, O::List>},
    {"srectf", drawing_statement<pdi::SRECTF, O::List>},
    {"polyl", drawing_statement<pdi::POLYL, O::List>},
    {"polyf", drawing_statement<pdi::POLYF, O::List>},
    {"spolyl", drawing_statement<pdi::SPOLYL, O::List>},
    {"spolyf", drawing_statement<pdi::SPOLYF, O::List>},
    // drawing, absolute coordinates turned into displacements
    {"arcla", drawing_statement<pdi::ARCL, O::PathAbs>},
    {"arcfa", drawing_statement<pdi::ARCF, O::PathAbs>},
    {"sarcla", drawing_statement<pdi::SARCL, O::SetPathAbs>},
    {"sarcfa", drawing_statement<pdi::SARCF, O::SetPathAbs>},
    {"rectla", drawing_statement<pdi::RECTL, O::RectAbs>},
    {"rectfa", drawing_statement<pdi::RECTF, O::RectAbs>},
    {"srectla", drawing_statement<pdi::SRECTL, O::SetRectAbs>},
    {"srectfa", drawing_statement<pdi::SRECTF, O::SetRectAbs>},
    {"polyla", drawing_statement<pdi::POLYL, O::PathAbs>},
    {"polyfa", drawing_statement<pdi::POLYF, O::PathAbs>},
    {"spolyla", drawing_statement<pdi::SPOLYL, O::SetPathAbs>},
    {"spolyfa", drawing_statement<pdi::SPOLYF, O::SetPathAbs>},
    {"field", drawing_statement<pdi::FIELD, O::Field>},
    // every other control by its listing name, written as it stands
    {"nul", raw::c0<0x00>},
    {"soh", raw::c0<0x01>},
    {"stx", raw::c0<0x02>},
    {"etx", raw::c0<0x03>},
    {"eot", raw::c0<0x04>},
    {"enq", raw::c0<0x05>},
    {"ack", raw::c0<0x06>},
    {"so", raw::c0<naplps::c0::SO>},
    {"si", raw::c0<naplps::c0::SI>},
    {"dle", raw::c0<0x10>},
    {"dc1", raw::c0<0x11>},
    {"dc2", raw::c0<0x12>},
    {"dc3", raw::c0<0x13>},
    {"dc4", raw::c0<0x14>},
    {"nak", raw::c0<0x15>},
    {"syn", raw::c0<0x16>},
    {"etb", raw::c0<0x17>},
    {"ss2", raw::c0<naplps::c0::SS2>},
    {"sdc", raw::c0<naplps::c0::SDC>},
    {"esc", raw::esc},
    {"ss3", raw::c0<naplps::c0::SS3>},
    {"macro", raw::c1_named<naplps::c1::MACRO>},
    {"pmacro", raw::c1_named<naplps::c1::PMACRO>},
    {"tmacro", raw::c1_named<naplps::c1::TMACRO>},
    {"drcs", raw::c1_named<naplps::c1::DRCS>},
    {"deftexture", raw::c1_named<naplps::c1::DEFTEXTURE>},
    {"end", raw::c1<0x45>},
    {"repeat", raw::c1<0x46>},
    {"repteol", raw::c1<0x47>},
    {"reversevideo", raw::c1<0x48>},
    {"normalvideo", raw::c1<0x49>},
    {"blinkstart", raw::c1<0x4E>},
    {"protect", raw::c1<0x50>},
    {"edc1", raw::c1<0x51>},
    {"edc2", raw::c1<0x52>},
    {"edc3", raw::c1<0x53>},
    {"edc4", raw::c1<0x54>},
    {"wrapon", raw::c1<0x55>},
    {"wrapoff", raw::c1<0x56>},
    {"scrollon", raw::c1<0x57>},
    {"scrolloff", raw::c1<0x58>},
    {"underlinestart", raw::c1<0x59>},
    {"underlinestop", raw::c1<0x5A>},
    {"flash", raw::c1<0x5B>},
    {"steady", raw::c1<0x5C>},
    {"cursoroff", raw::c1<0x5D>},
    {"blinkstop", raw::c1<0x5E>},
    {"unprotect", raw::c1<0x5F>},
    {"ls2", raw::shift<naplps::shift::LS2>},
    {"ls3", raw::shift<naplps::shift::LS3>},
    {"ls1r", raw::shift<naplps::shift::LS1R>},
    {"ls2r", raw::shift<naplps::shift::LS2R>},
    {"ls3r", raw::shift<naplps::shift::LS3R>},
    // raw bytes, characters of a named set, the coding
    {"bytes", raw::bytes},
    {"gset", raw::gset},
    {"bit7", raw::bit7},
    {"bit8", raw::bit8},
    // BLINK, and PDI operands with every digit they carry
    {"blink", raw::blink},
    {"points", raw::points},
    {"colors", raw::colors},
    {"addresses", raw::addresses},
}};

}  // namespace

std::span<const Builtin> builtin_statements() { return kStatements; }

}  // namespace pixasm
