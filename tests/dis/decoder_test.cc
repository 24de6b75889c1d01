// Code-stream decoder: controls, shifts, designations, escape sequences,
// GSET runs and the end of an input. Expected listings are worked out by
// hand from the code tables and the dispatch rules.
#include <gtest/gtest.h>

#include "tests/dis/dis_test_helpers.h"

namespace {

using dis_test::listing_of;
using dis_test::repeat;

// A row without a fourth value keeps `verbose` null, and check_cases then expects the plain
// listing under -v too. Leaving it out is therefore a claim in itself: the input holds nothing
// that only -v would show.
struct Case {
  const char* what;
  const char* code;     // hex bytes on standard input
  const char* plain;    // listing without -v
  const char* verbose = nullptr;  // listing with -v; nullptr: the same as without
};

// Decodes each row twice, without and with -v, through listing_of, which also demands status 0 and
// an empty error output and drops the four header lines. EXPECT_EQ lets the remaining rows run
// after a mismatch, so the message carries the row's text and bytes.
void check_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(listing_of(c.code), c.plain) << c.what << " [" << c.code << "]";
    EXPECT_EQ(listing_of(c.code, {"-v"}), c.verbose ? c.verbose : c.plain)
        << c.what << " with -v [" << c.code << "]";
  }
}

// A parameter is listed as its distance from the lowest code accepted: APS counts from 0x20, so
// 0x25 gives 5 and 0x7e gives 94; NSR counts from 0x40, so 0x7e gives 62. A byte below that base
// is not consumed but decoded as the next code. A C1 control in 7-bit form is ESC and the 8-bit
// code less 0x40: 0x8a is 1b 4a. The 0x1a closing the second row ends the input, hence four names
// for five bytes.
TEST(PixdisDecoder, ControlCodes) {
  check_cases({
      {"cursor controls", "07 08 09 0a 0b 0c 0d 1e 18", "BEL\nAPB\nAPF\nAPD\nAPU\nCS\nAPR\nAPH\nCAN\n"},
      {"controls without a role", "00 01 10 17 1a", "NUL\nSOH\nDLE\nETB\n"},
      {"APS with two parameters", "1c 21 25", "APS,1,5\n"},
      {"APS parameter below 0x20 is the next code", "1c 21 0d 41", "APS,1\nAPR\nTYPE \"A\n"},
      {"APS takes no third parameter", "1c 20 7e 41", "APS,0,94\nTYPE \"A\n"},
      {"NSR with parameters", "1f 40 41", "NSR,0,1\n"},
      {"NSR parameter below 0x40 is text", "1f 7e 3f", "NSR,62\nTYPE \"?\n"},
      {"NSR alone", "1f", "NSR\n"},
      // G0 becomes the mosaic set, NSR puts the primary set back.
      {"NSR resets the designations", "1b 28 7d 41 1f 0d 41",
       "* MOSAIC Set\nGSET,(0x7d),0x41\nNSR\nAPR\nTYPE \"A\n",
       "* ESC,0x28,0x7d\n* MOSAIC Set\nGSET,(0x7d),0x41\nNSR\nAPR\nTYPE \"A\n"},
      {"C1 in 8-bit form", "8a 8b 8c 8d 8e 8f 9f", "SMALL\nMEDIUM\nNORMAL\nWHEIGHT\nBLINKSTART\nWSIZE\nUNPROTECT\n"},
      {"C1 in 7-bit form", "1b 4a 1b 5b 1b 5e", "SMALL\nFLASH\nBLINKSTOP\n"},
      {"MACRO takes a name byte", "1b 40 41", "MACRO,0x41\n"},
      {"MACRO in 8-bit form", "80 41", "MACRO,0x41\n"},
      {"DEFTEXTURE name up to 0x7f", "84 7f 83 20", "DEFTEXTURE,0x7f\nDRCS,0x20\n"},
      {"a name byte in the right half is its code", "81 c2", "PMACRO,0x42\n"},
      {"TMACRO without a name", "82 0d", "TMACRO\nAPR\n"},
      {"REPEAT takes no operand", "1b 46 41", "REPEAT\nTYPE \"A\n"},
  });
}

