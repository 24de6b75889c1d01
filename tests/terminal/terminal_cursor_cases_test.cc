// Cursor positions after short streams that mix single shifts, NSR steps,
// negative character sizes and two-byte sets. Each stream starts with an NSR
// without steps, which leaves normal text and the cursor at (0, 8192 - 320).
#include <gtest/gtest.h>

#include <string_view>

#include "terminal/terminal.h"
#include "tests/support/test_support.h"
#include "tests/terminal/terminal_test_helpers.h"

namespace {

using pixterm::Point16;
using pixterm::TerminalModel;

struct Case {
  const char* what;
  const char* bytes;
  int16_t x, y;
};

TEST(TerminalCursorCases, PositionsWorkedByHand) {
  const Case cases[] = {
      // A, then SS2 is used up by the CR (a C0 byte): CR goes to x 0 and the
      // next A is read through G0 again and advances.
      {"single shift taken by a control", "1f 40 40 41 19 0d 41", 205, 7872},
      // SS2 then a GR byte: the byte is a PDI operand (ignored), GL is back on
      // G0 and A advances: two cells.
      {"single shift taken by a right-half byte", "1f 40 40 41 19 c1 41", 410, 7872},
      // NSR with 39 column steps and one row step: the 39th advance wraps to
      // (0, 7552) and the row step that follows is not absorbed: 7552 - 320.
      {"NSR line feeds are never absorbed", "1f 67 41", 0, 7232},
      // TEXT with size 0x7f 0x7f 0x7f: (-128 / 4, -128 / 4) = (-32, -32).
      // APS row 1, column 2 uses the magnitudes: (2 * 32, 1 * 32).
      {"APS with a negative character size", "1f 40 40 0e 22 40 40 7f 7f 7f 0f 1c 21 22", 64, 32},
      // G0 becomes the two-byte set 0x40; its two bytes move the cursor once.
      {"two-byte set with final 0x40", "1f 40 40 1b 24 28 40 30 21", 205, 7872},
  };
  for (const Case& c : cases) {
    TerminalModel m;
    m.terminal_init();
    terminal_test::feed(m, c.bytes);
    EXPECT_EQ(m.cursor().x, c.x) << c.what;
    EXPECT_EQ(m.cursor().y, c.y) << c.what;
  }
}

}  // namespace
