// pixasm end to end: sources on standard input, the exact code on standard
// output, in 7-bit and in 8-bit coding. In 8-bit coding the PDI set is
// reached in GR (bit 7 set, no SO) and C1 controls are single bytes; text,
// katakana and kanji still go through GL.
//
// Points are packed by hand: a source unit is 256 in 2^-16 units of the
// screen, and each coordinate goes out as three 3-bit groups (bits 16-14,
// 13-11, 10-8), X in bits 5-3 and Y in bits 2-0 of each byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::hex;
using testing_support::run_program;

constexpr const char* kResetSequence =
    "18 1f 0e 20 7b 7f 1b 28 42 1b 2d 57 3e 5c 40 38 40 40 40 5b 78 78 24 43 40 40 0a 0f";

struct Case {
  const char* name;
  std::string source;  // Shift-JIS where it has Japanese text
  const char* seven_bit;
  const char* eight_bit;
  const char* err = "";
  int status = 0;
};

void check_both_codings(const Case& c, const std::vector<std::string>& extra_args = {}) {
  for (bool eight : {false, true}) {
    std::vector<std::string> args = extra_args;
    if (eight) args.push_back("-Bit8");
    auto r = run_program(PIXASM_PATH, args, c.source);
    const char* coding = eight ? " (8-bit)" : " (7-bit)";
    EXPECT_EQ(hex(r.out), eight ? c.eight_bit : c.seven_bit) << c.name << coding;
    EXPECT_EQ(r.err, c.err) << c.name << coding;
    EXPECT_EQ(r.status, c.status) << c.name << coding;
  }
}

TEST(PixasmCode, WorkedExample) {
  // SO puts the PDI set into GL; LINEA, (0, 0), (255, 0); CS.
  check_both_codings({"linea", "linea 0 0 255 0\ncs\n", "0e 28 40 40 40 58 78 78 0c",
                      "a8 c0 c0 c0 d8 f8 f8 0c"});
}

TEST(PixasmCode, Statements) {
  const Case cases[] = {
      {"c0 controls", "apd\ncan\n", "0a 18", "0a 18"},
      {"size control", "small\nwsize\n", "1b 4a 1b 4f", "8a 8f"},
      {"aps and nsr raw", "aps 1 2\nnsr 3 4\n", "1c 21 22 1f 43 44", "1c 21 22 1f 43 44"},
      {"aps without operands", "aps\n", "1c 20 20", "1c 20 20"},
      {"domain with pel size", "domain 0 2 0 1 1\n", "0e 21 48 40 40 49", "a1 c8 c0 c0 c9"},
      {"bare domain", "domain\n", "0e 21", "a1"},
      {"one-byte multi-values", "domain 0 0 0\npseta 128 64\n", "0e 21 40 24 51", "a1 c0 a4 d1"},
      {"text with size", "text 0 0 0 0 0 0 10 20\n", "0e 22 40 40 40 4a 54",
       "a2 c0 c0 c0 ca d4"},
      {"colours and wait", "setcolor 7\nselectcolor 7 0\nwait 10\n",
       "0e 3c 64 60 40 3e 5c 40 3d 5c 4a", "bc e4 e0 c0 be dc c0 bd dc ca"},
      {"wait without time", "wait\ncs\n", "0c", "0c"},
      {"full reset", "reset 7 1 1 1 1 1 1 1 1\n", "0e 20 7b 7f", "a0 fb ff"},
      {"field takes two pairs", "field 0 0 255 192 5 5\n", "0e 38 40 40 40 5b 78 78",
       "b8 c0 c0 c0 db f8 f8", "error: '5' in procedure <ROOT>\n", 2},
      {"point out of range", "pseta 256 0\n", "0e 24", "a4", "error: Out of scale 'X', ignore\n",
       2},
      {"colour out of range", "setcolor -1 0 0\n", "0e 3c", "bc",
       "error: Out of Color Value, ignore\n", 2},
      {"scale factor zero", ".scale 0\n", "", "", "Illegal scale facter\n", 2},
      {"srectla second corner missing", "srectla 10 10\n", "0e 32 40 49 52", "b2 c0 c9 d2",
       "warning: There is no 2nd operand\n", 0},
      // From (64, 64): (64, 0), (0, 64); then (64, 64) twice, the second
      // rectangle starting at X 128 and Y 64.
      {"polyla", "pseta 64 64\npolyla 128 64 128 128\n", "0e 24 49 40 40 34 48 40 40 41 40 40",
       "a4 c9 c0 c0 b4 c8 c0 c0 c1 c0 c0"},
      {"rectla", "pseta 64 64\nrectla 128 128 192 128\n", "0e 24 49 40 40 30 49 40 40 49 40 40",
       "a4 c9 c0 c0 b0 c9 c0 c0 c9 c0 c0"},
      {"spolyla", "spolyla 10 10 20 10 20 20\n", "0e 36 40 49 52 40 48 50 40 41 42",
       "b6 c0 c9 d2 c0 c8 d0 c0 c1 c2"},
      {"naputc in the pdi set", ".naputc 0x57 1 4 0x24 0x40\n", "0e 24 40", "a4 c0"},
      {"naputc control", ".naputc 0 6 0 0x4a\n", "1b 4a", "8a"},
      // Text leaves G0 in GL; the PDI byte after it needs SO in 7-bit
      // coding, and the text after that SI.
      {"text around pdi", "type \"A\npseta 0 0\ntype \"B\n", "41 0e 24 40 40 40 0f 42",
       "41 a4 c0 c0 c0 42"},
  };
  for (const Case& c : cases) check_both_codings(c);
}