// The rows rest on the state at the start of an input: G0 primary, G1 PDI, G2 supplementary, G3
// mosaic, with G0 in the left half and G1 in the right. SS2 and SS3 reach one byte only: in 19 41
// 42 the 0x41 is read from G2 and the 0x42 from G0 again. With -v, SO and SI appear as statements,
// the other shifts as comment lines.
TEST(PixdisDecoder, ShiftsAreAbsorbedUnlessVerbose) {
  check_cases({
      {"SO and SI", "0e 24 40 40 40 0f 41", "PSETA,(0,0)\nTYPE \"A\n", "SO\nPSETA,(0,0)\nSI\nTYPE \"A\n"},
      {"8-bit PDI in the right half", "a4 c0 c0 c0", "PSETA,(0,0)\n"},
      {"SS2 for one byte", "19 41 42",
       "* Supplementary Character Set\nGSET,(0x7c),0x41\nTYPE \"B\n",
       "* SS2\n* Supplementary Character Set\nGSET,(0x7c),0x41\nTYPE \"B\n"},
      {"SS3 for one byte", "1d 41", "* MOSAIC Set\nGSET,(0x7d),0x41\n", "* SS3\n* MOSAIC Set\nGSET,(0x7d),0x41\n"},
      {"LS2 and LS3", "1b 6e 41 42 1b 6f 43",
       "* Supplementary Character Set\nGSET,(0x7c),0x41,0x42\n* MOSAIC Set\nGSET,(0x7d),0x43\n",
       "* LS2\n* Supplementary Character Set\nGSET,(0x7c),0x41,0x42\n* LS3\n* MOSAIC Set\nGSET,(0x7d),0x43\n"},
      // After LS1R the right half is PDI again, the left half keeps G0.
      {"LS2R then LS1R", "1b 7d c1 1b 7e c1 41",
       "* Supplementary Character Set\nGSET,(0x7c),0x41\n* PDI Set\nGSET,(0x57),0x41\nTYPE \"A\n",
       "* LS2R\n* Supplementary Character Set\nGSET,(0x7c),0x41\n* LS1R\n* PDI Set\nGSET,(0x57),0x41\nTYPE \"A\n"},
      {"LS3R", "1b 7c c1", "* MOSAIC Set\nGSET,(0x7d),0x41\n", "* LS3R\n* MOSAIC Set\nGSET,(0x7d),0x41\n"},
  });
}

