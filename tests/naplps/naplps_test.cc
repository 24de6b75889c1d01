// The shared code format: JIS X 0208 and Shift-JIS both ways, set codes,
// single shifts, the escape-sequence parser and the operand layouts.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>
#include <vector>

#include "naplps/naplps.h"

namespace {

using naplps::CodeSet;
using naplps::CodeSets;
using naplps::EscapeParser;
using Kind = naplps::EscapeParser::Kind;

// The UTF-8 text of `bytes` in `coding`, by the C library's converter;
// empty when the converter finds no character there.
std::string to_utf8(const char* coding, const std::string& bytes) {
  // iconv_open takes the target coding first and the source second, and reports failure as the
  // pointer value -1, not as null.
  iconv_t cd = iconv_open("UTF-8", coding);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "no converter for " << coding;
    return {};
  }
  // iconv moves its input pointer and wants it non-const, so it works on a copy of the caller's
  // bytes.
  std::string in = bytes;
  // Ample for the single character that the caller passes, since a UTF-8 character takes at most
  // four bytes.
  char out[16];
  char* ip = in.data();
  size_t il = in.size();
  char* op = out;
  size_t ol = sizeof out;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // An invalid or cut sequence returns -1. Input left unread also counts as no character, so a
  // partial conversion is not mistaken for a result.
  if (r == static_cast<size_t>(-1) || il != 0) return {};
  // iconv has moved op past the last byte written, so the difference is the length; the buffer has
  // no terminating zero.
  return std::string(out, static_cast<size_t>(op - out));
}

// Walks all 94 x 94 = 8836 cells and uses the C library's converter as an independent judge. A
// code passes when its EUC-JP and Shift-JIS forms give the same UTF-8 text and the way back
// restores the JIS code, so an error shared by both conversion functions still shows.
TEST(NaplpsKanji, EveryDefinedJisCharacterGoesRoundThroughShiftJis) {
  int defined = 0;
  for (int j1 = 0x21; j1 <= 0x7E; ++j1) {
    for (int j2 = 0x21; j2 <= 0x7E; ++j2) {
      // EUC-JP carries JIS X 0208 with bit 7 set on both bytes: the converter
      // tells which codes are characters.
      std::string euc = {static_cast<char>(j1 | 0x80), static_cast<char>(j2 | 0x80)};
      std::string want = to_utf8("EUC-JP", euc);
      // Unassigned cells have no reference text to compare with, so they are left out of the check
      // and of the count.
      if (want.empty()) continue;
      ++defined;
      uint16_t jis = static_cast<uint16_t>(j1 << 8 | j2);
      uint16_t sjis = naplps::jis_to_sjis(jis);
      uint8_t lead = static_cast<uint8_t>(sjis >> 8);
      uint8_t trail = static_cast<uint8_t>(sjis & 0xFF);
      // Checked for every character, because a reader of mixed text relies on the lead byte to
      // know that a second byte follows.
      ASSERT_TRUE(naplps::is_sjis_lead_byte(lead)) << std::hex << jis;
      std::string sjis_bytes = {static_cast<char>(lead), static_cast<char>(trail)};
      ASSERT_EQ(to_utf8("SHIFT_JIS", sjis_bytes), want) << "JIS " << std::hex << jis << " as " << sjis;
      ASSERT_EQ(naplps::sjis_to_jis(lead, trail), jis) << std::hex << sjis;
    }
  }
  // Guards the loop itself: if the converter rejected everything, each cell would be skipped and
  // the assertions inside would never run.
  EXPECT_EQ(defined, 6879);  // the characters of JIS X 0208
}

