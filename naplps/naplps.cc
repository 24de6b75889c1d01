// The code tables are constant data in the header; this unit gives the
// library a body and checks the tables once at compile time.
#include "naplps/naplps.h"

namespace naplps {
static_assert(code_of(0x8B) == c1::MEDIUM);
static_assert(code_of(0xA4) == pdi::PSETA);
static_assert(area_of(0x9F) == Area::C1 && area_of(0xA0) == Area::GR);
// G 1011, R 1100, B 0101 in two bytes: 0 1 G R B G R B, the high pairs first.
constexpr uint8_t kColourCodes[2] = {0x73, 0x65};
static_assert(colour_components(kColourCodes, 2).value == std::array<uint32_t, 3>{0xB, 0xC, 0x5});
static_assert([] {
  uint8_t out[2] = {};
  colour_bytes({0xB, 0xC, 0x5}, 2, out);
  return out[0] == kColourCodes[0] && out[1] == kColourCodes[1];
}());
static_assert(single_value(kColourCodes, 2) == 0xCE5);
constexpr uint8_t kOnes[3] = {0x7F, 0x7F, 0x7F};
static_assert(point_components(kOnes, 3).x == -1 && point_components(kOnes, 3).bits == 9);
// Every bit set: 0xFF80 in 2-D (-128 / 4), 0xFC00 in 3-D (-1024 / 4).
static_assert(coordinates(kOnes, 3, false).x == -32 && coordinates(kOnes, 3, false).y == -32);
static_assert(coordinates(kOnes, 3, true).x == -256 && coordinates(kOnes, 3, true).y == -256);
// Each fixed operand byte is made again from its fields.
static_assert([] {
  for (int b = 0x40; b < 0x80; ++b) {
    if (domain_byte(domain_fields(b)) != b || text_byte(text_fields(b)) != b ||
        texture_byte(texture_fields(b)) != b || reset_byte(reset_fields(b)) != b ||
        reset_flags_byte(reset_flags(b)) != b) {
      return false;
    }
  }
  return true;
}());
}  // namespace naplps