// A 0x24 after ESC marks a two-byte set and becomes the high byte of the listed code, so 24 2d 57
// shows as 0x2457 and its bytes are not run as PDI. Designating changes only the register: a set
// put into G1 needs SO before left-half bytes use it, while one put into G0 counts from the next
// byte on.
TEST(PixdisDecoder, Designations) {
  check_cases({
      {"G1 <- primary set", "1b 29 42 0e 41", "TYPE \"A\n", "* ESC,0x29,0x42\nSO\nTYPE \"A\n"},
      {"G0 <- kanji", "1b 24 42 30 21", "TYPE \"\x88\x9f\n", "* ESC,0x24,0x42\nTYPE \"\x88\x9f\n"},
      {"G0 <- old kanji set", "1b 24 40 21 21", "TYPE \"\x81\x40\n", "* ESC,0x24,0x40\nTYPE \"\x81\x40\n"},
      {"G1 <- kanji with an intermediate", "1b 24 29 42 0e 30 21", "TYPE \"\x88\x9f\n",
       "* ESC,0x24,0x29,0x42\nSO\nTYPE \"\x88\x9f\n"},
      {"G0 <- 96-set by 0x2c", "1b 2c 7d 41", "* MOSAIC Set\nGSET,(0x7d),0x41\n",
       "* ESC,0x2c,0x7d\n* MOSAIC Set\nGSET,(0x7d),0x41\n"},
      // A set is known by its final and its bytes per character: the
      // primary set designated as a 96-set is still text, and "$" + final
      // names another set than the final alone.
      {"primary set as a 96-set", "1b 2d 42 0e 41", "TYPE \"A\n", "* ESC,0x2d,0x42\nSO\nTYPE \"A\n"},
      {"two-byte set of the PDI final", "1b 24 2d 57 0e 41 42", "GSET,(0x2457),0x41,0x42\n",
       "* ESC,0x24,0x2d,0x57\nSO\nGSET,(0x2457),0x41,0x42\n"},
      {"macro set", "1b 28 7a 41", "* MACRO Set\nGSET,(0x7a),0x41\n", "* ESC,0x28,0x7a\n* MACRO Set\nGSET,(0x7a),0x41\n"},
      {"DRCS set", "1b 28 7b 41 42", "* DRCS\nGSET,(0x7b),0x41,0x42\n", "* ESC,0x28,0x7b\n* DRCS\nGSET,(0x7b),0x41,0x42\n"},
      {"a set with no meaning has no comment line", "1b 28 35 41", "GSET,(0x35),0x41\n",
       "* ESC,0x28,0x35\nGSET,(0x35),0x41\n"},
      {"a two-byte set shows its four-digit code", "1b 24 2b 35 1b 6f 41 42", "GSET,(0x2435),0x41,0x42\n",
       "* ESC,0x24,0x2b,0x35\n* LS3\nGSET,(0x2435),0x41,0x42\n"},
      {"redesignating the set in GL shows at once", "41 1b 28 7d 42", "TYPE \"A\n* MOSAIC Set\nGSET,(0x7d),0x42\n",
       "TYPE \"A\n* ESC,0x28,0x7d\n* MOSAIC Set\nGSET,(0x7d),0x42\n"},
  });
}

// These rows expect the same lines with and without -v, unlike a completed designation, which
// shows only with -v. The byte that breaks a sequence is not swallowed: in 1b 24 0d the 0x0d is
// still listed as APR. A sequence cut after 0x24 becomes a comment line, one cut without it an ESC
// statement.
TEST(PixdisDecoder, EscapeSequencesThatDesignateNothing) {
  check_cases({
      {"second intermediate", "1b 28 20 43", "ESC,0x28,0x20,0x43\n"},
      {"unknown final", "1b 63", "ESC,0x63\n"},
      {"two-byte prefix cut by a control", "1b 24 28 0d", "* ESC,0x24,0x28\nAPR\n"},
      {"two-byte prefix without intermediate cut", "1b 24 0d", "* ESC,0x24\nAPR\n"},
      {"ESC followed by a control", "1b 0d", "ESC\nAPR\n"},
      {"ESC at the end", "41 1b", "TYPE \"A\nESC\n"},
      {"ESC and intermediate at the end", "1b 28", "ESC,0x28\n"},
      {"two-byte prefix at the end", "1b 24 29", "* ESC,0x24,0x29\n"},
      {"8-bit byte after ESC is not a final", "1b c1", "ESC\n* PDI Set\nGSET,(0x57),0x41\n"},
      {"designation bytes are 7-bit only: 0xa8 is LINEA", "1b a8 42", "ESC\nLINEA\nTYPE \"B\n"},
  });
}