TEST(NaplpsKanji, WorkedCodes) {
  struct Case {
    uint16_t jis, sjis;
  };
  // Row 0x21 (odd, first half of a lead byte), row 0x22 (even: second half),
  // the last rows before and after the gap in the lead bytes, and cells
  // either side of the trail byte 0x7F that Shift-JIS skips.
  for (Case c : {Case{0x2121, 0x8140}, Case{0x3021, 0x889F}, Case{0x215F, 0x817E}, Case{0x2160, 0x8180},
                 Case{0x2221, 0x819F}, Case{0x227E, 0x81FC}, Case{0x5E7E, 0x9FFC}, Case{0x5F21, 0xE040},
                 Case{0x7E7E, 0xEFFC}}) {
    // Two rows share a lead byte. Row 0x30 is 15 past 0x21, half of that is 7, so the lead is 0x81
    // + 7 = 0x88; the row is even, so cell 0x21 becomes 0x21 + 0x7E = 0x9F, giving 0x889F. In an
    // odd row 0x1F is added instead, plus one from 0x7F up: cell 0x5F gives 0x7E and cell 0x60
    // gives 0x80.
    EXPECT_EQ(naplps::jis_to_sjis(c.jis), c.sjis) << std::hex << c.jis;
    EXPECT_EQ(naplps::sjis_to_jis(static_cast<uint8_t>(c.sjis >> 8), static_cast<uint8_t>(c.sjis)), c.jis)
        << std::hex << c.sjis;
  }
  // Only the low seven bits of a JIS byte count.
  EXPECT_EQ(naplps::jis_to_sjis(0xB0A1), 0x889F);
  // Pairs outside the coding are worked out all the same, seven bits a byte:
  // lead 0xFF gives row 0x1D, trail 0xFF cell 0xDF - 0x5E and the next row.
  EXPECT_EQ(naplps::sjis_to_jis(0xFF, 0xFF), 0x1E01);
  // 0xA0 and 0xDF are the two ends of the gap between the lead ranges, where the half-width
  // katakana lie. 0x80 counts as a lead byte although no character in the sweep above uses it.
  EXPECT_FALSE(naplps::is_sjis_lead_byte(0xA0));
  EXPECT_FALSE(naplps::is_sjis_lead_byte(0xDF));
  EXPECT_TRUE(naplps::is_sjis_lead_byte(0x80));
  EXPECT_TRUE(naplps::is_sjis_lead_byte(0xE0));
}

TEST(NaplpsCodeSets, SetCodesNameFinalsAndTwoByteSets) {
  // The two control sets have the codes 0 and 1, which cannot collide with a final byte. A
  // one-byte set has its final as code, and a two-byte set has 0x24 in the high byte, so final
  // 0x42 gives 0x2442.
  EXPECT_EQ(naplps::set_code(naplps::kC0Set), 0);
  EXPECT_EQ(naplps::set_code(naplps::kC1Set), 1);
  EXPECT_EQ(naplps::set_code(naplps::kPdiSet), 0x57);
  EXPECT_EQ(naplps::set_code(CodeSet{0x42, 2, naplps::kSize94}), 0x2442);
  // The size does not enter the code.
  EXPECT_EQ(naplps::set_code(CodeSet{0x42, 1, naplps::kSize96}), naplps::set_code(CodeSet{0x42, 1, naplps::kSize94}));
}

TEST(NaplpsCodeSets, SingleShiftHoldsForOneByte) {
  CodeSets s = CodeSets::defaults();
  // Puts G1 in GL first, so that the end of the shift has a known row to bring back.
  s.invoke(CodeSets::GLArea, CodeSets::G1);
  // single_shift() changes GL at once and returns the row it replaced. The caller has to keep that
  // value and hand it to end_single_shift() after the one byte; otherwise GL stays on the shifted
  // row.
  int16_t held = s.single_shift(naplps::single_shift_row(naplps::c0::SS3));
  EXPECT_EQ(s.gl(), CodeSets::G3);
  // The lookup through the area must follow the shift too: G3 holds the mosaic set by default.
  EXPECT_EQ(s.set_in(naplps::Area::GL).final_byte, naplps::kFinalMosaic);
  s.end_single_shift(held);
  EXPECT_EQ(s.gl(), CodeSets::G1);
  EXPECT_EQ(naplps::single_shift_row(naplps::c0::SS2), CodeSets::G2);
}

struct EscapeCase {
  // Held as int so that -1, the end of the input, can be fed like a byte.
  std::vector<int> bytes;  // after ESC
  Kind kind;
  // Fields that do not apply to the kind are 0 or the empty set in the table, and the test does
  // not read them.
  int16_t row;        // the register designated, or invoked
  CodeSet set;        // Designation
  int area;           // LockingShift: the slot
};

