// The byte emitter and code-set manager, and the PDI operand encoders.
//
// The manager keeps no state of its own: every designation and shift it
// writes passes through the terminal model, and the next request reads the
// model's naplps::CodeSets back to decide what the terminal still needs.
#include "asm/encoder.h"

#include "naplps/naplps.h"

namespace pixasm {
namespace {

using naplps::c0::ESC;

// Locking shift into GL per register G0-G3: SI, SO, LS2, LS3. A zero second
// byte means a one-byte shift.
struct ShiftCode {
  uint8_t first;
  uint8_t second;
};
constexpr ShiftCode kShiftToGL[4] = {
    {naplps::c0::SI, 0},
    {naplps::c0::SO, 0},
    {ESC, naplps::shift::LS2},
    {ESC, naplps::shift::LS3},
};

bool entry_matches(const naplps::CodeSet& e, int16_t final_byte, int16_t bytes_per_char,
                   int16_t set_size) {
  return (bytes_per_char == 0 || bytes_per_char == e.bytes_per_char) &&
         (final_byte == 0 || final_byte == e.final_byte) && set_size == e.set_size;
}

bool is_graphic_row(int16_t row) { return row >= naplps::CodeSets::G0 && row <= naplps::CodeSets::G3; }

// 32-bit arithmetic that keeps the low bits, as operands do.
int32_t wrap_shl(int32_t a, int n) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << n);
}

// v / scale truncated toward zero. Done in 64 bits so that the one quotient
// 32 bits cannot hold (the most negative operand over -1) does not trap; it
// lies outside every accepted range, as its 32-bit wrap-around would.
int64_t scaled(int32_t v, int16_t scale) {
  if (scale == 0) return v;  // the settings never hold 0; be safe anyway
  const int64_t w = v;
  if (scale > 0 && (scale & (scale - 1)) == 0) {
    // A power of two, the usual factor: a shift, rounded toward zero.
    const int shift = __builtin_ctz(static_cast<unsigned>(scale));
    return (w + ((w >> 63) & (scale - 1))) >> shift;
  }
  return w / scale;
}

}  // namespace

// ---------------------------------------------------------------------------
// Emitter

void Emitter::emit_bytes(const uint8_t* list) {
  for (; *list != 0; ++list) emit_byte(*list);
}

void Emitter::emit_in_set(int16_t final_byte, int16_t bytes_per_char, int16_t set_size,
                          uint8_t byte) {
  // Control request: the C0 byte, the 8-bit C1 byte, or ESC and the byte.
  if (set_size == naplps::kSizeControl) {
    if (byte < 0x20) {
      emit_byte(byte);
    } else if (byte >= 0x40 && byte <= 0x5F && settings_.eight_bit) {
      emit_byte(static_cast<uint8_t>(byte + 0x40));
    } else {
      emit_byte(ESC);
      emit_byte(byte);
    }
    return;
  }

  // Aliases: the earlier kanji edition and the second katakana final are
  // served by the sets this assembler designates.
  if (bytes_per_char == 2 && final_byte == naplps::kFinalKanjiOld) {
    final_byte = naplps::kFinalKanji;
  } else if (bytes_per_char == 1 && final_byte == naplps::kFinalKatakanaAlt) {
    final_byte = naplps::kFinalKatakana;
  }

  const naplps::CodeSets& state = terminal_.code_sets();
  int16_t chosen = -1;
  int16_t gl = state.gl();
  if (is_graphic_row(gl) &&
      entry_matches(state.designation_table[gl], final_byte, bytes_per_char, set_size)) {
    chosen = gl;
  } else {
    for (int16_t row = naplps::CodeSets::G0; row <= naplps::CodeSets::G3; ++row) {
      if (entry_matches(state.designation_table[row], final_byte, bytes_per_char, set_size)) {
        chosen = row;
        break;
      }
    }
  }

  if (chosen < 0) {
    // Designation table, tried top to bottom. The final byte is written as
    // given (low eight bits), even 0, so each sequence goes out whole.
    const uint8_t size_94 = set_size == naplps::kSize94;
    const uint8_t final8 = static_cast<uint8_t>(final_byte);
    if (bytes_per_char == 2) {
      emit_byte(ESC);
      emit_byte(naplps::designate::kTwoByte);
      emit_byte(size_94 ? naplps::designate::kG3_94 : naplps::designate::kG3_96);
      emit_byte(final8);
      chosen = naplps::CodeSets::G3;
    } else if (final_byte == 0 || final_byte == naplps::kFinalPrimary) {
      // Also for a request with set size 4: the primary set goes to G0.
      emit_byte(ESC);
      emit_byte(naplps::designate::kG0_94);
      emit_byte(naplps::kFinalPrimary);
      chosen = naplps::CodeSets::G0;
    } else if (final_byte == naplps::kFinalKatakana) {
      emit_byte(ESC);
      emit_byte(naplps::designate::kG2_94);
      emit_byte(naplps::kFinalKatakana);
      chosen = naplps::CodeSets::G2;
    } else if (final_byte == naplps::kFinalPdi) {
      emit_byte(ESC);
      emit_byte(naplps::designate::kG1_96);
      emit_byte(naplps::kFinalPdi);
      chosen = naplps::CodeSets::G1;
    } else {
      emit_byte(ESC);
      emit_byte(size_94 ? naplps::designate::kG3_94 : naplps::designate::kG3_96);
      emit_byte(final8);
      chosen = naplps::CodeSets::G3;
    }
  }

  const uint8_t code = byte & 0x7F;
  // GL and GR are read again: the model has seen the designation.
  if (chosen == state.gl()) {
    emit_byte(code);
  } else if (settings_.eight_bit && chosen == state.gr()) {
    emit_byte(static_cast<uint8_t>(code | 0x80));
  } else {
    const ShiftCode& shift = kShiftToGL[chosen];
    emit_byte(shift.first);
    if (shift.second != 0) emit_byte(shift.second);
    emit_byte(code);
  }
}

