// Effect times: the line clock, WAIT, macro bytes.
#include <gtest/gtest.h>

#include "render_test_helpers.h"

namespace {

using render_test::ops_of;
using render_test::render_hex;

double first_op_time(const render::DisplayList& list) { return list.ops.empty() ? -1 : list.ops.front().time; }

TEST(Timing, EffectsAtTheArrivalOfTheirLastByte) {
  struct Case {
    const char* bytes;
    double time;  // of the first op
  };
  const double b = 1 / 120.0;
  const Case cases[] = {
      {"0E 27 40 40 48", 4 * b},                 // the operand's last byte
      {"0E 00 00 27 40 40 48", 6 * b},           // dropped codes still take line time
      {"0E 3D 5C 4A 27 40 40 48", 7 * b + 1.0},  // WAIT 1 s
      {"0E 3D 5C 40 27 40 40 48", 7 * b + 0.05}, // WAIT 0: 0.05 s
      {"0E 3D 5C 45 45 27 40 40 48", 8 * b + 1.0},
      {"0E 3D 4A 27 40 40 48", 6 * b},           // without 0x5C WAIT does nothing
      {"0E 37 40 40 40 40 48 40 78 79 40 0F", 11 * b},  // a figure: the byte that ends it
      {"0E 20 48 40", 3 * b},                    // RESET's clear: its second byte
      {"0E 20 48 0F", 3 * b},                    // or the byte that cuts it short
  };
  for (const Case& c : cases) EXPECT_NEAR(first_op_time(render_hex(c.bytes)), c.time, 1e-9) << c.bytes;
}

TEST(Timing, MacroBytesTakeNoTime) {
  // The body's stamp happens at the call byte, index 9.
  const render::DisplayList list = render_hex("1B 40 21 0E 27 40 40 48 1B 45 1B 2E 7A 19 21");
  ASSERT_EQ(list.ops.size(), 1u);
  EXPECT_NEAR(list.ops[0].time, 14 / 120.0, 1e-9);
  EXPECT_NEAR(list.end_time, 14 / 120.0, 1e-9);
}

TEST(Timing, RatesFromTheOptions) {
  const render::DisplayList list = render_hex("0E 27 40 40 48", {.bytes_per_second = 10});
  EXPECT_NEAR(first_op_time(list), 0.4, 1e-9);
}

}  // namespace
