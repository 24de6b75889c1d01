// The code tables are constant data in the header; this unit gives the
// library a body and checks the tables once at compile time.
#include "naplps/naplps.h"

namespace naplps {
static_assert(code_of(0x8B) == c1::MEDIUM);
static_assert(code_of(0xA4) == pdi::PSETA);
static_assert(area_of(0x9F) == Area::C1 && area_of(0xA0) == Area::GR);
}  // namespace naplps