void Emitter::emit_text(const uint8_t* s) {
  for (;;) {
    const uint8_t ch = *s++;
    if (ch == 0) return;
    if (ch < 0x20) {
      emit_in_set(0, naplps::kBytesControl, naplps::kSizeControl, ch);
    } else if (ch == 0x20) {
      // A space in any 94-set: a kanji set left in GL stays there.
      emit_in_set(0, 0, naplps::kSize94, ch);
    } else if (ch < 0x80) {
      emit_in_set(naplps::kFinalPrimary, 1, naplps::kSize94, ch);
    } else if (!naplps::is_sjis_lead_byte(ch)) {
      // 0xA0-0xDF: half-width katakana.
      emit_in_set(naplps::kFinalKatakanaAlt, 1, naplps::kSize94, ch & 0x7F);
    } else {
      const uint8_t trail = *s;
      if (trail == 0) return;  // a lead byte without its trail byte is dropped
      ++s;
      // Out-of-range pairs are not checked: they give bytes outside the set.
      const uint16_t jis = naplps::sjis_to_jis(ch, trail);
      emit_in_set(naplps::kFinalKanji, 2, naplps::kSize94, static_cast<uint8_t>(jis >> 8));
      emit_in_set(naplps::kFinalKanji, 2, naplps::kSize94, static_cast<uint8_t>(jis & 0xFF));
    }
  }
}

// ---------------------------------------------------------------------------
// PDI operand encoders

const char* rejection_message(Rejected r) {
  switch (r) {
    case Rejected::None: return "";
    case Rejected::ScaleX: return "error: Out of scale 'X', ignore\n";
    case Rejected::ScaleY: return "error: Out of scale 'Y', ignore\n";
    case Rejected::Color: return "error: Out of Color Value, ignore\n";
    case Rejected::ColorAddress: return "error: Out of color-map-address, ignore\n";
  }
  return "";
}

Rejected emit_point(Emitter& e, PointScale scale, int length, Operand x, Operand y) {
  const int64_t sx = scaled(x, scale.x);
  if (sx < -65536 || sx > 65535) return Rejected::ScaleX;
  const int64_t sy = scaled(y, scale.y);
  if (sy < -65536 || sy > 65535) return Rejected::ScaleY;
  // The 17-bit coordinates, from bit 16 (the sign) down.
  std::array<uint8_t, naplps::kMaxMultiValueLength> bytes{};
  naplps::point_bytes(sx, sy, 17, length, bytes.data());
  for (int i = 0; i < length; ++i) e.emit_pdi(bytes[static_cast<size_t>(i)]);
  return Rejected::None;
}

Rejected emit_color(Emitter& e, int16_t color_scale, int length, Operand c1, Operand c2, Operand c3) {
  // Components in units of 2^-19 of full intensity.
  const int64_t c[3] = {scaled(wrap_shl(c1, 3), color_scale), scaled(wrap_shl(c2, 3), color_scale),
                        scaled(wrap_shl(c3, 3), color_scale)};
  for (int64_t v : c) {
    if (v < 0 || v > 0x7FFFF) return Rejected::Color;
  }
  // The 19-bit components at the operand's 2 * length bits.
  std::array<uint32_t, 3> v{};
  for (size_t j = 0; j < 3; ++j) v[j] = static_cast<uint32_t>(naplps::fraction_bits(static_cast<uint64_t>(c[j]), 19, 2 * length));
  std::array<uint8_t, naplps::kMaxMultiValueLength> bytes{};
  naplps::colour_bytes(v, length, bytes.data());
  for (int i = 0; i < length; ++i) e.emit_pdi(bytes[static_cast<size_t>(i)]);
  return Rejected::None;
}

Rejected emit_color_address(Emitter& e, int length, Operand a) {
  // A fraction of the 16-entry colour map in units of 2^-16.
  int32_t fraction = a / 16;
  if (fraction < 0 || fraction > 65535) return Rejected::ColorAddress;
  std::array<uint8_t, naplps::kMaxSingleValueLength> bytes{};
  naplps::single_value_bytes(naplps::fraction_bits(static_cast<uint64_t>(fraction), 16, 6 * length), length, bytes.data());
  for (int i = 0; i < length; ++i) e.emit_pdi(bytes[static_cast<size_t>(i)]);
  return Rejected::None;
}

Operand source_units(int16_t coordinate, int16_t scale) {
  // 1/8192 units to 2^-16, then into source units.
  const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(coordinate)) << 3;
  return static_cast<Operand>(v * static_cast<uint32_t>(static_cast<int32_t>(scale)));
}

}  // namespace pixasm