// Feeds each sequence to a parser built without naming a grammar, then checks what it reports and
// what it does to a fresh CodeSets. The intermediates 0x28..0x2B stand for G0..G3 with
// 94-character sets and 0x2C..0x2F for the same registers with 96: 0x2B is G3 and 0x2D is G1. A
// leading 0x24 makes the set a two-byte one, and with no further intermediate it goes to G0.
TEST(NaplpsEscapeParser, Sequences) {
  const CodeSet none{};
  const EscapeCase cases[] = {
      {{0x40}, Kind::C1Control, 0, none, 0},
      {{0x5F}, Kind::C1Control, 0, none, 0},
      {{0x6E}, Kind::LockingShift, CodeSets::G2, none, CodeSets::GLArea},
      {{0x6F}, Kind::LockingShift, CodeSets::G3, none, CodeSets::GLArea},
      {{0x7C}, Kind::LockingShift, CodeSets::G3, none, CodeSets::GRArea},
      {{0x7D}, Kind::LockingShift, CodeSets::G2, none, CodeSets::GRArea},
      {{0x7E}, Kind::LockingShift, CodeSets::G1, none, CodeSets::GRArea},
      {{0x28, 0x42}, Kind::Designation, CodeSets::G0, {0x42, 1, naplps::kSize94}, 0},
      {{0x2B, 0x30}, Kind::Designation, CodeSets::G3, {0x30, 1, naplps::kSize94}, 0},
      {{0x2C, 0x7E}, Kind::Designation, CodeSets::G0, {0x7E, 1, naplps::kSize96}, 0},
      {{0x2D, 0x57}, Kind::Designation, CodeSets::G1, {0x57, 1, naplps::kSize96}, 0},
      {{0x24, 0x42}, Kind::Designation, CodeSets::G0, {0x42, 2, naplps::kSize94}, 0},
      {{0x24, 0x2A, 0x40}, Kind::Designation, CodeSets::G2, {0x40, 2, naplps::kSize94}, 0},
      {{0x24, 0x2F, 0x42}, Kind::Designation, CodeSets::G3, {0x42, 2, naplps::kSize96}, 0},
      // Not finished: a byte that is no final where one is wanted.
      {{0x28, 0x20}, Kind::Other, 0, none, 0},
      {{0x29, 0x7F}, Kind::Other, 0, none, 0},
      {{0x2A, -1}, Kind::Other, 0, none, 0},
      {{0x24, 0x28, 0x0D}, Kind::Other, 0, none, 0},
      {{0x24, 0x2B, 0x2B}, Kind::Other, 0, none, 0},  // one intermediate only after "$"
      {{0x24, 0x1B}, Kind::Other, 0, none, 0},
      {{0x24, 0xC2}, Kind::Other, 0, none, 0},  // 8-bit bytes are never part of one
      {{0x63}, Kind::Other, 0, none, 0},
      {{0x20}, Kind::Other, 0, none, 0},
      {{0x3F}, Kind::Other, 0, none, 0},
      {{0x60}, Kind::Other, 0, none, 0},
      {{0xC0}, Kind::Other, 0, none, 0},
      {{-1}, Kind::Other, 0, none, 0},
  };
  for (const EscapeCase& c : cases) {
    std::string what = "ESC";
    for (int b : c.bytes) what += " " + std::to_string(b);
    EscapeParser p;
    p.start();
    Kind k = Kind::Pending;
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      // Each byte but the last must leave the parser undecided. A sequence settled too early would
      // otherwise go unnoticed, as only the last result is compared below.
      ASSERT_EQ(k, Kind::Pending) << what << ": decided before byte " << i;
      k = p.feed(c.bytes[i]);
    }
    // An ASSERT, because the queries further down make sense only for the expected kind.
    ASSERT_EQ(k, c.kind) << what;
    EXPECT_EQ(p.kind(), c.kind) << what;
    ASSERT_EQ(p.length(), static_cast<int>(c.bytes.size())) << what;
    // The bytes are kept as fed, including -1 and the 8-bit ones that made the sequence fail.
    for (size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(p.byte(static_cast<int>(i)), c.bytes[i]) << what;

    CodeSets sets = CodeSets::defaults();
    // The expected state is made by calling designate() or invoke() directly. For other kinds it
    // stays at the defaults, so the comparison at the end also shows that apply_to() changed
    // nothing.
    CodeSets want = sets;
    if (c.kind == Kind::Designation) {
      EXPECT_EQ(p.designated_row(), c.row) << what;
      EXPECT_EQ(p.designated_set(), c.set) << what;
      want.designate(c.row, c.set);
    } else if (c.kind == Kind::LockingShift) {
      EXPECT_EQ(p.invocation().area, c.area) << what;
      EXPECT_EQ(p.invocation().row, c.row) << what;
      want.invoke(static_cast<CodeSets::Slot>(c.area), c.row);
    } else if (c.kind == Kind::C1Control) {
      EXPECT_EQ(p.c1_code(), c.bytes[0]) << what;
    }
    EXPECT_EQ(p.apply_to(sets), c.kind == Kind::Designation || c.kind == Kind::LockingShift) << what;
    EXPECT_EQ(sets, want) << what;
  }
}

