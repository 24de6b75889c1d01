// NAPLPS code format shared by the assembler (writer and terminal model) and
// the disassembler (reader): byte classes, code sets and their final bytes,
// designation and invocation codes, C0/C1/PDI codes and names, operand layouts.
// Everything here is constant data; nothing holds state.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace naplps {

// ---------------------------------------------------------------------------
// Byte classes. 0x80-0xFF occur only in 8-bit coding.
enum class Area : uint8_t { C0 = 0, GL = 1, C1 = 2, GR = 3 };

constexpr Area area_of(uint8_t b) {
  if (b < 0x20) return Area::C0;
  if (b < 0x80) return Area::GL;
  if (b < 0xA0) return Area::C1;
  return Area::GR;
}

// A control byte: C0, or C1 in its 8-bit form.
constexpr bool is_control_byte(int b) { return b < 0x20 || (b >= 0x80 && b < 0xA0); }

// The code a byte has in its area: C1 bytes map onto ESC Fe (0x40-0x5F),
// GR bytes onto their 7-bit code.
constexpr uint8_t code_of(uint8_t b) {
  if (b < 0x80) return b;
  if (b < 0xA0) return static_cast<uint8_t>(b - 0x40);
  return static_cast<uint8_t>(b - 0x80);
}

// ---------------------------------------------------------------------------
// Final bytes of the code sets this system uses.
constexpr uint8_t kFinalPrimary = 0x42;        // 'B', 1 byte, 94-set (ASCII graphics)
constexpr uint8_t kFinalPdi = 0x57;            // 'W', 1 byte, 96-set
constexpr uint8_t kFinalSupplementary = 0x7C;  // '|', 1 byte, 94-set
constexpr uint8_t kFinalMosaic = 0x7D;         // '}', 1 byte, 96-set
constexpr uint8_t kFinalMacro = 0x7A;          // 'z'
constexpr uint8_t kFinalDrcs = 0x7B;           // '{'
constexpr uint8_t kFinalKatakana = 0x49;       // 'I', JIS X 0201 katakana
constexpr uint8_t kFinalKatakanaAlt = 0x47;    // 'G', read as katakana, never designated
constexpr uint8_t kFinalKanji = 0x42;          // 'B' as a two-byte set: JIS X 0208
constexpr uint8_t kFinalKanjiOld = 0x40;       // two-byte set of the earlier kanji edition

// A code set as a register holds it: its final byte, bytes per character and
// set-size code. The control sets are recorded with the final bytes 0 (C0)
// and 1 (C1), kBytesControl bytes and size kSizeControl.
constexpr int16_t kSize94 = 3;
constexpr int16_t kSize96 = 4;
constexpr int16_t kSizeControl = 0;
constexpr int16_t kBytesControl = 6;

struct CodeSet {
  int16_t final_byte = 0;
  int16_t bytes_per_char = 0;
  int16_t set_size = 0;  // kSize94, kSize96 or kSizeControl
  friend constexpr bool operator==(const CodeSet&, const CodeSet&) = default;
};

// Default designations of G0-G3, in force at the start of every stream and
// after NSR. GL holds G0, GR holds G1.
constexpr std::array<CodeSet, 4> kDefaultDesignations = {{
    {kFinalPrimary, 1, kSize94},
    {kFinalPdi, 1, kSize96},
    {kFinalSupplementary, 1, kSize94},
    {kFinalMosaic, 1, kSize96},
}};
constexpr CodeSet kC0Set = {0, kBytesControl, kSizeControl};
constexpr CodeSet kC1Set = {1, kBytesControl, kSizeControl};
constexpr CodeSet kPdiSet = {kFinalPdi, 1, kSize96};
constexpr CodeSet kPrimarySet = kDefaultDesignations[0];
constexpr CodeSet kSupplementarySet = kDefaultDesignations[2];
constexpr CodeSet kMosaicSet = kDefaultDesignations[3];
// The Japanese text sets, all 94-sets.
constexpr CodeSet kKatakanaSet = {kFinalKatakana, 1, kSize94};
constexpr CodeSet kKatakanaAltSet = {kFinalKatakanaAlt, 1, kSize94};
constexpr CodeSet kKanjiSet = {kFinalKanji, 2, kSize94};
constexpr CodeSet kKanjiOldSet = {kFinalKanjiOld, 2, kSize94};

// The code by which a listing names a set: 0 and 1 for the control sets, the
// final byte of a one-byte set, 0x2400 + the final byte of a two-byte set
// ("$", the two-byte designation mark, before the final). The set size does
// not enter it: a final names the same set as a 94-set and as a 96-set.
inline constexpr uint16_t kTwoByteSetCode = 0x2400;
constexpr uint16_t set_code(const CodeSet& set) {
  return static_cast<uint16_t>(set.bytes_per_char == 2 ? kTwoByteSetCode + set.final_byte : set.final_byte);
}

// The designations of G0-G3 and the control sets, and which of them each
// byte area invokes: the state every program keeps of the code sets.
struct CodeSets {
  // Rows of designation_table.
  enum Row : int16_t { G0 = 0, G1 = 1, G2 = 2, G3 = 3, C0Set = 4, C1Set = 5 };
  // Slots of in_use, one per byte area (the values of Area).
  enum Slot : int { C0Area = 0, GLArea = 1, C1Area = 2, GRArea = 3 };

