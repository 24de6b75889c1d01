// The character sets' codes as Unicode code points, for the glyphs of text
// cells. Katakana and kanji go through the C library's converter; the
// supplementary set is a table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace render {

// What a supplementary code is.
enum class SupplementaryKind : uint8_t { None, Spacing, NonSpacing, Rule };

struct SupplementaryCode {
  SupplementaryKind kind = SupplementaryKind::None;
  char32_t code_point = 0;
};

// The supplementary set, codes 0x20-0x7F.
SupplementaryCode supplementary_code(uint8_t code);

// The primary set (0x21-0x7E, ASCII), or the set with final 'A' when
// `set_a`: 0x23 the pound sign, 0x7E the overline. 0 where there is no glyph.
char32_t primary_code_point(uint8_t code, bool set_a);

// Katakana and kanji through the converter, each code converted once per
// object and cached. 0 where the code has no character.
class JapaneseCodes {
 public:
  JapaneseCodes();
  ~JapaneseCodes();
  JapaneseCodes(const JapaneseCodes&) = delete;
  JapaneseCodes& operator=(const JapaneseCodes&) = delete;

  // JIS X 0201 katakana, 0x21-0x5F.
  char32_t katakana(uint8_t code);
  // JIS X 0208, row and cell 0x21-0x7E each: row << 8 | cell.
  char32_t kanji(uint16_t code);

 private:
  char32_t convert(const char* bytes, size_t length);

  void* converter_ = nullptr;  // iconv_t, or null when the converter is missing
  static constexpr char32_t kUnknown = 0xFFFFFFFF;
  std::array<char32_t, 94 * 94> kanji_cache_;
  std::array<char32_t, 64> kana_cache_;
};

}  // namespace render