// Codes are listed in 7-bit form, so 0xff prints as 0x7f. PDI operand bytes land here when no
// command is open to take them. In the last row no TYPE line is open, so the mosaic 0x20 is listed
// as a code; after text it would continue the TYPE line as a space.
TEST(PixdisDecoder, GsetRuns) {
  check_cases({
      {"operand byte without command", "ff", "* PDI Set\nGSET,(0x57),0x7f\n"},
      {"operand run in the left half", "0e 41 42 43 0f", "* PDI Set\nGSET,(0x57),0x41,0x42,0x43\n",
       "SO\n* PDI Set\nGSET,(0x57),0x41,0x42,0x43\nSI\n"},
      {"an opcode ends a PDI run", "c1 a4", "* PDI Set\nGSET,(0x57),0x41\nPSETA\n"},
      {"a byte of another set ends the run", "1b 6e 41 1b 6f 42",
       "* Supplementary Character Set\nGSET,(0x7c),0x41\n* MOSAIC Set\nGSET,(0x7d),0x42\n",
       "* LS2\n* Supplementary Character Set\nGSET,(0x7c),0x41\n* LS3\n* MOSAIC Set\nGSET,(0x7d),0x42\n"},
      {"space and DEL in a GSET run", "1b 6f 20 7f", "* MOSAIC Set\nGSET,(0x7d),0x20,0x7f\n",
       "* LS3\n* MOSAIC Set\nGSET,(0x7d),0x20,0x7f\n"},
  });
}

// A GSET line holds 11 + 13 * 5 = 76 columns (a 14th token would reach 81);
// its continuation lines hold 16 tokens (79 columns).
TEST(PixdisDecoder, LongGsetRunIsBrokenAtTokens) {
  std::string code = "1b 6f" + repeat(" 41", 30);
  // The 30 bytes split as 13 + 16 + 1. A token that opens a continuation line loses its comma, and
  // the comment line naming the set is not repeated.
  std::string expected = "* MOSAIC Set\nGSET,(0x7d)" + repeat(",0x41", 13) + "\n0x41" + repeat(",0x41", 15) +
                         "\n0x41\n";
  EXPECT_EQ(listing_of(code), expected);
}

TEST(PixdisDecoder, SdcEndsTheInputUnlessData) {
  EXPECT_EQ(listing_of("41 1a 42"), "TYPE \"A\n");
  // With -b the 0x1a is listed like other controls and the decoder state survives it, so 0x42 is
  // still text from G0.
  EXPECT_EQ(listing_of("41 1a 42", {"-b"}), "TYPE \"A\nSDC\nTYPE \"B\n");
  // In the middle of a sequence it ends the input all the same.
  EXPECT_EQ(listing_of("1b 28 1a 42"), "ESC,0x28\n");
  // Only the first byte of the point has arrived when 0x1a ends the input; the point is listed all
  // the same, its absent bits taken as zero.
  EXPECT_EQ(listing_of("0e 24 40 1a 40 40"), "PSETA,(0,0)\n");
  EXPECT_EQ(listing_of("1b 28 1a 42", {"-b"}), "ESC,0x28\nSDC\nTYPE \"B\n");
}

TEST(PixdisDecoder, StateIsResetForEveryInput) {
  dis_test::TempDir temp;
  const std::string& dir = temp.path();
  // The first input leaves G0 = mosaic, GL = G1 and a 1-byte domain.
  testing_support::write_file(dir + "/one", testing_support::bytes("1b 28 7d 0e 21 40"));
  // 0x41 is text only with the primary set in G0 and G0 in the left half. The three 0xc0 make one
  // point only at the default length of three bytes; at the first file's length of one they would
  // list three points.
  testing_support::write_file(dir + "/two", testing_support::bytes("41 a4 c0 c0 c0"));
  dis_test::DisRun r = dis_test::run_dis({dir + "/one", dir + "/two"});
  EXPECT_EQ(r.status, 0);
  // Compared raw, CR LF included, because listing_of drops a single header and here each input
  // brings its own. The first file's designation and SO leave no line without -v.
  EXPECT_EQ(r.out, dis_test::default_header(dir + "/one") + "DOMAIN,0,0,0\r\n" +
                       dis_test::default_header(dir + "/two") + "TYPE \"A\r\nPSETA,(0,0)\r\n");
}

}  // namespace
