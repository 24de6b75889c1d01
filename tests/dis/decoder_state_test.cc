// State the decoder carries from one statement to the next: NSR resets
// before its parameters, parameters and operands read by their code in
// either half, operand lengths after DOMAIN, and what a single shift
// leaves to the listing. Listings worked out by hand from the dispatch rules.
#include <gtest/gtest.h>

#include "tests/dis/dis_test_helpers.h"

namespace {

using dis_test::listing_of;

struct Case {
  const char* what;
  const char* code;
  const char* listing;
};

TEST(PixdisDecoderState, CarriedBetweenStatements) {
  const Case cases[] = {
      // NSR puts GL back on G0 before its parameters are read, so 0x24 is
      // text, not a PSETA in G1.
      {"NSR resets before its parameters", "0e 1f 24", "NSR\nTYPE \"$\n"},
      // Parameters are taken by their 7-bit code, in the right half too.
      {"APS parameters in the right half", "1c a1 a5", "APS,1,5\n"},
      {"NSR parameters in the right half", "1f c1 c2", "NSR,1,2\n"},
      // DOMAIN 0x4C: multi-values of four bytes. A colour of four 0x7F bytes
      // sets bits 12..5 of each component: 8160 * 8 / 8192 = 7.96875; the
      // fifth byte starts a second colour, 6144 * 8 / 8192 = 6.
      {"SETCOLOR reads with the DOMAIN length",
       "0e 21 4c 3c 7f 7f 7f 7f 3c 7f 7f 7f 7f 7f",
       "DOMAIN,0,3,0\nSETCOLOR,(7.96875,7.96875,7.96875)\n"
       "SETCOLOR,(7.96875,7.96875,7.96875),(6,6,6)\n"},
      // The byte after a single shift is read as it comes: an SO there is
      // not absorbed, it is listed and still invokes G1.
      {"a shift right after a single shift is listed", "19 0e 24 40 40 40", "SO\nPSETA,(0,0)\n"},
      // A space of the katakana set is a space, not 0xA0.
      {"katakana space", "1b 28 49 31 20 32", "TYPE \"\xb1 \xb2\n"},
      // G2 in both halves: one GSET run over the left and the right half.
      {"GSET run over both halves", "1b 6e 1b 7d 41 c2",
       "* Supplementary Character Set\nGSET,(0x7c),0x41,0x42\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(listing_of(c.code), c.listing) << c.what << " [" << c.code << "]";
}

}  // namespace
