// Encoder cases that depend on state the default-scale tests never leave:
// separate X and Y scales, set points away from the origin, more than one
// rectangle per statement, colours at other domain lengths, the top of each
// operand range, and sets other than the PDI set in the right half.
// Bytes worked out by hand: a source unit is 65536 / scale in 2^-16 units;
// a point goes out as 3-bit groups of X and Y, bits 16-14, 13-11, 10-8.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "asm/assembler.h"
#include "tests/asm/asm_test_helpers.h"
#include "tests/support/test_support.h"

namespace pixasm {
namespace {

using testing_support::hex;

struct Case {
  const char* what;
  const char* source;
  const char* code;
  bool eight_bit = false;
  const char* err = "";
};

TEST(OperandCases, BytesWorkedByHand) {
  const Case cases[] = {
      // y_scale 128: Y = 64 is 32768 = 010 000 000 -> 0x4a; the drawing
      // point (2048, 4096) reads back as (64, 64) source units, so polyla
      // 128 64 is the displacement (64, 0).
      {"separate Y scale", ".scale 256 128\npseta 64 64\npolyla 128 64\n",
       "0e 24 4a 40 40 34 48 40 40"},
      // The set point is absolute whatever the drawing point: (10, 10) then
      // (10, 0), not (10 - 64, 10 - 64).
      {"set point after the drawing point moved", "pseta 64 64\nspolyla 10 10 20 10\n",
       "0e 24 49 40 40 36 40 49 52 40 48 50"},
      // Two rectangles: corner (10,10) size (20,10), corner (40,40) size
      // (10,20), then a lone corner (70,70) and the warning.
      {"second rectangle of srectla", "srectla 10 10 30 20 40 40 50 60 70 70\n",
       "0e 32 40 49 52 40 51 62 40 6d 40 40 4a 54 49 40 76", false,
       "warning: There is no 2nd operand\n"},
      // 7 of 8 is 0x70000 in 2^-19: bits 18 and 17 of each component.
      {"colour at one byte", "domain 0 0 0\nsetcolor 7 7 7\n", "0e 21 40 3c 7f"},
      {"colour at eight bytes", "domain 0 7 0\nsetcolor 7 7 7\n",
       "0e 21 5c 3c 7f 78 40 40 40 40 40 40"},
      // 255.9961 is 65535 in 2^-16 screen units, the largest X accepted.
      {"largest X", "pseta 255.9961 0\n", "0e 24 58 78 78"},
      // 7.9999 is 0x7fff9 in 2^-19: all ones in the bits written.
      {"largest colour", "setcolor 7.9999 0 0\n", "0e 3c 64 64 64"},
      {"largest colour-map address", "selectcolor 15.9999\n", "0e 3e 7f"},
      // LS2R puts G2 into GR; the katakana set designated into G2 is then
      // written in the right half without a shift.
      {"katakana in the right half", ".naputc 0 6 0 0x7d\ntype \"\xb1\n", "1b 7d 1b 2a 49 b1", true},
      {"katakana after LS2R in 7-bit coding", ".naputc 0 6 0 0x7d\ntype \"\xb1\n",
       "1b 7d 1b 2a 49 1b 6e 31"},
      // 0x80 is no lead byte for "type"; the text writer drops it alone.
      {"0x80 in a type line", "type \"\x80" "A\n", "41"},
      // G3 is in GL already when the kanji set is designated into it.
      {"designation into the register in GL", ".naputc 0x7d 1 4 0x21\ntype \"\x88\x9f\n",
       "1b 6f 21 1b 24 2b 42 30 21"},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.eight_bit = c.eight_bit;
    test::Assembled r = test::assemble(c.source, settings);
    EXPECT_EQ(hex(r.code), c.code) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

}  // namespace
}  // namespace pixasm
