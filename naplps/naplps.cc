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
}  // namespace naplps
