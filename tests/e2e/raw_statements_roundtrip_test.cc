// The statements that write code as a "pixdis -r" listing shows it, through
// the assembler program: bytes worked out by hand from the code layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::bytes;
using testing_support::hex;
using testing_support::run_program;

struct Case {
  const char* source;
  const char* code;
  const char* err;
};

void expect_cases(const std::vector<Case>& cases, const std::vector<std::string>& args = {}) {
  for (const Case& c : cases) {
    const auto r = run_program(PIXASM_PATH, args, c.source);
    EXPECT_EQ(hex(r.out), hex(bytes(c.code))) << c.source;
    EXPECT_EQ(r.err, c.err) << c.source;
    EXPECT_EQ(r.status, *c.err == '\0' ? 0 : 2) << c.source;
  }
}

TEST(RawStatements, ControlsShiftsAndBytesAsTheyStand) {
  expect_cases({
      {"nul soh stx etx eot enq ack\n", "00 01 02 03 04 05 06", ""},
      {"dle dc1 dc2 dc3 dc4 nak syn etb\n", "10 11 12 13 14 15 16 17", ""},
      // No code-set handling: SO twice, SS2 and SDC as they are.
      {"so so si ss2 ss3 sdc\n", "0e 0e 0f 19 1d 1a", ""},
      {"ls2 ls3 ls1r ls2r ls3r\n", "1b 6e 1b 6f 1b 7e 1b 7d 1b 7c", ""},
      // ESC and its bytes; a designation already in force is written again.
      {"esc 0x28 0x42 esc\n", "1b 28 42 1b", ""},
      // The low byte of each operand.
      {"bytes 0x41 0x1a 300 0\n", "41 1a 2c 00", ""},
  });
}

TEST(RawStatements, C1ControlsInEitherCoding) {
  expect_cases({
      {"cursoroff repeat wrapoff underlinestart\n", "1b 5d 1b 46 1b 56 1b 59", ""},
      {"macro 0x41 deftexture\n", "1b 40 41 1b 44", ""},
      // The coding can change within a source.
      {"bit8 cursoroff macro 0x41 bit7 small\n", "9d 80 41 1b 4a", ""},
  });
  expect_cases({{"blinkstop unprotect\n", "9e 9f", ""}}, {"-Bit8"});
}

TEST(RawStatements, CharactersOfANamedSet) {
  expect_cases({
      // The mosaic set is in G3 by default: LS3, then the code.
      {"gset (0x7d) 0x41 0x42\n", "1b 6f 41 42", ""},
      // The PDI set: SO first in 7-bit coding, as for any PDI byte.
      {"gset (0x57) 0x3d 0x45\n", "0e 3d 45", ""},
      // 8-bit coding: the PDI set in GR, no shift.
      {"bit8 gset (0x57) 0x3d\n", "bd", ""},
      // A two-byte set not designated: G3 <- kanji, LS3, both bytes.
      {"gset (0x2442) 0x30 0x21\n", "1b 24 2b 42 1b 6f 30 21", ""},
  });
}

TEST(RawStatements, PdiOperandsWithEveryDigit) {
  expect_cases({
      // Default lengths. (1.5, -0.5) at 256: x = 1, y = -1 in 9 bits:
      // 000 000 001 and 111 111 111.
      {"points (1.5,-0.5)\n", "0e 47 47 4f", ""},
      // g = 63/64 (all ones), b = 8/64 = 001 000: per byte g 11, b 00 10 00.
      {"colors (7.9999999,0,1)\n", "0e 64 6c 64", ""},
      {"addresses 15.99 0.25\n", "0e 7f 41", ""},
      // BLINK: address 0.25 (1/64 of the map), three data bytes.
      {"blink 0.25 2 3 4\n", "0e 3f 41 42 43 44", ""},
      // Eight-byte points (DOMAIN 0,7,0 is 0x5c): Y = 2^-23 of the screen,
      // at 256 a 15-digit decimal, sets the last bit only.
      {"domain 0 7 0 points (0,0.000030517578125)\n", "0e 21 5c 40 40 40 40 40 40 40 41", ""},
      // Four-byte single values (DOMAIN 0,2,3 is 0x4b): 24 bits.
      {"domain 0 2 3 addresses 15.9999999\n", "0e 21 4b 7f 7f 7f 7f", ""},
      // A rejected operand writes nothing, not even the shift.
      {"points (256,0)\n", "", "error: Out of scale 'X', ignore\n"},
      {"points (0,-256.5)\n", "", "error: Out of scale 'Y', ignore\n"},
      {"colors (8,0,0)\n", "", "error: Out of Color Value, ignore\n"},
      {"addresses 16\n", "", "error: Out of color-map-address, ignore\n"},
  });
  // Other numbers, and "add", as the operand reader takes them: X 16 is
  // 000 010 000, Y 3 is 000 000 011. A leading zero is octal to the
  // reader: 017 is X 15, 000 001 111.
  expect_cases({{"points 0x10 add 1 2\n", "0e 40 50 43", ""}, {"points 017 0\n", "0e 40 48 78", ""}});
  // A negative scale turns the signs: (-1.5, 0.5) at -256 is (1.5, -0.5) at
  // 256, the first case's bytes.
  expect_cases({{".scale -256,-256,8\npoints (-1.5,0.5)\n", "0e 47 47 4f", ""}});
}

}  // namespace