  std::array<CodeSet, 6> designation_table{};
  std::array<int16_t, 4> in_use{};  // row index per area

  // The start-up state: the default designations, G0 in GL, G1 in GR.
  static constexpr CodeSets defaults() {
    CodeSets s;
    for (int row = 0; row < 4; ++row) s.designation_table[static_cast<size_t>(row)] = kDefaultDesignations[static_cast<size_t>(row)];
    s.designation_table[C0Set] = kC0Set;
    s.designation_table[C1Set] = kC1Set;
    s.in_use = {C0Set, G0, C1Set, G1};
    return s;
  }

  int16_t gl() const { return in_use[GLArea]; }
  int16_t gr() const { return in_use[GRArea]; }
  // The set a byte of area a reaches through the locking shifts.
  const CodeSet& set_in(Area a) const { return designation_table[static_cast<size_t>(in_use[static_cast<size_t>(a)])]; }
  void designate(int16_t row, CodeSet set) { designation_table[static_cast<size_t>(row)] = set; }
  void invoke(Slot area, int16_t row) { in_use[static_cast<size_t>(area)] = row; }
  // A single shift (SS2, SS3): `row` is in GL for the next byte only. Answers
  // the row GL held, which end_single_shift puts back after that byte.
  [[nodiscard]] int16_t single_shift(int16_t row) {
    int16_t held = in_use[GLArea];
    in_use[GLArea] = row;
    return held;
  }
  void end_single_shift(int16_t held) { in_use[GLArea] = held; }
  friend constexpr bool operator==(const CodeSets&, const CodeSets&) = default;
};

constexpr int kDefaultGL = 0;
constexpr int kDefaultGR = 1;

// Default domain: 2-D, multi-values of 3 bytes, single-values of 1 byte.
constexpr int kDefaultMultiValueLength = 3;
constexpr int kDefaultSingleValueLength = 1;
constexpr int kMaxMultiValueLength = 8;
constexpr int kMaxSingleValueLength = 4;

// ---------------------------------------------------------------------------
// C0 controls.
namespace c0 {
constexpr uint8_t NUL = 0x00;
constexpr uint8_t BEL = 0x07;
constexpr uint8_t APB = 0x08;
constexpr uint8_t APF = 0x09;
constexpr uint8_t APD = 0x0A;
constexpr uint8_t APU = 0x0B;
constexpr uint8_t CS = 0x0C;
constexpr uint8_t APR = 0x0D;
constexpr uint8_t SO = 0x0E;  // GL <- G1
constexpr uint8_t SI = 0x0F;  // GL <- G0
constexpr uint8_t CAN = 0x18;
constexpr uint8_t SS2 = 0x19;
constexpr uint8_t SDC = 0x1A;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t APS = 0x1C;  // + row + 0x20, column + 0x20
constexpr uint8_t SS3 = 0x1D;
constexpr uint8_t APH = 0x1E;
constexpr uint8_t NSR = 0x1F;  // [+ columns + 0x40, rows + 0x40]

// NUL, the transmission controls and the device controls: no effect at the
// presentation level; a terminal takes them out of the stream wherever they
// stand.
constexpr bool dropped(uint8_t code) { return code <= 0x06 || (code >= 0x10 && code <= 0x17); }

// The parameter bytes of APS (row, column: 0x20 + n) and of NSR (columns,
// rows: 0x40 + n), by their 7-bit code; up to two follow the control.
constexpr int kMaxParameters = 2;
constexpr bool is_aps_parameter(int code) { return code >= 0x20 && code <= 0x7E; }
constexpr bool is_nsr_parameter(int code) { return code >= 0x40 && code <= 0x7E; }
constexpr int kApsParameterBase = 0x20;
constexpr int kNsrParameterBase = 0x40;
}  // namespace c0

// The register a single shift (SS2 or SS3) puts into GL for one byte.
constexpr int16_t single_shift_row(uint8_t control) {
  return control == c0::SS2 ? CodeSets::G2 : CodeSets::G3;
}

// Final bytes after ESC for the locking shifts.
namespace shift {
constexpr uint8_t LS2 = 0x6E;   // GL <- G2
constexpr uint8_t LS3 = 0x6F;   // GL <- G3
constexpr uint8_t LS3R = 0x7C;  // GR <- G3
constexpr uint8_t LS2R = 0x7D;  // GR <- G2
constexpr uint8_t LS1R = 0x7E;  // GR <- G1
}  // namespace shift

// What a locking shift invokes, and where.
struct Invocation {
  CodeSets::Slot area = CodeSets::GLArea;
  int16_t row = CodeSets::G0;
};

// The invocation of the locking shift whose final (the byte after ESC) is
// `final_byte`; false for any other byte.
constexpr bool locking_shift(int final_byte, Invocation& out) {
  switch (final_byte) {
    case shift::LS2: out = {CodeSets::GLArea, CodeSets::G2}; return true;
    case shift::LS3: out = {CodeSets::GLArea, CodeSets::G3}; return true;
    case shift::LS3R: out = {CodeSets::GRArea, CodeSets::G3}; return true;
    case shift::LS2R: out = {CodeSets::GRArea, CodeSets::G2}; return true;
    case shift::LS1R: out = {CodeSets::GRArea, CodeSets::G1}; return true;
    default: return false;
  }
}