TEST(NaplpsEscapeParser, StartForgetsTheLastSequence) {
  EscapeParser p;
  p.start();
  p.feed(0x24);
  p.feed(0x2B);
  // Restarts in the middle of a two-byte designation. Were the 0x24 remembered, the 0x29 0x42 that
  // follows would name a two-byte set instead of the one-byte set in G1.
  p.start();
  EXPECT_EQ(p.feed(0x29), Kind::Pending);
  EXPECT_EQ(p.feed(0x42), Kind::Designation);
  EXPECT_FALSE(p.two_byte());
  EXPECT_EQ(p.intermediate(), 0x29);
  EXPECT_EQ(p.designated_set(), (CodeSet{0x42, 1, naplps::kSize94}));
}

// What one grammar makes of a byte string: the kind, after how many bytes
// it is decided (a cut sequence is still Pending after all of them), and
// what it names.
struct Outcome {
  Kind kind = Kind::Pending;
  int length = 0;
  // For a locking shift this is the code the parser reports, which need not be the byte read: the
  // standard grammar reads 0x6B and reports 0x7E.
  int code = 0;        // C1Control, LockingShift, Function: function_code()
  int area = 0;        // LockingShift
  int16_t row = 0;     // LockingShift, Designation
  CodeSet set{};       // Designation
  // Kept apart from set.final_byte because the two differ for a null set: the byte read may be
  // 0x57 while the set is recorded with 0x7F.
  int final_byte = 0;  // Designation
  // False for a designation that is read to its end but leaves every register as it was.
  bool names_set = true;
};
// These helpers fill Outcome by position, so a field added or moved in the struct has to be
// followed here; fields not given keep their defaults.
Outcome decided(Kind k, int length) { return {k, length}; }
Outcome c1(int code) { return {Kind::C1Control, 1, code}; }
Outcome function(int code) { return {Kind::Function, 1, code}; }
Outcome shift(int area, int16_t row, int code) { return {Kind::LockingShift, 1, code, area, row}; }
Outcome designates(int length, int16_t row, CodeSet set) {
  return {Kind::Designation, length, 0, 0, row, set, set.final_byte};
}
// The standard's null set, recorded with final 0x7F.
Outcome null_set(int length, int16_t row, int final_byte, int16_t size) {
  // The register is still designated, so names_set stays true: the null set replaces what was
  // there.
  return {Kind::Designation, length, 0, 0, row, {naplps::kFinalNullSet, 1, size}, final_byte};
}
// A designation that designates no set at all.
Outcome no_set(int length, int final_byte) { return {Kind::Designation, length, 0, 0, 0, {}, final_byte, false}; }

struct GrammarCase {
  std::vector<int> bytes;  // after ESC
  // What each grammar should make of the same bytes. A grammar may decide before the last of them,
  // and the rest are then not fed to it.
  Outcome listing, assembler, standard;
};

