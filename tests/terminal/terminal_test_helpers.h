// Helpers for the terminal model tests: feeding bytes given as hex text, a
// fixture with a started model, and readable printing of model values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string_view>

#include "terminal/terminal.h"
#include "tests/support/test_support.h"

namespace pixterm {
inline void PrintTo(const Point16& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace pixterm
namespace naplps {
inline void PrintTo(const CodeSet& e, std::ostream* os) {
  *os << "{0x" << std::hex << e.final_byte << std::dec << ", " << e.bytes_per_char << ", " << e.set_size << "}";
}
}  // namespace naplps

namespace terminal_test {

// The standard terminal to its letter (y 0-6144 shown), whose positions the
// standard-rule tests work out.
inline const pixterm::TerminalProfile* const kLetter = &pixterm::profile(pixterm::ProfileId::Strict);

// Feeds the bytes of `hex` ("1b 28 42") to the model, in order.
inline void feed(pixterm::TerminalModel& m, std::string_view hex) {
  for (char c : testing_support::bytes(hex)) m.terminal_feed(static_cast<uint8_t>(c));
}

// A model after start-up.
class StartedModel : public ::testing::Test {
 protected:
  void SetUp() override { m.terminal_init(); }
  void feed(std::string_view hex) { terminal_test::feed(m, hex); }

  pixterm::TerminalModel m;
};

}  // namespace terminal_test