// Intermediate bytes of designation sequences. The register is the low two
// bits of the last intermediate.
namespace designate {
constexpr uint8_t kTwoByte = 0x24;  // '$'
constexpr uint8_t kG0_94 = 0x28;
constexpr uint8_t kG1_94 = 0x29;
constexpr uint8_t kG2_94 = 0x2A;
constexpr uint8_t kG3_94 = 0x2B;
constexpr uint8_t kG0_96 = 0x2C;  // accepted by the disassembler only
constexpr uint8_t kG1_96 = 0x2D;
constexpr uint8_t kG2_96 = 0x2E;
constexpr uint8_t kG3_96 = 0x2F;
}  // namespace designate

// Bytes of an escape sequence, by their 7-bit value.
constexpr bool is_intermediate(int b) { return b >= 0x20 && b <= 0x2F; }
constexpr bool is_designation_intermediate(int b) { return b >= designate::kG0_94 && b <= designate::kG3_96; }
constexpr bool is_final(int b) { return b >= 0x30 && b <= 0x7E; }
constexpr bool is_c1_final(int b) { return b >= 0x40 && b <= 0x5F; }  // ESC Fe

// The register and set size a designation intermediate (0x28-0x2F) selects:
// the register is its two low bits, 0x28-0x2B designate 94-sets, 0x2C-0x2F
// 96-sets.
struct DesignationTarget {
  int16_t row = CodeSets::G0;
  int16_t set_size = kSize94;
};
constexpr DesignationTarget designation_target(uint8_t intermediate) {
  return {static_cast<int16_t>(intermediate & 3), intermediate >= designate::kG0_96 ? kSize96 : kSize94};
}

// The intermediates by which the terminals name a register: "$" (G0, a
// 94-set, as "(" does) and 0x28-0x2B, 0x2D-0x2F. 0x2C, G0 as a 96-set, is
// not one of them.
constexpr bool names_register(int b, DesignationTarget& out) {
  if (b == designate::kTwoByte) {
    out = {CodeSets::G0, kSize94};
    return true;
  }
  if (!is_designation_intermediate(b) || b == designate::kG0_96) return false;
  out = designation_target(static_cast<uint8_t>(b));
  return true;
}

// The one-byte 94-sets and the 96-sets a standard designation names. 'A' is
// a one-byte character set of spacing characters.
constexpr uint8_t kFinalSetA = 0x41;
constexpr bool names_94_set(int f) {
  return f == kFinalPrimary || f == kFinalSupplementary || f == kFinalSetA || f == kFinalKatakana ||
         f == kFinalKatakanaAlt;
}
constexpr bool names_96_set(int f) {
  return f == kFinalPdi || f == kFinalMosaic || f == kFinalMacro || f == kFinalDrcs;
}
// The null set a standard designation of an unknown set designates: every
// code of it does nothing, as no handler knows this final.
constexpr int16_t kFinalNullSet = 0x7F;

// Reads the bytes after ESC one at a time, by one of three grammars, and
// tells what they make. Every client of escape sequences reads them here.
//
// Listing, the disassembler's (bytes as read, -1 at the end of the input;
// bytes from 0x80 up are never part of a sequence):
//   Fe (0x40-0x5F)         C1Control, the control in its 7-bit form;
//   a locking-shift final  LockingShift;
//   I F                    Designation of a one-byte set (I 0x28-0x2F);
//   "$" [I] F              Designation of a two-byte set (no I: G0, 94-set);
// F is any final 0x30-0x7E. Any other byte, and a byte that is no final
// where a final is wanted, ends the sequence as Other.
//
// Assembler, the assembler's terminal, which takes the sequence a byte at
// a time. The byte after ESC, as it came: Fe is C1Control, a locking-shift
// final LockingShift, a register intermediate (names_register) Pending, the
// end of the input Other, and any other byte (0x6B-0x6D, a C0 control, ESC
// again included) Function: the control function of that code, which may
// do nothing. After the intermediate each byte by its 7-bit code: a control
// byte (C0, C1, the end) is Other; another register intermediate is Pending
// and overrides the register and size; a code from 0x40 up (DEL included)
// is the final, Designation: bytes per character 2 when "$" came first, the
// set size that of the last intermediate; any other code (below 0x40) is
// Ignored: taken, and nothing designated.
//
// Standard, the ISO 2022 form, read whole: any number of intermediates
// 0x20-0x2F, then one final 0x30-0x7E; any other byte (a control, DEL, a
// GR byte, the end) ends the partial sequence as Other. Then:
//   ESC F      Fe C1Control; 0x6E, 0x6F, 0x7C-0x7E and 0x6B-0x6D (the same
//              shifts as 0x7E, 0x7D, 0x7C) LockingShift; any other F
//              Function, a control function that does nothing;
//   "$" ... F  Designation of a two-byte set, the register and size named
//              by the later intermediates, a later one overriding the one
//              before; an intermediate that names no register, or a final
//              below 0x40, makes it a designation of no set;
//   I ... F    (I a register intermediate other than "$") Designation into
//              the register of I: with I alone, a 94-set (names_94_set)
//              named with 0x28-0x2B or a 96-set (names_96_set) named with
//              0x29-0x2B or 0x2D-0x2F is that set; anything else is the null
//              set, a 94-set under 0x28-0x2B and a 96-set under 0x2D-0x2F;
//   any other  Ignored.
class EscapeParser {
 public:
  enum class Grammar : uint8_t { Listing, Assembler, Standard };
  // Pending: more bytes are wanted. C1Control, LockingShift, Designation:
  // what the sequence is. Function: ESC and a byte that is a control
  // function of no escape meaning. Ignored: a whole sequence that does
  // nothing. Other: the last byte taken is no part of a sequence (the
  // bytes before it make none, or are dropped); what it does is the
  // client's.
  enum class Kind : uint8_t { Pending, C1Control, LockingShift, Designation, Function, Ignored, Other };
  static constexpr int kMaxLength = 3;  // the bytes kept: "$", I, F
  static constexpr int kLengthLimit = 0x7FFF;