// Runs every byte string through the three grammars and checks the kind, the number of bytes used,
// the values reported and the effect on a default CodeSets. A maintainer who changes one grammar
// can see here which answers of the others must stay as they are.
TEST(NaplpsEscapeParser, GrammarsOnEdgeCases) {
  constexpr int16_t k94 = naplps::kSize94, k96 = naplps::kSize96;
  constexpr int GL = CodeSets::GLArea, GR = CodeSets::GRArea;
  const Outcome other1 = decided(Kind::Other, 1), other2 = decided(Kind::Other, 2), other3 = decided(Kind::Other, 3);
  // Take 0x28 0x2D 0x57: the listing grammar gives up at the second byte, the assembler lets 0x2D
  // override 0x28 and designates a 96-character set in G1, and the standard keeps G0 but records a
  // null set. The assembler also drops bit 7 inside a sequence, so 0x28 0xC2 ends with final 0x42,
  // yet right after ESC it reports 0xC2 unchanged.
  const GrammarCase cases[] = {
      // ESC F.
      {{0x4B}, c1(0x4B), c1(0x4B), c1(0x4B)},
      {{0x6E}, shift(GL, CodeSets::G2, 0x6E), shift(GL, CodeSets::G2, 0x6E), shift(GL, CodeSets::G2, 0x6E)},
      {{0x7E}, shift(GR, CodeSets::G1, 0x7E), shift(GR, CodeSets::G1, 0x7E), shift(GR, CodeSets::G1, 0x7E)},
      {{0x6B}, other1, function(0x6B), shift(GR, CodeSets::G1, 0x7E)},
      {{0x6C}, other1, function(0x6C), shift(GR, CodeSets::G2, 0x7D)},
      {{0x6D}, other1, function(0x6D), shift(GR, CodeSets::G3, 0x7C)},
      {{0x63}, other1, function(0x63), function(0x63)},
      {{0x30}, other1, function(0x30), function(0x30)},
      // A control, ESC, DEL, a C1 or GR byte, the end right after ESC.
      {{0x0D}, other1, function(0x0D), other1},
      {{0x1B}, other1, function(0x1B), other1},
      {{0x7F}, other1, function(0x7F), other1},
      {{0x8B}, other1, function(0x8B), other1},
      {{0xC2}, other1, function(0xC2), other1},
      {{-1}, other1, other1, other1},
      // One-byte sets: the size from the intermediate, or (standard) from the set.
      {{0x28, 0x42}, designates(2, 0, {0x42, 1, k94}), designates(2, 0, {0x42, 1, k94}), designates(2, 0, {0x42, 1, k94})},
      {{0x29, 0x57}, designates(2, 1, {0x57, 1, k94}), designates(2, 1, {0x57, 1, k94}), designates(2, 1, {0x57, 1, k96})},
      {{0x2D, 0x57}, designates(2, 1, {0x57, 1, k96}), designates(2, 1, {0x57, 1, k96}), designates(2, 1, {0x57, 1, k96})},
      {{0x2B, 0x7D}, designates(2, 3, {0x7D, 1, k94}), designates(2, 3, {0x7D, 1, k94}), designates(2, 3, {0x7D, 1, k96})},
      {{0x29, 0x49}, designates(2, 1, {0x49, 1, k94}), designates(2, 1, {0x49, 1, k94}), designates(2, 1, {0x49, 1, k94})},
      {{0x28, 0x57}, designates(2, 0, {0x57, 1, k94}), designates(2, 0, {0x57, 1, k94}), null_set(2, 0, 0x57, k94)},
      {{0x2D, 0x49}, designates(2, 1, {0x49, 1, k96}), designates(2, 1, {0x49, 1, k96}), null_set(2, 1, 0x49, k96)},
      {{0x2E, 0x40}, designates(2, 2, {0x40, 1, k96}), designates(2, 2, {0x40, 1, k96}), null_set(2, 2, 0x40, k96)},
      {{0x2C, 0x7D}, designates(2, 0, {0x7D, 1, k96}), function(0x2C), decided(Kind::Ignored, 2)},
      // Finals below 0x40.
      {{0x28, 0x30}, designates(2, 0, {0x30, 1, k94}), decided(Kind::Ignored, 2), null_set(2, 0, 0x30, k94)},
      {{0x24, 0x30}, designates(2, 0, {0x30, 2, k94}), decided(Kind::Ignored, 2), no_set(2, 0x30)},
      // A further intermediate.
      {{0x28, 0x20, 0x43}, other2, decided(Kind::Ignored, 2), null_set(3, 0, 0x43, k94)},
      {{0x28, 0x21, 0x20, 0x42}, other2, decided(Kind::Ignored, 2), null_set(4, 0, 0x42, k94)},
      {{0x28, 0x28, 0x42}, other2, designates(3, 0, {0x42, 1, k94}), null_set(3, 0, 0x42, k94)},
      {{0x28, 0x2D, 0x57}, other2, designates(3, 1, {0x57, 1, k96}), null_set(3, 0, 0x57, k94)},
      {{0x28, 0x24, 0x42}, other2, designates(3, 0, {0x42, 1, k94}), null_set(3, 0, 0x42, k94)},
      // Two-byte sets.
      {{0x24, 0x42}, designates(2, 0, {0x42, 2, k94}), designates(2, 0, {0x42, 2, k94}), designates(2, 0, {0x42, 2, k94})},
      {{0x24, 0x29, 0x40}, designates(3, 1, {0x40, 2, k94}), designates(3, 1, {0x40, 2, k94}), designates(3, 1, {0x40, 2, k94})},
      {{0x24, 0x2F, 0x42}, designates(3, 3, {0x42, 2, k96}), designates(3, 3, {0x42, 2, k96}), designates(3, 3, {0x42, 2, k96})},
      {{0x24, 0x2C, 0x42}, designates(3, 0, {0x42, 2, k96}), decided(Kind::Ignored, 2), no_set(3, 0x42)},
      {{0x24, 0x29, 0x2A, 0x42}, other3, designates(4, 2, {0x42, 2, k94}), designates(4, 2, {0x42, 2, k94})},
      {{0x24, 0x2D, 0x24, 0x42}, other3, designates(4, 0, {0x42, 2, k94}), designates(4, 0, {0x42, 2, k94})},
      {{0x24, 0x29, 0x21, 0x2A, 0x42}, other3, decided(Kind::Ignored, 3), no_set(5, 0x42)},
      // Announcers and other intermediates.
      {{0x21, 0x40}, other1, function(0x21), decided(Kind::Ignored, 2)},
      {{0x25, 0x41}, other1, function(0x25), decided(Kind::Ignored, 2)},
      {{0x20, 0x20, 0x7E}, other1, function(0x20), decided(Kind::Ignored, 3)},
      // A control, DEL, a C1 or GR byte, the end inside a sequence.
      {{0x28, 0x0D}, other2, other2, other2},
      {{0x24, 0x28, 0x0D}, other3, other3, other3},
      {{0x24, 0x1B}, other2, other2, other2},
      {{0x2A, -1}, other2, other2, other2},
      {{0x28, 0x8B}, other2, other2, other2},
      {{0x28, 0x7F}, other2, designates(2, 0, {0x7F, 1, k94}), other2},
      {{0x28, 0xC2}, other2, designates(2, 0, {0x42, 1, k94}), other2},
      {{0x24, 0xA9, 0xC0}, other2, designates(3, 1, {0x40, 2, k94}), other2},
      // Cut sequences.
      {{0x24}, decided(Kind::Pending, 1), decided(Kind::Pending, 1), decided(Kind::Pending, 1)},
      {{0x24, 0x29}, decided(Kind::Pending, 2), decided(Kind::Pending, 2), decided(Kind::Pending, 2)},
      {{0x2D}, decided(Kind::Pending, 1), decided(Kind::Pending, 1), decided(Kind::Pending, 1)},
      {{0x22}, other1, function(0x22), decided(Kind::Pending, 1)},
      {{0x28, 0x28, 0x28}, other2, decided(Kind::Pending, 3), decided(Kind::Pending, 3)},
  };
  using Grammar = EscapeParser::Grammar;
  for (const GrammarCase& c : cases) {
    for (Grammar g : {Grammar::Listing, Grammar::Assembler, Grammar::Standard}) {
      // Picks the column that belongs to the grammar; a fourth grammar would fall through to the
      // standard one.
      const Outcome& want = g == Grammar::Listing ? c.listing : g == Grammar::Assembler ? c.assembler : c.standard;
      std::string what = "grammar " + std::to_string(static_cast<int>(g)) + ", ESC";
      for (int b : c.bytes) what += " " + std::to_string(b);
      EscapeParser p(g);
      p.start();
      // Counts the bytes handed over up to the decision. The loop stops there, so for 0x21 0x40
      // the assembler sees one byte and the standard both.
      int taken = 0;
      Kind k = Kind::Pending;
      while (k == Kind::Pending && taken < static_cast<int>(c.bytes.size())) k = p.feed(c.bytes[static_cast<size_t>(taken++)]);
      ASSERT_EQ(k, want.kind) << what;
      EXPECT_EQ(taken, want.length) << what;
      // The parser's own count must agree with the bytes it was given, since a caller can use it
      // to tell where the sequence ended.
      EXPECT_EQ(p.length(), want.length) << what;

      CodeSets sets = CodeSets::defaults();
      // The expected state starts at the defaults and is changed only for a shift or for a
      // designation that names a set.
      CodeSets after = sets;
      switch (k) {
        case Kind::C1Control:
        case Kind::Function:
          EXPECT_EQ(p.function_code(), want.code) << what;
          break;
        case Kind::LockingShift:
          EXPECT_EQ(p.function_code(), want.code) << what;
          EXPECT_EQ(p.invocation().area, want.area) << what;
          // The row comes from the meaning, not from the byte: 0x6B in the standard grammar must
          // invoke G1 in GR just as 0x7E does.
          EXPECT_EQ(p.invocation().row, want.row) << what;
          after.invoke(static_cast<CodeSets::Slot>(want.area), want.row);
          break;
        case Kind::Designation:
          EXPECT_EQ(p.final_byte(), want.final_byte) << what;
          // An ASSERT, because the register and the set are looked at only when the sequence names
          // one.
          ASSERT_EQ(p.designates_set(), want.names_set) << what;
          if (want.names_set) {
            EXPECT_EQ(p.designated_row(), want.row) << what;
            EXPECT_EQ(p.designated_set(), want.set) << what;
            after.designate(want.row, want.set);
          }
          break;
        // Other, Ignored and Pending carry nothing more to compare, but the two checks below still
        // apply to them.
        default:
          break;
      }
      // The result follows the kind, not the effect: a designation that names no set still returns
      // true while the registers stay as they were.
      EXPECT_EQ(p.apply_to(sets), k == Kind::LockingShift || k == Kind::Designation) << what;
      EXPECT_EQ(sets, after) << what;
    }
  }
}

