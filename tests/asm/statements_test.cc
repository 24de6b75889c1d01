// The statements and directives, run on small sources by an in-process
// assembler in 7-bit coding. Every source starts from the default state, so
// the first PDI byte is preceded by SO (0e). Points are packed by hand:
// with the default scale a source unit is 256 in 2^-16 units, and each
// coordinate goes out as three 3-bit groups, bits 16-14, 13-11, 10-8.
// Examples used below: 10 = 000 001 010, 20 = 000 010 100, 64 = 001 000 000.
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

using test::assemble;
using test::Assembled;

struct Case {
  const char* source;
  const char* code;
  const char* err = "";
  int status = 0;
};

void check(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    Assembled r = assemble(c->source);
    EXPECT_EQ(hex(r.code), c->code) << "source: " << c->source;
    EXPECT_EQ(r.err, c->err) << "source: " << c->source;
    EXPECT_EQ(r.status, c->status) << "source: " << c->source;
  }
}
template <size_t N>
void check(const Case (&cases)[N]) {
  check(cases, cases + N);
}

TEST(Statements, Controls) {
  const Case cases[] = {
      {"apb apf apd apu apr aph cs can bel", "08 09 0a 0b 0d 1e 0c 18 07"},
      {"small medium normal wheight wsize", "1b 4a 1b 4b 1b 4c 1b 4d 1b 4f"},
      {"aps 1 2", "1c 21 22"},
      {"aps", "1c 20 20"},
      // 224 + 0x20 has the low byte 0, which ends the list.
      {"aps 224 5", "1c"},
      {"aps 1.9 3", "1c 21 23"},
      {"nsr 3 4", "1f 43 44"},
      {"nsr", "1f 40 40"},
      // A number after "cs" is the next statement, and names none.
      {"cs 5", "0c", "error: '5' in procedure <ROOT>\n", 2},
  };
  check(cases);
}

TEST(Statements, Attributes) {
  const Case cases[] = {
      {"domain text texture setcolor selectcolor reset", "0e 21 22 23 3c 3e 20"},
      {"wait\ncs", "0c"},  // without a time not even the opcode
      // Pel size (1, 1): 000 000 001 for both.
      {"domain 0 2 0 1 1", "0e 21 48 40 40 49"},
      {"domain 0 2 cs", "0e 21 48 0c"},  // two operands: no pel size
      // One-byte multi-values from here on: (128, 64) is X 010, Y 001.
      {"domain 0 0 0\npseta 128 64", "0e 21 40 24 51"},
      {"domain 1 7 3 0 0", "0e 21 7f 40 40 40 40 40 40 40 40"},
      // Length code 9 folds to 1: two-byte operands.
      {"domain 0 9 0 1 1", "0e 21 44 40 40"},
      {"text 0 0 0", "0e 22 40"},
      {"text 0 0 0 0 0 0 10 20", "0e 22 40 40 40 4a 54"},
      // spacing 1, path 5 -> 1, rotation 3; cursor 2, move 3, rows 1.
      {"text 1 5 3 2 3 1", "0e 22 57 6d"},
      {"text 0 1", "0e 22 44"},
      // pattern 5, highlight 1, line 2; mask (8, 8) = 000 001 000.
      {"texture 5 1 2 8 8", "0e 23 6e 40 49 40"},
      {"setcolor 7", "0e 3c 64 60 40"},
      {"setcolor 7 7 7", "0e 3c 7f 78 40"},
      {"setcolor 8 0 0", "0e 3c", "error: Out of Color Value, ignore\n", 2},
      {"selectcolor 7 0", "0e 3e 5c 40"},
      {"selectcolor 16 7", "0e 3e 5c", "error: Out of color-map-address, ignore\n", 2},
      {"selectcolor 7 0 3", "0e 3e 5c 40", "error: '3' in procedure <ROOT>\n", 2},
      {"wait 10", "0e 3d 5c 4a"},
      {"wait 63", "0e 3d 5c 7f"},
      {"reset 7 1 1 1 1 1 1 1 1", "0e 20 7b 7f"},
      {"reset 0 0 0 1", "0e 20 40 60"},
      {"reset 9 5 3", "0e 20 4b"},  // fields folded to their low bits
  };
  check(cases);
}

TEST(Statements, Drawing) {
  const Case cases[] = {
      {"pseta psetr pointa pointr linea liner slinea sliner arcl arcf sarcl sarcf "
       "rectl rectf srectl srectf polyl polyf spolyl spolyf field",
       "0e 24 25 26 27 28 29 2a 2b 2c 2d 2e 2f 30 31 32 33 34 35 36 37 38"},
      {"arcla arcfa sarcla sarcfa rectla rectfa srectla srectfa polyla polyfa spolyla spolyfa",
       "0e 2c 2d 2e 2f 30 31 32 33 34 35 36 37"},
      {"pseta 128 128", "0e 24 52 40 40"},
      {"linea 0 0 255 0\ncs", "0e 28 40 40 40 58 78 78 0c"},
      {"polyl 1", "0e 34 40 40 48"},  // a lone X: Y is 0
      // ".reset" in operand position is the number 0: the pair (0, 0).
      {"polyl 1 1 .reset", "0e 34 40 40 49 40 40 40"},
      {"field 0 0 255 192 5 5", "0e 38 40 40 40 5b 78 78", "error: '5' in procedure <ROOT>\n", 2},
      {".scale 128 128 8\npseta 64 64", "0e 24 52 40 40"},
      {"pseta 300 0", "0e 24", "error: Out of scale 'X', ignore\n", 2},
      {"pseta 0 -300", "0e 24", "error: Out of scale 'Y', ignore\n", 2},
  };
  check(cases);
}