  constexpr explicit EscapeParser(Grammar grammar = Grammar::Listing) : grammar_(grammar) {}

  Grammar grammar() const { return grammar_; }
  // A new sequence: its ESC has been read.
  void start() {
    length_ = 0;
    two_byte_ = false;
    names_set_ = true;
    intermediate_ = 0;
    row_ = CodeSets::G0;
    set_ = {};
    kind_ = Kind::Pending;
  }
  // Takes the next byte after ESC (raw, or -1 at the end of the input) and
  // answers what the bytes taken make so far. Called only while Pending.
  Kind feed(int raw) {
    if (length_ < kMaxLength) bytes_[static_cast<size_t>(length_)] = static_cast<int16_t>(raw);
    if (length_ < kLengthLimit) ++length_;
    switch (grammar_) {
      case Grammar::Listing: return kind_ = listing_step(raw);
      case Grammar::Assembler: return kind_ = assembler_step(raw);
      case Grammar::Standard: break;
    }
    return kind_ = standard_step(raw);
  }

  Kind kind() const { return kind_; }
  // The bytes taken after ESC, and the first kMaxLength of them in order
  // (under the listing's grammar a sequence is decided by then). The
  // length stops growing at kLengthLimit.
  int length() const { return length_; }
  int16_t byte(int i) const { return bytes_[static_cast<size_t>(i)]; }
  // C1Control: the control's code (Fe, 0x40-0x5F).
  uint8_t c1_code() const { return code_; }
  // C1Control, LockingShift, Function: the code of the control function
  // ESC F names: Fe, the shift's final (0x7E for the standard's 0x6B), or
  // the byte.
  uint8_t function_code() const { return code_; }
  // LockingShift: what it invokes.
  const Invocation& invocation() const { return invocation_; }
  // The designation intermediate (0x28-0x2F) that named the register last,
  // or 0 ("$" alone names G0 as a 94-set, as 0 does). Listing, Assembler.
  uint8_t intermediate() const { return intermediate_; }
  // A "$" began the sequence.
  bool two_byte() const { return two_byte_; }
  // Designation: its final byte, the register and the set it designates,
  // and whether it designates one at all (false: a standard designation of
  // no set, which leaves the register as it is).
  uint8_t final_byte() const { return set_final_; }
  int16_t designated_row() const { return row_; }
  CodeSet designated_set() const { return set_; }
  bool designates_set() const { return names_set_; }
  // Carries out a LockingShift or a Designation on `sets` (true); false,
  // and nothing done, for any other kind.
  bool apply_to(CodeSets& sets) const {
    if (kind_ == Kind::LockingShift) {
      sets.invoke(invocation_.area, invocation_.row);
      return true;
    }
    if (kind_ == Kind::Designation) {
      if (names_set_) sets.designate(row_, set_);
      return true;
    }
    return false;
  }

 private:
  Kind designation(int final_byte, int16_t bytes_per_char, int16_t set_size) {
    set_final_ = static_cast<uint8_t>(final_byte);
    set_ = {static_cast<int16_t>(final_byte), bytes_per_char, set_size};
    return Kind::Designation;
  }
  Kind function(int code) {
    code_ = static_cast<uint8_t>(code);
    return Kind::Function;
  }
  // ESC Fe and the locking shifts, which every grammar reads alike.
  bool single_control(int f, Kind& out) {
    if (is_c1_final(f)) {
      code_ = static_cast<uint8_t>(f);
      out = Kind::C1Control;
      return true;
    }
    if (locking_shift(f, invocation_)) {
      code_ = static_cast<uint8_t>(f);
      out = Kind::LockingShift;
      return true;
    }
    return false;
  }
  void name_register(int b, const DesignationTarget& t) {
    intermediate_ = b == designate::kTwoByte ? 0 : static_cast<uint8_t>(b);
    row_ = t.row;
    set_.set_size = t.set_size;
  }