// An escape sequence of any length: the standard reads intermediates until
// the final, and the assembler's terminal takes repeated ones as overrides.
TEST(NaplpsEscapeParser, LongSequences) {
  using Grammar = EscapeParser::Grammar;
  EscapeParser standard(Grammar::Standard), assembler(Grammar::Assembler);
  standard.start();
  assembler.start();
  EXPECT_EQ(standard.feed(0x24), Kind::Pending);
  EXPECT_EQ(assembler.feed(0x24), Kind::Pending);
  // With the 0x24 before the loop this makes 100001 bytes and no decision: a run of intermediates
  // must neither end the sequence nor exhaust the parser.
  for (int i = 0; i < 100000; ++i) {
    ASSERT_EQ(standard.feed(0x2A), Kind::Pending);
    ASSERT_EQ(assembler.feed(0x2A), Kind::Pending);
  }
  // The reported length stops at a limit instead of growing with the input, so it no longer gives
  // the true number of bytes for a sequence this long.
  EXPECT_EQ(standard.length(), EscapeParser::kLengthLimit);
  // The final byte must still be recognised after the count has stopped, so the decision cannot
  // depend on the length.
  EXPECT_EQ(standard.feed(0x42), Kind::Designation);
  EXPECT_EQ(assembler.feed(0x42), Kind::Designation);
  for (const EscapeParser* p : {&standard, &assembler}) {
    EXPECT_TRUE(p->designates_set());
    // The last 0x2A selects G2, while the two-byte mark comes from the very first 0x24 and has to
    // survive all the repeats.
    EXPECT_EQ(p->designated_row(), CodeSets::G2);
    EXPECT_EQ(p->designated_set(), (CodeSet{0x42, 2, naplps::kSize94}));
  }
}

}  // namespace

