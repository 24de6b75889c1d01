// Listing writer: tokens and line breaking, TYPE lines, katakana and kanji
// text, and the JIS to Shift-JIS conversion.
#include <gtest/gtest.h>

#include "dis/listing.h"
#include "naplps/naplps.h"
#include "tests/dis/dis_test_helpers.h"

namespace {

using dis_test::listing_of;
using dis_test::repeat;
using pixdis::ListingWriter;
using pixstream::StringOutput;

TEST(PixdisListingWriter, TokensNumbersAndLineEnds) {
  StringOutput out;
  ListingWriter w(out);
  w.end_line();  // an empty line is never written
  w.emit_token("NSR");
  w.emit_hex(5);
  w.emit_hex(0x7f);
  w.emit_hex(0x2442);
  w.emit_decimal(-3);
  w.emit_decimal(0);
  w.end_line();
  w.end_line();
  w.write_line("* PDI Set");
  w.emit_token("CS");
  w.end_line();
  ASSERT_TRUE(w.flush());
  EXPECT_EQ(out.text, "NSR,0x5,0x7f,0x2442,-3,0\r\n* PDI Set\r\nCS\r\n");
}

// A token goes to a new line when column + length + 1 reaches 80: ten
// characters fit after column 68 (the line ends at 79), not after column 69.
TEST(PixdisListingWriter, BreaksBeforeColumn80) {
  StringOutput out;
  ListingWriter w(out);
  w.emit_token(std::string(68, 'a'));
  w.emit_token("bbbbbbbbbb");
  EXPECT_EQ(w.column(), 79);
  w.emit_token("c");
  w.end_line();
  w.emit_token(std::string(69, 'a'));
  w.emit_token("bbbbbbbbbb");
  w.end_line();
  w.emit_token(std::string(100, 'z'));  // too long for any line: written whole
  w.emit_token("x");
  w.end_line();
  ASSERT_TRUE(w.flush());
  EXPECT_EQ(out.text, std::string(68, 'a') + ",bbbbbbbbbb\r\nc\r\n" + std::string(69, 'a') +
                          "\r\nbbbbbbbbbb\r\n" + std::string(100, 'z') + "\r\nx\r\n");
}

TEST(PixdisListingWriter, OutputGoesOutInBlocks) {
  struct CountingOutput : pixstream::ByteOutput {
    bool write_all(const char* data, size_t size) override {
      ++writes;
      bytes += size;
      (void)data;
      return true;
    }
    int writes = 0;
    size_t bytes = 0;
  } out;
  ListingWriter w(out);
  for (int i = 0; i < 100000; ++i) {
    w.emit_token("APR");
    w.end_line();
  }
  ASSERT_TRUE(w.flush());
  EXPECT_EQ(out.bytes, 500000u);
  EXPECT_LE(out.writes, 8);  // 64 KiB at a time
}

TEST(PixdisListingWriter, FailedWriteIsRemembered) {
  struct FullOutput : pixstream::ByteOutput {
    bool write_all(const char*, size_t) override {
      ++writes;
      return false;
    }
    int writes = 0;
  } out;
  ListingWriter w(out);
  w.emit_token("CS");
  w.end_line();
  EXPECT_FALSE(w.flush());
  EXPECT_TRUE(w.failed());
  w.emit_token("CS");
  EXPECT_FALSE(w.flush());
  EXPECT_EQ(out.writes, 1);  // nothing more is tried after a failure
}

TEST(PixdisTextRun, TypeLinesHoldAtMost73Bytes) {
  std::string code = repeat("41 ", 100);
  EXPECT_EQ(listing_of(code), "TYPE \"" + std::string(73, 'A') + "\nTYPE \"" + std::string(27, 'A') + "\n");
  EXPECT_EQ(listing_of(repeat("41 ", 73)), "TYPE \"" + std::string(73, 'A') + "\n");
  EXPECT_EQ(listing_of(repeat("41 ", 74)), "TYPE \"" + std::string(73, 'A') + "\nTYPE \"A\n");
}

TEST(PixdisTextRun, CharactersAreWrittenUnchanged) {
  struct Row {
    const char* what;
    const char* code;
    const char* listing;
  };
  const Row rows[] = {
      {"double quote", "22 41 22", "TYPE \"\"A\"\n"},
      {"space and DEL", "20 41 7f", "TYPE \" A\x7f\n"},
      {"8-bit text in the right half", "1b 7c 1b 2b 42 c1 c2", "TYPE \"AB\n"},
      {"katakana via G1", "1b 29 49 0e 31 32 0f 41", "TYPE \"\xb1\xb2" "A\n"},
      {"katakana 'G' via a single shift", "1b 2a 47 19 31 41", "TYPE \"\xb1" "A\n"},
      {"katakana highest code", "1b 28 49 5f 21", "TYPE \"\xdf\xa1\n"},
      {"a control ends the run", "41 0d 42", "TYPE \"A\nAPR\nTYPE \"B\n"},
      {"a PDI opcode ends the run", "41 a4 c0 c0 c0", "TYPE \"A\nPSETA,(0,0)\n"},
      // 0x20 is a space in every character set, but in the PDI set it is the
      // RESET opcode.
      {"RESET after text in 8-bit code", "41 a0 c0 c0", "TYPE \"A\nRESET,0,0,0,0,0,0,0,0,0\n"},
      {"RESET after text in 7-bit code", "41 0e 20 40 40", "TYPE \"A\nRESET,0,0,0,0,0,0,0,0,0\n"},
      {"a mosaic space continues the run", "41 1b 6f 20 42", "TYPE \"A \n* MOSAIC Set\nGSET,(0x7d),0x42\n"},
      {"a supplementary space continues the run", "41 19 20 42", "TYPE \"A B\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(listing_of(r.code), r.listing) << r.what;
}

TEST(PixdisTextRun, ShiftsInsideTextKeepTheLine) {
  // Primary, then katakana in G1 after SO, then kanji in G2 after LS2.
  EXPECT_EQ(listing_of("1b 29 49 1b 24 2a 42 41 0e 31 1b 6e 30 21 0f 42"), "TYPE \"A\xb1\x88\x9f" "B\n");
  EXPECT_EQ(listing_of("1b 29 49 41 0e 31", {"-v"}), "* ESC,0x29,0x49\nTYPE \"A\nSO\nTYPE \"\xb1\n");
}

TEST(PixdisTextRun, KanjiPairs) {
  struct Row {
    const char* what;
    const char* code;
    const char* listing;
  };
  const Row rows[] = {
      {"two pairs", "1b 24 42 30 21 21 21", "TYPE \"\x88\x9f\x81\x40\n"},
      {"a space between pairs", "1b 24 42 30 21 20 30 21", "TYPE \"\x88\x9f \x88\x9f\n"},
      {"first byte cut by a control", "1b 24 42 30 0d", "APR\n"},
      {"first byte cut by a control after a pair", "1b 24 42 30 21 30 0d 30 21",
       "TYPE \"\x88\x9f\nAPR\nTYPE \"\x88\x9f\n"},
      {"first byte cut by the end", "1b 24 42 30 21 30", "TYPE \"\x88\x9f\n"},
      // The first byte in G0 (kanji), the second in G1 (primary): no pair.
      {"first byte cut by a byte of another set", "1b 24 42 1b 29 42 30 0e 41", "TYPE \"A\n"},
      // A single shift to a kanji set supplies the second byte.
      {"second byte through a single shift", "1b 24 42 1b 24 2a 42 30 19 21", "TYPE \"\x88\x9f\n"},
  };
  for (const Row& r : rows) EXPECT_EQ(listing_of(r.code), r.listing) << r.what;
}

// Each kanji takes two columns and is never split: after TYPE " there is
// room for 37 (the line reaches 80), after TYPE "A for 36 (79).
TEST(PixdisTextRun, KanjiLinesAreNeverSplit) {
  const std::string kanji = "\x88\x9f";
  EXPECT_EQ(listing_of("1b 24 42" + repeat(" 30 21", 40)),
            "TYPE \"" + repeat(kanji, 37) + "\nTYPE \"" + repeat(kanji, 3) + "\n");
  EXPECT_EQ(listing_of("1b 24 2a 42 41 1b 6e" + repeat(" 30 21", 40)),
            "TYPE \"A" + repeat(kanji, 36) + "\nTYPE \"" + repeat(kanji, 4) + "\n");
}

TEST(PixdisJisToSjis, ArithmeticMapping) {
  struct Row {
    uint16_t jis, sjis;
  };
  const Row rows[] = {
      {0x2121, 0x8140},  // ideographic space
      {0x2122, 0x8141},  {0x2160, 0x8180},  // s2 passes 0x7F
      {0x2422, 0x82A0},  {0x3021, 0x889F},  {0x4F53, 0x9872},
      {0x5021, 0x989F},  {0x5E7E, 0x9FFC},  {0x5F21, 0xE040},  // r crosses 0x2F
      {0x7426, 0xEAA4},
  };
  for (const Row& r : rows) EXPECT_EQ(naplps::jis_to_sjis(r.jis), r.sjis) << std::hex << r.jis;
}

}  // namespace