  Kind listing_step(int raw) {
    if (length_ == 1) {
      Kind k;
      if (single_control(raw, k)) return k;
      if (raw == designate::kTwoByte) {
        two_byte_ = true;
        return Kind::Pending;
      }
      if (is_designation_intermediate(raw)) {
        intermediate_ = static_cast<uint8_t>(raw);
        return Kind::Pending;
      }
      return Kind::Other;
    }
    if (two_byte_ && length_ == 2 && is_designation_intermediate(raw)) {
      intermediate_ = static_cast<uint8_t>(raw);
      return Kind::Pending;
    }
    if (!is_final(raw)) return Kind::Other;
    const DesignationTarget t = designation_target(intermediate_);
    row_ = t.row;
    return designation(raw, two_byte_ ? 2 : 1, t.set_size);
  }

  Kind assembler_step(int raw) {
    DesignationTarget t;
    if (length_ == 1) {
      Kind k;
      if (raw < 0) return Kind::Other;
      if (single_control(raw, k)) return k;
      if (!names_register(raw, t)) return function(raw);
      two_byte_ = raw == designate::kTwoByte;
      name_register(raw, t);
      return Kind::Pending;
    }
    if (raw < 0 || is_control_byte(raw)) return Kind::Other;
    const int code = raw & 0x7F;
    if (names_register(code, t)) {
      name_register(code, t);
      return Kind::Pending;
    }
    if (code < 0x40) return Kind::Ignored;
    return designation(code, two_byte_ ? 2 : 1, set_.set_size);
  }

  Kind standard_step(int raw) {
    DesignationTarget t;
    if (is_intermediate(raw)) {
      if (length_ == 1) {
        two_byte_ = raw == designate::kTwoByte;
        row_ = CodeSets::G0;
        set_.set_size = kSize94;
      } else if (two_byte_) {
        if (names_register(raw, t)) {
          row_ = t.row;
          set_.set_size = t.set_size;
        } else {
          names_set_ = false;
        }
      }
      return Kind::Pending;
    }
    if (!is_final(raw)) return Kind::Other;
    if (length_ == 1) {
      int f = raw;
      if (f == kLs1rAlt) f = shift::LS1R;
      if (f == kLs2rAlt) f = shift::LS2R;
      if (f == kLs3rAlt) f = shift::LS3R;
      Kind k;
      if (single_control(f, k)) return k;
      return function(f);
    }
    const int first = bytes_[0];
    if (!names_register(first, t)) return Kind::Ignored;
    if (two_byte_) {
      if (raw < 0x40) names_set_ = false;
      return designation(raw, 2, set_.set_size);
    }
    row_ = t.row;
    const bool size94 = first <= designate::kG3_94;
    Kind k = designation(raw, 1, size94 ? kSize94 : kSize96);
    set_.final_byte = kFinalNullSet;
    if (length_ == 2 && size94 && names_94_set(raw)) set_.final_byte = static_cast<int16_t>(raw);
    if (length_ == 2 && row_ != CodeSets::G0 && names_96_set(raw)) set_ = {static_cast<int16_t>(raw), 1, kSize96};
    return k;
  }

  // The standard's second coding of the right-hand locking shifts.
  static constexpr int kLs1rAlt = 0x6B;
  static constexpr int kLs2rAlt = 0x6C;
  static constexpr int kLs3rAlt = 0x6D;

  std::array<int16_t, kMaxLength> bytes_{};
  int length_ = 0;
  Grammar grammar_;
  Kind kind_ = Kind::Pending;
  bool two_byte_ = false;
  bool names_set_ = true;
  uint8_t intermediate_ = 0;
  uint8_t code_ = 0;
  uint8_t set_final_ = 0;
  int16_t row_ = CodeSets::G0;
  CodeSet set_;
  Invocation invocation_;
};

// C1 controls by their 7-bit final (ESC Fe); the 8-bit form is Fe + 0x40.
namespace c1 {
constexpr uint8_t MACRO = 0x40;
constexpr uint8_t PMACRO = 0x41;
constexpr uint8_t TMACRO = 0x42;
constexpr uint8_t DRCS = 0x43;
constexpr uint8_t DEFTEXTURE = 0x44;
constexpr uint8_t END = 0x45;
constexpr uint8_t REPEAT = 0x46;
constexpr uint8_t REPTEOL = 0x47;
constexpr uint8_t REVERSEVIDEO = 0x48;
constexpr uint8_t NORMALVIDEO = 0x49;
constexpr uint8_t SMALL = 0x4A;
constexpr uint8_t MEDIUM = 0x4B;
constexpr uint8_t NORMAL = 0x4C;
constexpr uint8_t WHEIGHT = 0x4D;
constexpr uint8_t BLINKSTART = 0x4E;
constexpr uint8_t WSIZE = 0x4F;
constexpr uint8_t PROTECT = 0x50;
constexpr uint8_t WRAPON = 0x55;
constexpr uint8_t WRAPOFF = 0x56;
constexpr uint8_t SCROLLON = 0x57;
constexpr uint8_t SCROLLOFF = 0x58;
constexpr uint8_t UNDERLINESTART = 0x59;
constexpr uint8_t UNDERLINESTOP = 0x5A;
constexpr uint8_t BLINKSTOP = 0x5E;
constexpr uint8_t UNPROTECT = 0x5F;
}  // namespace c1