TEST(PixasmCode, JapaneseText) {
  // A kanji first: G3 <- JIS X 0208 (1b 24 2b 42), LS3 (1b 6f).
  const Case cases[] = {
      // 0x889F is JIS 0x3021; the space stays in the kanji set (a 94-set),
      // the letter needs SI.
      {"kanji, space, letter", "type \"\x88\x9f A\n", "1b 24 2b 42 1b 6f 30 21 20 0f 41",
       "1b 24 2b 42 1b 6f 30 21 20 0f 41"},
      {"half-width katakana", "type \"\xb1\xb2\n", "1b 2a 49 1b 6e 31 32",
       "1b 2a 49 1b 6e 31 32"},
      // 0x82A0 is JIS 0x2422; 0xEA 0xA4 is 0x7426.
      {"kanji rows", "type \"\x82\xa0\xea\xa4\n", "1b 24 2b 42 1b 6f 24 22 74 26",
       "1b 24 2b 42 1b 6f 24 22 74 26"},
      // A lead byte at the end of the line takes the line end as its trail:
      // cell 0x0A - 0x1F wraps to 0xEB, which is >= 0x7F, so the cell is
      // 0x8D (written 0x0D) and the row 0x23 + 1. The text then goes on to
      // the end of the next line.
      {"lead byte at the end of a line", "type \"A\x82\nB\ncs\n",
       "41 1b 24 2b 42 1b 6f 24 0d 0f 42 0c", "41 1b 24 2b 42 1b 6f 24 0d 0f 42 0c"},
      {"lone lead byte at the end of the input", "type \"AB\x82", "41 42", "41 42"},
      {"kanji then pdi", "type \"\x88\x9f\npseta 0 0\n", "1b 24 2b 42 1b 6f 30 21 0e 24 40 40 40",
       "1b 24 2b 42 1b 6f 30 21 a4 c0 c0 c0"},
      // .text: the kanji set is designated once; the katakana set goes to G2;
      // every line end is CR LF.
      {".text block", ".text\n\x88\x9f\xb1\n\x88\x9f\n.command\n",
       "1b 24 2b 42 1b 6f 30 21 1b 2a 49 1b 6e 31 0d 0a 1b 6f 30 21 0d 0a",
       "1b 24 2b 42 1b 6f 30 21 1b 2a 49 1b 6e 31 0d 0a 1b 6f 30 21 0d 0a"},
  };
  for (const Case& c : cases) check_both_codings(c);
}

TEST(PixasmCode, AbsoluteStatementsAfterText) {
  const Case cases[] = {
      // 'A' wraps to (0, 7872) of 8192, 'B' moves to (205, 7872), CR back to
      // x 0, LF down to 7552 = 236 source units. (10, 10) - (0, 236) is
      // (10, -226): X 000 001 010, Y 100 011 110.
      {"arcla after a text line", ".text\nAB\n.command\narcla 10 10\n",
       "41 42 0d 0a 0e 2c 44 4b 56", "41 42 0d 0a ac c4 cb d6"},
      // Two kanji: the first wraps to (0, 7872), the second moves on to
      // (205, 7872) = (6.40625, 246) source units. (0, 0) minus that is
      // (-6.40625, -246): X floors to -7 = 111 111 001, Y 100 001 010.
      {"polyla after kanji", "type \"\x88\x9f\x88\x9f\npolyla 0 0\n",
       "1b 24 2b 42 1b 6f 30 21 30 21 0e 34 7c 79 4a",
       "1b 24 2b 42 1b 6f 30 21 30 21 b4 fc f9 ca"},
      // APS row 5, column 10: (2050, 1600) = (64.0625, 50) source units.
      // (100, 100) minus that is (35.9375, 50): X 000 100 011, Y 000 110 010.
      {"rectla after aps", "aps 5 10\nrectla 100 100\n", "1c 25 2a 0e 30 40 66 5a",
       "1c 25 2a b0 c0 e6 da"},
  };
  for (const Case& c : cases) check_both_codings(c);
}

TEST(PixasmCode, ResetAndTextOptions) {
  // The reset sequence is written raw, the same in both codings; it leaves
  // G0 in GL.
  const std::string reset = kResetSequence;
  const std::string reset_pdi7 = reset + " 0e 24 40 40 40";
  const std::string reset_pdi8 = reset + " a4 c0 c0 c0";
  const std::string reset_text = reset + " 41";
  check_both_codings({"reset only", "", reset.c_str(), reset.c_str()}, {"-Reset"});
  check_both_codings({"reset then pdi", "pseta 0 0\n", reset_pdi7.c_str(), reset_pdi8.c_str()},
                     {"-Reset"});
  check_both_codings({"text mode", "AB\n.command\ncs\n", "41 42 0d 0a 0c", "41 42 0d 0a 0c"},
                     {"-Text"});
  check_both_codings({"reset and text mode", "A", reset_text.c_str(), reset_text.c_str()},
                     {"-Reset", "-Text"});
}

TEST(PixasmCode, ExamplesAssembleCleanly) {
  // The bundled pictures start with ".reset" and must assemble without a
  // message in either coding.
  for (const char* name : {"house", "palette", "textpage"}) {
    const std::string source =
        testing_support::read_file(std::string(SOURCE_ROOT) + "/examples/" + name + ".pix");
    ASSERT_FALSE(source.empty()) << name;
    for (bool eight : {false, true}) {
      std::vector<std::string> args;
      if (eight) args.push_back("-Bit8");
      auto r = run_program(PIXASM_PATH, args, source);
      EXPECT_EQ(r.status, 0) << name;
      EXPECT_EQ(r.err, "") << name;
      EXPECT_EQ(hex(r.out).rfind(kResetSequence, 0), 0u) << name;
    }
  }
}

}  // namespace
