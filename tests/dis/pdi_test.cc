// PDI commands: every handler, operand shapes and lengths, scale factors and
// the scaled-number text.
#include <gtest/gtest.h>

#include "dis/decoder.h"
#include "tests/dis/dis_test_helpers.h"

namespace {

using dis_test::listing_of;
using dis_test::repeat;

// Has no -v column, unlike the Case of decoder_test.cc; the unnamed namespace keeps the two types
// apart when both files are linked into one program.
struct Case {
  const char* what;
  const char* code;
  const char* listing;
};

// The options hold for the whole list, so a test that varies a scale factor calls this once per
// factor.
void check_cases(const std::vector<Case>& cases, const std::vector<std::string>& options = {}) {
  for (const Case& c : cases) EXPECT_EQ(listing_of(c.code, options), c.listing) << c.what << " [" << c.code << "]";
}

// Point bytes used below: 40 40 49 is (1,1); 71 44 44 is (-128,100).
TEST(PixdisPdi, Points) {
  // Each operand byte carries three bits of x (bits 5-3) and three of y (bits 2-0), highest first,
  // in two's complement. With 8192 as 1.0, the first byte weighs sign, 4096, 2048 and the third
  // 128, 64, 32. So 71 44 44 has x = 110 000 000 = -4096, times 256 / 8192 = -128, and y = 001 100
  // 100 = 3200, giving 100. A point cut short keeps the bits it has: 49 49 is 64 + 8 = 72.
  check_cases({
      {"origin", "0e 24 40 40 40", "PSETA,(0,0)\n"},
      {"half width", "0e 24 50 40 40", "PSETA,(128,0)\n"},
      {"x = -1", "0e 24 60 40 40", "PSETA,(-256,0)\n"},
      {"y = -1/2", "0e 24 46 40 40", "PSETA,(0,-128)\n"},
      {"(0, 0.75)", "0e 24 43 40 40", "PSETA,(0,192)\n"},
      {"(255/256, 0.75)", "0e 24 5b 78 78", "PSETA,(255,192)\n"},
      {"(-1, -1)", "0e 24 64 40 40", "PSETA,(-256,-256)\n"},
      {"two points on one line", "0e 29 40 40 49 71 44 44", "LINER,(1,1),(-128,100)\n"},
      {"point cut by a control", "0e 29 40 40 49 49 49 0d", "LINER,(1,1),(72,72)\nAPR\n"},
      {"point cut by the end", "a9 c9", "LINER,(64,64)\n"},
      {"opcode without operands", "0e 24 28 0f", "PSETA\nLINEA\n"},
      {"operands in the right half", "a8 c0 c0 c9", "LINEA,(1,1)\n"},
  });
}

// The opcode rises by one per name, from 0xA4 to 0xB8 for FIELD, so the order of the names is the
// opcode table; a name added, dropped or moved shifts the ones after it.
TEST(PixdisPdi, EveryPointHandlerListsItsName) {
  const char* names[] = {"PSETA",  "PSETR",  "POINTA", "POINTR", "LINEA", "LINER",  "SLINEA",
                         "SLINER", "ARCL",   "ARCF",   "SARCL",  "SARCF", "RECTL",  "RECTF",
                         "SRECTL", "SRECTF", "POLYL",  "POLYF",  "SPOLYL", "SPOLYF", "FIELD"};
  int opcode = 0xA4;  // PSETA in the right half
  for (const char* name : names) {
    char code[32];
    std::snprintf(code, sizeof code, "%02x c0 c0 c9 f1 c4 c4", opcode++);
    EXPECT_EQ(listing_of(code), std::string(name) + ",(1,1),(-128,100)\n") << name;
  }
}

// POLYL takes 6 characters, each point 11 with its comma: 6 points fit on
// the first line (71 columns), 7 on each further line (76).
TEST(PixdisPdi, LongStatementContinuesOnTheNextLine) {
  // The comma is part of the repeated text, and substr(1) removes it where a point opens a
  // continuation line. The 20 points split as 6 + 7 + 7.
  std::string point = ",(-128,100)";
  EXPECT_EQ(listing_of("0e 34" + repeat(" 71 44 44", 20)),
            "POLYL" + repeat(point, 6) + "\n" + point.substr(1) + repeat(point, 6) + "\n" + point.substr(1) +
                repeat(point, 6) + "\n");
}

// The DOMAIN byte holds a flag in bit 5, the multi-value length less one in bits 4-2 and the
// single-value length less one in bits 1-0: 0x61 = 1 000 01 lists as 1,0,1 and means one-byte
// points and two-byte single values. The flag leaves points as pairs of x and y. In the 4f 50 41
// row the first value is 15/64 + 16/4096, times 16 = 3.8125, and the lone 41 is 1/64 * 16 = 0.25.
TEST(PixdisPdi, DomainSetsTheOperandLengths) {
  check_cases({
      {"default fields", "0e 21 48", "DOMAIN,0,2,0\n"},
      {"alone", "0e 21 0f", "DOMAIN\n"},
      {"with a point", "0e 21 48 40 40 49", "DOMAIN,0,2,0,(1,1)\n"},
      // Four-byte points: the fourth byte holds bits 4-2 of each coordinate.
      {"multi-value length 4", "0e 21 4c 24 40 40 40 48", "DOMAIN,0,3,0\nPSETA,(0.125,0)\n"},
      {"the point after DOMAIN has the new length", "0e 21 4c 40 40 40 48", "DOMAIN,0,3,0,(0.125,0)\n"},
      // The fifth byte gives only the two higher bits of each three.
      {"fifth byte", "0e 21 50 24 40 40 40 40 7f", "DOMAIN,0,4,0\nPSETA,(0.09375,0.09375)\n"},
      // Eight bytes are one point; the sixth to eighth add nothing.
      {"multi-value length 8", "0e 21 5c 24 7f 7f 7f 7f 7f 7f 7f 7f",
       "DOMAIN,0,7,0\nPSETA,(-0.03125,-0.03125)\n"},
      // 3-D, one-byte points, two-byte single values.
      {"short points, long single values", "0e 21 61 24 49 4f 3e 4f 50 41",
       "DOMAIN,1,0,1\nPSETA,(64,64),(64,-64)\nSELECTCOLOR,3.8125,0.25\n"},
      {"NSR restores the default domain", "0e 21 40 1f 0e 24 40 40 40", "DOMAIN,0,0,0\nNSR\nPSETA,(0,0)\n"},
  });
}

// A colour byte holds two triples, one bit per component in each, so three bytes give six bits a
// component, weighing 4, 2, 1, 0.5, 0.25 and 0.125 at the default factor. In 60 4a 41 the third
// component gets 1 from 4a and 0.125 from 41. Unlike a point, the top bit is no sign: all ones is
// 7.875, not a negative value.
TEST(PixdisPdi, Colours) {
  check_cases({
      {"full", "0e 3c 7f 7f 7f", "SETCOLOR,(7.875,7.875,7.875)\n"},
      {"bits of each component", "0e 3c 60 4a 41", "SETCOLOR,(4,0.5,1.125)\n"},
      {"two colours", "0e 3c 60 4a 41 7f 7f 7f", "SETCOLOR,(4,0.5,1.125),(7.875,7.875,7.875)\n"},
      {"cut short", "0e 3c 7f 0d", "SETCOLOR,(6,6,6)\nAPR\n"},
      {"no operand", "0e 3c 0f 41", "SETCOLOR\nTYPE \"A\n"},
  });
}

// One byte gives six unsigned bits, a fraction in 64ths times the default factor 16, so each step
// is 0.25: 0x4f is 15 / 4 = 3.75 and 0xdc is 28 / 4 = 7.
TEST(PixdisPdi, ColourAddresses) {
  check_cases({
      {"one", "0e 3e 4f", "SELECTCOLOR,3.75\n"},
      {"two", "0e 3e 4f 50", "SELECTCOLOR,3.75,4\n"},
      {"entry 7", "be dc", "SELECTCOLOR,7\n"},
      {"none", "be", "SELECTCOLOR\n"},
  });
}

// RESET splits its first byte 3-2-1 (7e gives 7,3,0) and its second into six single bits; a
// missing byte drops its fields instead of listing zeros. TEXT splits 2-2-2: 5b gives 1,2,3. The
// two domain-bit rows send the same bytes after RESET: at three bytes they are two points (1,1),
// at four the second point is just 40 49, which is 256 * 256 / 8192 = 8. WAIT takes time bytes
// only after 5c, and BLINK stops at four bytes, the first being a colour address.
TEST(PixdisPdi, FixedFieldCommands) {
  check_cases({
      {"RESET two bytes", "0e 20 41 7f", "RESET,0,0,1,1,1,1,1,1,1\n"},
      {"RESET fields", "0e 20 7e 24 40 40 40", "RESET,7,3,0\nPSETA,(0,0)\n"},
      {"RESET with a point", "0e 20 41 7f 40 40 49", "RESET,0,0,1,1,1,1,1,1,1,(1,1)\n"},
      {"RESET alone", "a0", "RESET\n"},
      // The domain bit puts the operand lengths back to 3 and 1 bytes.
      {"RESET domain bit", "0e 21 4d 20 41 24 40 40 49 40 40 49 3e 4f 50",
       "DOMAIN,0,3,1\nRESET,0,0,1\nPSETA,(1,1),(1,1)\nSELECTCOLOR,3.75,4\n"},
      {"RESET without the domain bit", "0e 21 4d 20 40 40 24 40 40 49 40 40 49 3e 4f 50",
       "DOMAIN,0,3,1\nRESET,0,0,0,0,0,0,0,0,0\nPSETA,(1,1),(8,8)\nSELECTCOLOR,3.8125\n"},
      {"TEXT two bytes and a size", "0e 22 5b 66 40 40 49", "TEXT,1,2,3,2,1,2,(1,1)\n"},
      {"TEXT one byte", "0e 22 5b 24", "TEXT,1,2,3\nPSETA\n"},
      {"TEXT alone", "a2", "TEXT\n"},
      {"TEXTURE with a size", "0e 23 7e 40 40 49", "TEXTURE,7,1,2,(1,1)\n"},
      {"TEXTURE alone", "a3 0d", "TEXTURE\nAPR\n"},
      {"WAIT", "0e 3d 5c 45", "WAIT,5\n"},
      {"WAIT takes every time byte", "0e 3d 5c 45 7f", "WAIT,5,63\n"},
      {"WAIT without the fixed byte", "0e 3d 45", "WAIT\n* PDI Set\nGSET,(0x57),0x45\n"},
      {"WAIT fixed byte only", "bd dc", "WAIT\n"},
      {"BLINK", "0e 3f 41 42 43 44", "BLINK,0.25,2,3,4\n"},
      {"BLINK fifth byte", "0e 3f 41 42 43 44 45", "BLINK,0.25,2,3,4\n* PDI Set\nGSET,(0x57),0x45\n"},
      {"BLINK alone", "bf", "BLINK\n"},
  });
}

// The opcode gets a GSET line of its own with the name as a trailing comment, and the bytes after
// it start a new run under a repeated set line instead of being decoded as operands.
TEST(PixdisPdi, IncrementalCommandsAreRawBytes) {
  check_cases({
      {"INCRPOINT", "0e 39 41 42",
       "* PDI Set\nGSET,(0x57),0x39 * INCRPOINT\n* PDI Set\nGSET,(0x57),0x41,0x42\n"},
      {"INCRLINE and INCRPOLY", "ba bb",
       "* PDI Set\nGSET,(0x57),0x3a * INCRLINE\n* PDI Set\nGSET,(0x57),0x3b * INCRPOLY\n"},
  });
}

TEST(PixdisPdi, ScaleFactors) {
  check_cases({{"four-byte point", "0e 21 4c 24 40 40 40 48", "DOMAIN,0,3,0\nPSETA,(4,0)\n"}}, {"-s8192"});
  // x = -8191 needs five bytes: 100 000 000 000 01.
  check_cases({{"smallest factor", "0e 21 50 24 60 40 40 40 50", "DOMAIN,0,4,0\nPSETA,(-3.9995117187,0)\n"}},
              {"-s4"});
  // Full components are 63/64, so doubling the factor from 8 to 16 doubles 7.875 to 15.75.
  check_cases({{"colour value factor", "0e 3c 7f 7f 7f", "SETCOLOR,(15.75,15.75,15.75)\n"}}, {"-c16"});
  check_cases({{"colour address factor", "0e 3e 4f", "SELECTCOLOR,0.9375\n"}}, {"-a4"});
  // Only the point (1/256 * 128 = 0.5) and BLINK's colour address (1/64 * 32 = 0.5) are scaled;
  // DOMAIN's fields and BLINK's 2 stay as coded.
  check_cases({{"factors leave the fields alone", "0e 21 48 40 40 49 3f 41 42", "DOMAIN,0,2,0,(0.5,0.5)\nBLINK,0.5,2\n"}},
              {"-s128", "-a32"});
}

// The text is value * factor / 8192, cut after ten decimals and not rounded: 1 * 4 / 8192 =
// 0.00048828125 gives 0.0004882812. Trailing zeros, and the point of a whole number, are left off.
TEST(PixdisPdi, FormatScaled) {
  struct Row {
    int16_t value, factor;
    const char* text;
  };
  const Row rows[] = {
      {100, 256, "3.125"},  {-4096, 256, "-128"},         {32, 256, "1"},
      {0, 256, "0"},        {8191, 8, "7.9990234375"},    {-8191, 4, "-3.9995117187"},
      {1, 4, "0.0004882812"}, {-8192, 8192, "-8192"},     {8191, 4096, "4095.5"},
      {-1, 256, "-0.03125"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(pixdis::format_scaled(r.value, r.factor).view(), r.text) << r.value << " * " << r.factor;
  }
}

// The product is divided by 8192 and its fraction dropped: 8191 * 8 / 8192 = 7.99 gives 7. A plain
// arithmetic shift would turn the negative case into -8. The last row's product, 67108864, needs
// an intermediate wider than 16 bits.
TEST(PixdisPdi, FixedMul) {
  EXPECT_EQ(pixdis::fixed_mul(4096, 256), 128);
  EXPECT_EQ(pixdis::fixed_mul(-4096, 256), -128);
  EXPECT_EQ(pixdis::fixed_mul(4096, -256), -128);
  EXPECT_EQ(pixdis::fixed_mul(-4096, -256), 128);
  EXPECT_EQ(pixdis::fixed_mul(8191, 8), 7);
  EXPECT_EQ(pixdis::fixed_mul(-8191, 8), -7);  // magnitudes, so toward zero
  EXPECT_EQ(pixdis::fixed_mul(8192, 8192), 8192);
}

}  // namespace