// Listing names of the C0 controls, indexed by code. SS2 and SS3 are listed
// as comments.
constexpr std::array<std::string_view, 32> kC0Names = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ",   "ACK", "BEL",  //
    "APB", "APF", "APD", "APU", "CS",  "APR",   "SO",  "SI",   //
    "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",   "SYN", "ETB",  //
    "CAN", "* SS2", "SDC", "ESC", "APS", "* SS3", "APH", "NSR",
};

// Listing names of the C1 controls, indexed by code - 0x40 (or 8-bit byte - 0x80).
constexpr std::array<std::string_view, 32> kC1Names = {
    "MACRO",     "PMACRO",         "TMACRO",        "DRCS",         //
    "DEFTEXTURE", "END",           "REPEAT",        "REPTEOL",      //
    "REVERSEVIDEO", "NORMALVIDEO", "SMALL",         "MEDIUM",       //
    "NORMAL",    "WHEIGHT",        "BLINKSTART",    "WSIZE",        //
    "PROTECT",   "EDC1",           "EDC2",          "EDC3",         //
    "EDC4",      "WRAPON",         "WRAPOFF",       "SCROLLON",     //
    "SCROLLOFF", "UNDERLINESTART", "UNDERLINESTOP", "FLASH",        //
    "STEADY",    "CURSOROFF",      "BLINKSTOP",     "UNPROTECT",
};

// ---------------------------------------------------------------------------
// PDI opcodes (codes 0x20-0x3F of the PDI set); 0x40-0x7F are operand bytes.
namespace pdi {
constexpr uint8_t RESET = 0x20;
constexpr uint8_t DOMAIN = 0x21;
constexpr uint8_t TEXT = 0x22;
constexpr uint8_t TEXTURE = 0x23;
constexpr uint8_t PSETA = 0x24;
constexpr uint8_t PSETR = 0x25;
constexpr uint8_t POINTA = 0x26;
constexpr uint8_t POINTR = 0x27;
constexpr uint8_t LINEA = 0x28;
constexpr uint8_t LINER = 0x29;
constexpr uint8_t SLINEA = 0x2A;
constexpr uint8_t SLINER = 0x2B;
constexpr uint8_t ARCL = 0x2C;
constexpr uint8_t ARCF = 0x2D;
constexpr uint8_t SARCL = 0x2E;
constexpr uint8_t SARCF = 0x2F;
constexpr uint8_t RECTL = 0x30;
constexpr uint8_t RECTF = 0x31;
constexpr uint8_t SRECTL = 0x32;
constexpr uint8_t SRECTF = 0x33;
constexpr uint8_t POLYL = 0x34;
constexpr uint8_t POLYF = 0x35;
constexpr uint8_t SPOLYL = 0x36;
constexpr uint8_t SPOLYF = 0x37;
constexpr uint8_t FIELD = 0x38;
constexpr uint8_t INCRPOINT = 0x39;
constexpr uint8_t INCRLINE = 0x3A;
constexpr uint8_t INCRPOLY = 0x3B;
constexpr uint8_t SETCOLOR = 0x3C;
constexpr uint8_t WAIT = 0x3D;
constexpr uint8_t SELECTCOLOR = 0x3E;
constexpr uint8_t BLINK = 0x3F;

constexpr uint8_t kFirstOpcode = 0x20;
constexpr uint8_t kFirstOperand = 0x40;
constexpr uint8_t kWaitFixedByte = 0x5C;  // first WAIT operand, always this value

constexpr bool is_opcode(uint8_t code) { return code >= 0x20 && code < 0x40; }
constexpr bool is_operand(uint8_t code) { return code >= 0x40 && code < 0x80; }
}  // namespace pdi

// Listing names of the PDI opcodes, indexed by opcode - 0x20.
constexpr std::array<std::string_view, 32> kPdiNames = {
    "RESET", "DOMAIN", "TEXT",   "TEXTURE", "PSETA",     "PSETR",    "POINTA",      "POINTR",  //
    "LINEA", "LINER",  "SLINEA", "SLINER",  "ARCL",      "ARCF",     "SARCL",       "SARCF",   //
    "RECTL", "RECTF",  "SRECTL", "SRECTF",  "POLYL",     "POLYF",    "SPOLYL",      "SPOLYF",  //
    "FIELD", "INCRPOINT", "INCRLINE", "INCRPOLY", "SETCOLOR", "WAIT", "SELECTCOLOR", "BLINK",
};

static_assert(kC0Names.size() == 32);
static_assert(kC1Names.size() == 32);
static_assert(kPdiNames.size() == 32);

// ---------------------------------------------------------------------------
// Operand layouts. Every operand byte is 0 1 followed by six data bits.
//   multi-value:  0 1 x x x y y y, three bits of X and Y per byte, MSB first,
//                 each coordinate a 3N-bit two's-complement fraction.
//   colour:       0 1 A1 A2 A3 B1 B2 B3, two bits of each component per byte.
//   single-value: six bits of an unsigned fraction per byte, MSB first.
// Fixed bytes:
//   DOMAIN  0 1 d m m m s s   d dimension, mmm multi-value length - 1,
//                             ss single-value length - 1
//   TEXT 1  0 1 a a b b c c   spacing, path, rotation
//   TEXT 2  0 1 a a b b c c   cursor style, move attribute, row spacing
//   TEXTURE 0 1 p p p h l l   pattern, highlight, line texture
//   RESET 1 0 1 b b b c c d   blink, colour mode, domain
//   RESET 2 0 1 f f f f f f   six reset flags
//   WAIT    0x5C, 0 1 t t t t t t
constexpr uint8_t kOperandBit = 0x40;

