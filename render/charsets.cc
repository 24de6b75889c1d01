/*
 * Answers which Unicode character a text code stands for. The primary and supplementary lookups
 * are pure functions over arithmetic and a constant table, while `JapaneseCodes` owns an iconv
 * handle and two caches. A Japanese lookup checks its range, then its cache slot, and only an
 * unfilled slot reaches `convert()`, whose answer is stored even when it is 0. Lookups write the
 * caches and share one converter state, so two threads must not use the same object without a
 * lock.
 */
#include "render/charsets.h"

#include <iconv.h>

namespace render {

namespace {

using K = SupplementaryKind;

// The supplementary set from 0x20 to 0x7F. Line-drawing codes are drawn by
// geometry so that they join across cells.
constexpr std::array<SupplementaryCode, 96> kSupplementary = {{
    {K::None, 0},         {K::Spacing, 0x00A1}, {K::Spacing, 0x00A2}, {K::Spacing, 0x00A3},  // 0x20
    {K::Spacing, 0x0024}, {K::Spacing, 0x00A5}, {K::Spacing, 0x0023}, {K::Spacing, 0x00A7},
    {K::Spacing, 0x00A4}, {K::Spacing, 0x2018}, {K::Spacing, 0x201C}, {K::Spacing, 0x00AB},
    {K::Spacing, 0x2190}, {K::Spacing, 0x2191}, {K::Spacing, 0x2192}, {K::Spacing, 0x2193},
    {K::Spacing, 0x00B0}, {K::Spacing, 0x00B1}, {K::Spacing, 0x00B2}, {K::Spacing, 0x00B3},  // 0x30
    {K::Spacing, 0x00D7}, {K::Spacing, 0x00B5}, {K::Spacing, 0x00B6}, {K::Spacing, 0x00B7},
    {K::Spacing, 0x00F7}, {K::Spacing, 0x2019}, {K::Spacing, 0x201D}, {K::Spacing, 0x00BB},
    {K::Spacing, 0x00BC}, {K::Spacing, 0x00BD}, {K::Spacing, 0x00BE}, {K::Spacing, 0x00BF},
    // 0x40-0x4F: the non-spacing accents, as combining marks.
    {K::NonSpacing, 0x20D7}, {K::NonSpacing, 0x0300}, {K::NonSpacing, 0x0301}, {K::NonSpacing, 0x0302},
    {K::NonSpacing, 0x0303}, {K::NonSpacing, 0x0304}, {K::NonSpacing, 0x0306}, {K::NonSpacing, 0x0307},
    {K::NonSpacing, 0x0308}, {K::NonSpacing, 0x0338}, {K::NonSpacing, 0x030A}, {K::NonSpacing, 0x0327},
    {K::NonSpacing, 0x0332}, {K::NonSpacing, 0x030B}, {K::NonSpacing, 0x0328}, {K::NonSpacing, 0x030C},
    {K::Spacing, 0x2015}, {K::Spacing, 0x00B9}, {K::Spacing, 0x00AE}, {K::Spacing, 0x00A9},  // 0x50
    {K::Spacing, 0x2122}, {K::Spacing, 0x266A}, {K::Rule, 0x2500},    {K::Rule, 0x2502},
    {K::Rule, 0x2571},    {K::Rule, 0x2572},    {K::Rule, 0x25E2},    {K::Rule, 0x25E3},
    {K::Spacing, 0x215B}, {K::Spacing, 0x215C}, {K::Spacing, 0x215D}, {K::Spacing, 0x215E},
    {K::Spacing, 0x03A9}, {K::Spacing, 0x00C6}, {K::Spacing, 0x0110}, {K::Spacing, 0x00AA},  // 0x60
    {K::Spacing, 0x0126}, {K::Rule, 0x253C},    {K::Spacing, 0x0132}, {K::Spacing, 0x013F},
    {K::Spacing, 0x0141}, {K::Spacing, 0x00D8}, {K::Spacing, 0x0152}, {K::Spacing, 0x00BA},
    {K::Spacing, 0x00DE}, {K::Spacing, 0x0166}, {K::Spacing, 0x014A}, {K::Spacing, 0x0149},
    {K::Spacing, 0x0138}, {K::Spacing, 0x00E6}, {K::Spacing, 0x0111}, {K::Spacing, 0x00F0},  // 0x70
    {K::Spacing, 0x0127}, {K::Spacing, 0x0131}, {K::Spacing, 0x0133}, {K::Spacing, 0x0140},
    {K::Spacing, 0x0142}, {K::Spacing, 0x00F8}, {K::Spacing, 0x0153}, {K::Spacing, 0x00DF},
    {K::Spacing, 0x00FE}, {K::Spacing, 0x0167}, {K::Spacing, 0x014B}, {K::None, 0},
}};
static_assert(kSupplementary.size() == 96);

// Distinct from `kUnknown`, so a code that has no character is remembered in the cache and not
// converted again.
constexpr char32_t kNoCharacter = 0;

}  // namespace

SupplementaryCode supplementary_code(uint8_t code) {
  // Keeps the index within 0 to 95; other codes get the default entry of kind None. Code 0x41
  // reads entry 33, the combining mark U+0300.
  if (code < 0x20 || code > 0x7F) return {};
  return kSupplementary[code - 0x20];
}

char32_t primary_code_point(uint8_t code, bool set_a) {
  // The space 0x20 and 0x7F lie outside the range and answer 0 like any code without a glyph.
  if (code < 0x21 || code > 0x7E) return kNoCharacter;
  if (set_a && code == 0x23) return 0x00A3;
  if (set_a && code == 0x7E) return 0x203E;
  return code;
}

JapaneseCodes::JapaneseCodes() {
  // The arrays have no initial values of their own, and 0 is a valid cached answer, so each slot
  // must be marked before the first lookup.
  kanji_cache_.fill(kUnknown);
  kana_cache_.fill(kUnknown);
  // With the byte order named, iconv writes no byte order mark, so one character is exactly the
  // four bytes `convert()` expects.
  iconv_t cd = iconv_open("UTF-32LE", "EUC-JP");
  // iconv_open reports failure as -1, not null. The member then stays null and conversions answer
  // 0.
  if (cd != reinterpret_cast<iconv_t>(-1)) converter_ = cd;
}

JapaneseCodes::~JapaneseCodes() {
  if (converter_ != nullptr) iconv_close(static_cast<iconv_t>(converter_));
}

char32_t JapaneseCodes::convert(const char* bytes, size_t length) {
  if (converter_ == nullptr) return kNoCharacter;
  iconv_t cd = static_cast<iconv_t>(converter_);
  // Returns the converter to its initial state, so that a conversion that failed earlier cannot
  // affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {bytes[0], length > 1 ? bytes[1] : '\0'};
  unsigned char out[8] = {};
  char* ip = in;
  size_t il = length;
  char* op = reinterpret_cast<char*>(out);
  size_t ol = sizeof out;
  // Accepts only input used up entirely that gave exactly one code point; an incomplete or longer
  // result counts as no character.
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || sizeof out - ol != 4) return kNoCharacter;
  // Low byte first, whatever the host's byte order. The cast keeps the shift by 24 out of the sign
  // bit of an int.
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<uint32_t>(out[3]) << 24);
}

char32_t JapaneseCodes::katakana(uint8_t code) {
  if (code < 0x21 || code > 0x5F) return kNoCharacter;
  // Indexes run from 1 to 63; slot 0 is never used.
  char32_t& slot = kana_cache_[code - 0x20];
  if (slot == kUnknown) {
    // Half-width katakana in the EUC coding: single shift 2, then the code
    // with its top bit set.
    const char bytes[2] = {static_cast<char>(0x8E), static_cast<char>(code | 0x80)};
    slot = convert(bytes, 2);
  }
  return slot;
}

char32_t JapaneseCodes::kanji(uint16_t code) {
  const int row = code >> 8;
  const int cell = code & 0xFF;
  if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) return kNoCharacter;
  // Rows of 94 cells: 0x3021 is row 15, cell 0, so slot 1410, and 0x7E7E is slot 8835, the last
  // one.
  char32_t& slot = kanji_cache_[static_cast<size_t>((row - 0x21) * 94 + (cell - 0x21))];
  if (slot == kUnknown) {
    // EUC-JP is the row and cell with their top bits set: 0x3021 becomes 0xB0 0xA1.
    const char bytes[2] = {static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
    slot = convert(bytes, 2);
  }
  return slot;
}

}  // namespace render