TEST(Statements, AbsoluteCoordinates) {
  const Case cases[] = {
      // From (64, 64): displacements (64, 0) and (0, 64).
      {"pseta 64 64\npolyla 128 64 128 128", "0e 24 49 40 40 34 48 40 40 41 40 40"},
      // (-64, 0): X is 111 000 000.
      {"pseta 64 64\narcfa 128 64 64 64", "0e 24 49 40 40 2d 48 40 40 78 40 40"},
      // The second rectangle starts at X 128 and the drawing point's Y 64.
      {"pseta 64 64\nrectla 128 128 192 128", "0e 24 49 40 40 30 49 40 40 49 40 40"},
      {"spolyla 10 10 20 10 20 20", "0e 36 40 49 52 40 48 50 40 41 42"},
      {"sarcla 10 10 20 10", "0e 2e 40 49 52 40 48 50"},
      // Size (20, 10): X 000 010 100, Y 000 001 010.
      {"srectla 10 10 30 20", "0e 32 40 49 52 40 51 62"},
      {"srectfa 10 10", "0e 33 40 49 52", "warning: There is no 2nd operand\n", 0},
      // The arc ends at (74, 74) once the next opcode has passed through the
      // model; arcla reads the point after its opcode: (26, 26) = 000 011 010.
      {"pseta 64 64\narcl 10 0 0 10\narcla 100 100",
       "0e 24 49 40 40 2c 40 48 50 40 41 42 2c 40 5b 52"},
      // A rejected point still becomes the reference: (310, 10) - (300, 0).
      {"pseta 0 0\npolyla 300 0 310 10", "0e 24 40 40 40 34 40 49 52",
       "error: Out of scale 'X', ignore\n", 2},
      // For rectangles only X moves: (310 - 300, 20 - 0).
      {"pseta 0 0\nrectla 300 10 310 20", "0e 24 40 40 40 30 40 4a 54",
       "error: Out of scale 'X', ignore\n", 2},
      // APS row 5, column 10: the cursor and drawing point at (2050, 1600)
      // of 8192, i.e. (64.0625, 50) source units. (100, 100) minus that is
      // (35.9375, 50), written X 000 100 011 (truncated), Y 000 110 010.
      {"aps 5 10\nrectla 100 100", "1c 25 2a 0e 30 40 66 5a"},
      // Text: 'A' wraps to (0, 7872), 'B' moves to (205, 7872), CR returns
      // to x 0 and LF goes down to 7552 = 236 source units. (10, 10) minus
      // (0, 236) is (10, -226): Y = 100 011 110 in 9 bits.
      {".text\nAB\n.command\narcla 10 10", "41 42 0d 0a 0e 2c 44 4b 56"},
  };
  check(cases);
}

TEST(Directives, All) {
  const Case cases[] = {
      {".reset",
       "18 1f 0e 20 7b 7f 1b 28 42 1b 2d 57 3e 5c 40 38 40 40 40 5b 78 78 24 43 40 40 0a 0f"},
      // After it GL holds G0 again: the next PDI byte needs SO.
      {".reset pseta",
       "18 1f 0e 20 7b 7f 1b 28 42 1b 2d 57 3e 5c 40 38 40 40 40 5b 78 78 24 43 40 40 0a 0f 0e 24"},
      {".string\ncs", "0c"},
      {".command\ncs", "0c"},
      {".naputc 66 1 3 65 66 67", "41 42 43"},
      {".naputc 66 1\ncs", "0c"},
      {".naputc 0 6 0 0x4a 0x0a", "1b 4a 0a"},
      {".naputc 0x57 1 4 0x24 0x40", "0e 24 40"},
      {"type \"Hello\"", "48 65 6c 6c 6f 22"},
      {"type \"A\" B\ncs", "41 22 20 42 0c"},
      {"type\nno quote here \"X\ncs", "58 0c"},
      {"type \"AB", "41 42"},
      {"* comment linea 1 2\ncs", "0c"},
      {"*\napd", "0a"},  // "*" ended by the line end: an empty comment
      {".text\nAB\n.command\ncs", "41 42 0d 0a 0c"},
      {".text skipped\nA\n.command cs", "41 0d 0a 0c"},
      {".scale 512\npseta 128 0", "0e 24 48 40 40"},
      // Checked from the last factor: colour scale 4 is set, then the zero
      // stops the directive, so x_scale stays 256. Colour 2 of 4 is bit 18.
      {".scale 512 0 4\nsetcolor 2 0 0\npseta 128 0", "0e 3c 60 40 40 24 50 40 40",
       "Illegal scale facter\n", 2},
      {".scale 0.5", "", "Illegal scale facter\n", 2},
  };
  check(cases);
}

}  // namespace
}  // namespace pixasm