// The value operands, decoded from and encoded into their bytes (each byte's
// low six bits are read; encoded bytes carry kOperandBit).
//
// A colour: the three components in byte order (G, R, B), each a 2n-bit
// unsigned fraction from n bytes, the first byte's bits highest.
struct ColourComponents {
  std::array<uint32_t, 3> value{};
  int bits = 0;  // 2n
};
constexpr ColourComponents colour_components(const uint8_t* bytes, int n) {
  ColourComponents c;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < 3; ++j) {
      c.value[static_cast<size_t>(j)] =
          c.value[static_cast<size_t>(j)] << 2 | ((bytes[i] >> (5 - j)) & 1) << 1 | ((bytes[i] >> (2 - j)) & 1);
    }
  }
  c.bits = 2 * n;
  return c;
}
// The n bytes of three 2n-bit components.
constexpr void colour_bytes(const std::array<uint32_t, 3>& value, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i) {
    const int shift = 2 * (n - 1 - i);
    unsigned b = kOperandBit;
    for (int j = 0; j < 3; ++j) {
      const unsigned pair = (value[static_cast<size_t>(j)] >> shift) & 3;
      b |= (pair >> 1) << (5 - j) | (pair & 1) << (2 - j);
    }
    out[i] = static_cast<uint8_t>(b);
  }
}
// A multi-value's X and Y with every bit: 3n-bit two's-complement fractions
// from n 2-D bytes (n at most 21), the first byte's bits highest.
struct PointComponents {
  int64_t x = 0;
  int64_t y = 0;
  int bits = 0;  // 3n
};
constexpr PointComponents point_components(const uint8_t* bytes, int n) {
  PointComponents p;
  for (int i = 0; i < n; ++i) {
    p.x = p.x << 3 | ((bytes[i] >> 3) & 7);
    p.y = p.y << 3 | (bytes[i] & 7);
  }
  p.bits = 3 * n;
  if (n > 0) {
    const int64_t top = int64_t{1} << (p.bits - 1);
    if ((p.x & top) != 0) p.x -= top << 1;
    if ((p.y & top) != 0) p.y -= top << 1;
  }
  return p;
}

// The n 2-D bytes of a multi-value whose X and Y are `bits`-bit
// two's-complement fractions: byte i carries the three bits of each that
// follow the 3i before, zeros past the last bit; bits past the n bytes are
// dropped, so the value is truncated toward minus infinity.
constexpr void point_bytes(int64_t x, int64_t y, int bits, int n, uint8_t* out) {
  const auto three = [](int64_t v, int shift) {
    const uint64_t u = static_cast<uint64_t>(v);
    return static_cast<unsigned>((shift >= 0 ? u >> shift : shift > -3 ? u << -shift : 0) & 7);
  };
  for (int i = 0; i < n; ++i) {
    const int shift = bits - 3 - 3 * i;
    out[i] = static_cast<uint8_t>(kOperandBit | three(x, shift) << 3 | three(y, shift));
  }
}

// A multi-value as a terminal keeps it: X and Y of 16 bits, two's
// complement (the Z of a 3-D value read and dropped), divided by 4 into
// 1/8192 units of the screen. A 2-D byte carries three bits of each, at
// weights 0x2000, 0x400, 0x80, 0x10, 2; a 3-D byte two, at 0x4000 down to 1;
// the bits of later bytes are dropped.
struct Coordinates {
  int16_t x = 0;
  int16_t y = 0;
};
constexpr Coordinates coordinates(const uint8_t* bytes, int n, bool three_d) {
  int32_t x = 0, y = 0;
  const int bits = three_d ? 2 : 3;
  for (int32_t i = 0, weight = three_d ? 0x4000 : 0x2000; i < n && weight != 0; ++i, weight >>= bits) {
    const int mask = (1 << bits) - 1;
    x += weight * ((bytes[i] >> (three_d ? 4 : 3)) & mask);
    y += weight * ((bytes[i] >> (three_d ? 2 : 0)) & mask);
  }
  auto s16 = [](int32_t v) {
    return static_cast<int16_t>(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))) / 4);
  };
  return Coordinates{s16(x), s16(y)};
}

// A single-value (a colour-map address): a 6n-bit unsigned fraction.
constexpr uint64_t single_value(const uint8_t* bytes, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 6 | (bytes[i] & 0x3F);
  return v;
}
constexpr void single_value_bytes(uint64_t value, int n, uint8_t* out) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(kOperandBit | ((value >> (6 * (n - 1 - i))) & 0x3F));
}
// A fraction of `from` bits at `to` bits: the low bits dropped, or zeros
// appended.
constexpr uint64_t fraction_bits(uint64_t v, int from, int to) { return from >= to ? v >> (from - to) : v << (to - from); }