namespace {

TEST(NaplpsOperandLayouts, FixedByteFields) {
  // DOMAIN 0x48: 2-D, multi-values of 3 bytes, single-values of 1; 0x7F: 3-D, 8 and 4.
  naplps::DomainFields d = naplps::domain_fields(0x48);
  EXPECT_EQ((std::vector<int>{d.dimension, d.multi_value, d.single_value}), (std::vector<int>{0, 2, 0}));
  d = naplps::domain_fields(0x7F);
  EXPECT_EQ((std::vector<int>{d.dimension, d.multi_value, d.single_value}), (std::vector<int>{1, 7, 3}));
  // 0x5B = 0 1 01 10 11.
  naplps::TextFields t = naplps::text_fields(0x5B);
  EXPECT_EQ((std::vector<int>{t.high, t.middle, t.low}), (std::vector<int>{1, 2, 3}));
  // 0x6E = 0 1 101 1 10.
  naplps::TextureFields x = naplps::texture_fields(0x6E);
  EXPECT_EQ((std::vector<int>{x.pattern, x.highlight, x.line}), (std::vector<int>{5, 1, 2}));
  // 0x73 = 0 1 110 01 1.
  naplps::ResetFields r = naplps::reset_fields(0x73);
  EXPECT_EQ((std::vector<int>{r.blink, r.colour_mode, r.domain}), (std::vector<int>{6, 1, 1}));
  // 0x55 = 0 1 0 1 0 1 0 1: macros, field and text.
  naplps::ResetFlags g = naplps::reset_flags(0x55);
  EXPECT_EQ((std::vector<int>{g.drcs, g.macros, g.texture, g.field, g.blink, g.text}),
            (std::vector<int>{0, 1, 0, 1, 0, 1}));
}

// Points packed from coordinates of a given precision, worked bit by bit.
TEST(NaplpsOperandLayouts, PointBytes) {
  struct Case {
    int64_t x, y;
    int bits, n;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      // (255/256, 0.75) in 2^-16 units: X 0 1111 1111 0000 0000, Y 0 1100 0000 0000 0000.
      {0xFF00, 0xC000, 17, 3, {0x5B, 0x78, 0x78}},
      // (-1, -1): 1 0000 0000 0000 0000 each.
      {-0x10000, -0x10000, 17, 3, {0x64, 0x40, 0x40}},
      // X -2^-16 is all ones, so at 3 bits it falls to -1/4; Y 2^-16 falls to 0.
      {-1, 1, 17, 1, {0x78}},
      // Eight bytes from 17 bits: the sixth takes the last two and a zero.
      {-1, 1, 17, 8, {0x78, 0x78, 0x78, 0x78, 0x78, 0x72, 0x40, 0x40}},
      // Codes already at 3n bits: -3 = 111 101, 5 = 000 101.
      {-3, 5, 6, 2, {0x78, 0x6D}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(static_cast<size_t>(c.n));
    naplps::point_bytes(c.x, c.y, c.bits, c.n, out.data());
    EXPECT_EQ(out, c.bytes) << c.x << "," << c.y << " at " << c.bits << " bits in " << c.n;
  }
}

// The control bytes end at 0x1F and run from 0x80 to 0x9F; DEL and 0xA0
// are graphic codes.
TEST(NaplpsControls, ControlBytesAreC0AndEightBitC1) {
  for (int b : {0x00, 0x1F, 0x80, 0x9F}) EXPECT_TRUE(naplps::is_control_byte(b)) << b;
  for (int b : {0x20, 0x7F, 0xA0, 0xFF}) EXPECT_FALSE(naplps::is_control_byte(b)) << b;
}

TEST(NaplpsControls, ParameterBytes) {
  // The values sit on either side of each limit: 0x20..0x7E for the first kind of parameter and
  // 0x40..0x7E for the second. DEL, 0x7F, belongs to neither.
  EXPECT_FALSE(naplps::c0::is_aps_parameter(0x1F));
  EXPECT_TRUE(naplps::c0::is_aps_parameter(0x20));
  EXPECT_TRUE(naplps::c0::is_aps_parameter(0x7E));
  EXPECT_FALSE(naplps::c0::is_aps_parameter(0x7F));
  // 0x3F lies inside the wider range above but below this one, so the two tests cannot be swapped
  // for each other.
  EXPECT_FALSE(naplps::c0::is_nsr_parameter(0x3F));
  EXPECT_TRUE(naplps::c0::is_nsr_parameter(0x40));
  EXPECT_FALSE(naplps::c0::is_nsr_parameter(0x7F));
}

}  // namespace