// The bit fields of the fixed operand bytes, from the byte's 7-bit code.
struct DomainFields {
  uint8_t dimension;     // d: 0 2-D, 1 3-D
  uint8_t multi_value;   // mmm: multi-value length - 1
  uint8_t single_value;  // ss: single-value length - 1
};
constexpr DomainFields domain_fields(int code) {
  return {static_cast<uint8_t>((code >> 5) & 1), static_cast<uint8_t>((code >> 2) & 7), static_cast<uint8_t>(code & 3)};
}
// Either TEXT byte: three fields of two bits (spacing, path, rotation; or
// cursor style, move attribute, row spacing).
struct TextFields {
  uint8_t high, middle, low;
};
constexpr TextFields text_fields(int code) {
  return {static_cast<uint8_t>((code >> 4) & 3), static_cast<uint8_t>((code >> 2) & 3), static_cast<uint8_t>(code & 3)};
}
struct TextureFields {
  uint8_t pattern, highlight, line;
};
constexpr TextureFields texture_fields(int code) {
  return {static_cast<uint8_t>((code >> 3) & 7), static_cast<uint8_t>((code >> 2) & 1), static_cast<uint8_t>(code & 3)};
}
// The first RESET byte.
struct ResetFields {
  uint8_t blink, colour_mode, domain;
};
constexpr ResetFields reset_fields(int code) {
  return {static_cast<uint8_t>((code >> 3) & 7), static_cast<uint8_t>((code >> 1) & 3), static_cast<uint8_t>(code & 1)};
}
// The second RESET byte: six one-bit flags, bit 5 first (DRCS, macros,
// texture, field, blink processes, text).
struct ResetFlags {
  uint8_t drcs, macros, texture, field, blink, text;
};
constexpr ResetFlags reset_flags(int code) {
  const auto bit = [code](int i) { return static_cast<uint8_t>((code >> i) & 1); };
  return {bit(5), bit(4), bit(3), bit(2), bit(1), bit(0)};
}

// The fixed operand bytes from their fields, each field cut to its width.
constexpr uint8_t domain_byte(DomainFields f) {
  return static_cast<uint8_t>(kOperandBit | (f.dimension & 1) << 5 | (f.multi_value & 7) << 2 | (f.single_value & 3));
}
constexpr uint8_t text_byte(TextFields f) {
  return static_cast<uint8_t>(kOperandBit | (f.high & 3) << 4 | (f.middle & 3) << 2 | (f.low & 3));
}
constexpr uint8_t texture_byte(TextureFields f) {
  return static_cast<uint8_t>(kOperandBit | (f.pattern & 7) << 3 | (f.highlight & 1) << 2 | (f.line & 3));
}
constexpr uint8_t reset_byte(ResetFields f) {
  return static_cast<uint8_t>(kOperandBit | (f.blink & 7) << 3 | (f.colour_mode & 3) << 1 | (f.domain & 1));
}
constexpr uint8_t reset_flags_byte(ResetFlags f) {
  return static_cast<uint8_t>(kOperandBit | (f.drcs & 1) << 5 | (f.macros & 1) << 4 | (f.texture & 1) << 3 |
                              (f.field & 1) << 2 | (f.blink & 1) << 1 | (f.text & 1));
}

// ---------------------------------------------------------------------------
// JIS X 0208 and Shift-JIS, by the standard arithmetic of the two codings.

// JIS X 0208 code (row byte high, each 0x21-0x7E) to Shift-JIS (lead byte
// high). Only the low seven bits of each JIS byte are read.
constexpr uint16_t jis_to_sjis(uint16_t jis) {
  if (jis == 0x2121) return 0x8140;  // ideographic space
  int j1 = (jis >> 8) & 0x7F;
  int j2 = jis & 0x7F;
  int s2 = j2 + 0x1F;
  int r = j1 >> 1;
  if ((j1 & 1) == 0) {
    r -= 1;
    s2 += 0x5E;
  }
  if (s2 >= 0x7F) s2 += 1;
  int s1 = r < 0x2F ? r + 0x71 : r + 0xB1;
  return static_cast<uint16_t>(((s1 & 0xFF) << 8) | (s2 & 0xFF));
}

// A Shift-JIS lead byte (0x80-0x9F, 0xE0-0xFF): a two-byte character
// begins with it; 0xA0-0xDF are half-width katakana.
constexpr bool is_sjis_lead_byte(uint8_t b) { return (b >= 0x80 && b <= 0x9F) || b >= 0xE0; }

// Shift-JIS lead and trail bytes to the JIS X 0208 code (row byte high).
// Every pair gives an answer, of seven bits a byte: nothing is checked, so a
// pair outside the coding gives bytes outside 0x21-0x7E.
constexpr uint16_t sjis_to_jis(uint8_t lead, uint8_t trail) {
  uint8_t row = static_cast<uint8_t>(2 * lead - 0xE1);
  uint8_t cell = static_cast<uint8_t>(trail < 0x7F ? trail - 0x1F : trail - 0x20);
  if (cell >= 0x7F) {
    cell = static_cast<uint8_t>(cell - 0x5E);
    row = static_cast<uint8_t>(row + 1);
  }
  return static_cast<uint16_t>(((row & 0x7F) << 8) | (cell & 0x7F));
}

}  // namespace naplps
