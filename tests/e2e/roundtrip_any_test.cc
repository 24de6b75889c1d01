// The way back for any code: for every byte string B, the listing that
// "pixdis -r" writes reads back with "pixasm -Ignorecase" to exactly B, with
// nothing on standard error and status 0. Checked in process on the real
// files of the corpus (as they are, and in the 7-bit form the listing gives
// when its coding line is changed), on every cut of a few of them, on
// random and mutated byte strings and on the edge cases; and through the
// programs for the command line (0x1A with and without -b, several inputs,
// -o, -v and the factors).
//
// PIX_RELIST_ITERATIONS=N runs N random strings instead of the fixed few.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "dis/listing_options.h"
#include "dis/relisting.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::bytes;
using testing_support::hex;
using testing_support::run_program;

struct Assembled {
  int status = -1;
  std::string code;
  std::string err;
};

// A whole pixasm -Ignorecase run on a listing, in process.
Assembled assemble(const std::string& listing) {
  struct Run {
    explicit Run(const std::string& source, Assembled& a)
        : input(source), out(&a.code), err(&a.err), as(settings(), input, out, err) {}
    static pixasm::Settings settings() {
      pixasm::Settings s;
      s.ignore_case = true;
      return s;
    }
    pixasm::InputStream input;
    pixasm::OutputStream out;
    pixasm::OutputStream err;
    pixasm::Assembler as;
  };
  Assembled a;
  auto run = std::make_unique<Run>(listing, a);
  a.status = static_cast<int>(run->as.run());
  run->out.flush();
  run->err.flush();
  return a;
}

pixdis::ListingOptions data_options() {
  pixdis::ListingOptions o;
  o.sdc_is_data = true;
  return o;
}

std::string relist(std::string_view code, const pixdis::ListingOptions& options = data_options()) {
  pixdis::Relister r(options);
  return r.relist(code);
}

// The property, with the listing in the failure message.
::testing::AssertionResult goes_round(std::string_view code,
                                      const pixdis::ListingOptions& options = data_options()) {
  const std::string listing = relist(code, options);
  const Assembled a = assemble(listing);
  if (a.status == 0 && a.err.empty() && a.code == code) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "code " << hex(code) << "\nassembled "
                                       << hex(a.code) << "\nstatus " << a.status << " "
                                       << a.err << "\nlisting:\n"
                                       << listing;
}

std::vector<std::string> corpus_files() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(CORPUS_DIR, ec)) {
    if (e.is_regular_file()) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The same listing in 7-bit coding: its coding lines changed.
std::string seven_bit_form(const std::string& code) {
  std::string listing = relist(code);
  for (size_t at = listing.find("BIT8\r\n"); at != std::string::npos; at = listing.find("BIT8\r\n", at)) {
    listing[at + 3] = '7';
  }
  return assemble(listing).code;
}

TEST(RelistCorpus, EveryFileGoesRoundInBothCodings) {
  const std::vector<std::string> files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << CORPUS_DIR;
  int round = 0;
  for (const std::string& f : files) {
    const std::string code = testing_support::read_file(f);
    EXPECT_TRUE(goes_round(code)) << f;
    // Raw bytes of the listing keep their eighth bit, so a few forms are
    // not all 7-bit; they go round all the same.
    const std::string seven = seven_bit_form(code);
    bool eight_bit = false;
    for (char c : code) eight_bit |= static_cast<uint8_t>(c) >= 0x80;
    if (eight_bit) {
      EXPECT_NE(seven, code) << f;
    }
    EXPECT_TRUE(goes_round(seven)) << f << " in 7-bit coding";
    ++round;
  }
  EXPECT_EQ(round, static_cast<int>(files.size()));
}

TEST(RelistCorpus, EveryCutOfAFewFiles) {
  const std::vector<std::string> files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << CORPUS_DIR;
  // Three files of different makers; each cut of their first 400 bytes.
  for (size_t i = 0; i < files.size(); i += files.size() / 3 + 1) {
    const std::string code = testing_support::read_file(files[i]);
    for (size_t n = 0; n <= std::min<size_t>(code.size(), 400); ++n) {
      ASSERT_TRUE(goes_round(std::string_view(code).substr(0, n))) << files[i] << " cut at " << n;
    }
  }
}

// Random strings of several kinds: any bytes; bytes drawn mostly from the
// codes that change the state (shifts, designations, DOMAIN, NSR, C1,
// single shifts); and pieces of corpus files with bytes changed, cut out
// or put in.
TEST(RelistProperty, RandomAndMutatedStrings) {
  int iterations = 4000;
  if (const char* n = std::getenv("PIX_RELIST_ITERATIONS")) iterations = std::atoi(n);
  const std::vector<std::string> files = corpus_files();
  std::vector<std::string> corpus;
  for (size_t i = 0; i < files.size(); i += 7) corpus.push_back(testing_support::read_file(files[i]));
  static constexpr uint8_t kCodes[] = {0x0E, 0x0F, 0x19, 0x1D, 0x1B, 0x1B, 0x1B, 0x24, 0x28, 0x29,
                                       0x2A, 0x2B, 0x2D, 0x2F, 0x42, 0x40, 0x49, 0x57, 0x7D, 0x6E,
                                       0x6F, 0x7E, 0x7C, 0x21, 0x3C, 0x3E, 0x3D, 0x5C, 0x3F, 0x20,
                                       0x1C, 0x1F, 0x1A, 0x8A, 0x80, 0x9F, 0xA4, 0xBC, 0xC0, 0xFF,
                                       0x30, 0x7F, 0x4C, 0x5F, 0x22, 0x38};
  std::mt19937 rnd(20251224);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
  const pixdis::ListingOptions factors[] = {
      data_options(),
      [] {
        auto o = data_options();
        o.verbose_shifts = true;
        return o;
      }(),
      [] {
        auto o = data_options();
        o.scale_factor = 4;
        o.color_value_factor = 4;
        o.color_address_factor = 4;
        return o;
      }(),
      [] {
        auto o = data_options();
        o.scale_factor = 8192;
        o.color_value_factor = 8192;
        return o;
      }(),
  };
  for (int it = 0; it < iterations; ++it) {
    std::string s;
    const int kind = pick(0, 2);
    if (kind == 2 && !corpus.empty()) {
      const std::string& f = corpus[static_cast<size_t>(pick(0, static_cast<int>(corpus.size()) - 1))];
      const int from = pick(0, static_cast<int>(f.size()) - 1);
      s = f.substr(static_cast<size_t>(from), static_cast<size_t>(pick(1, 120)));
      for (int m = pick(1, 4); m > 0 && !s.empty(); --m) {
        const size_t at = static_cast<size_t>(pick(0, static_cast<int>(s.size()) - 1));
        switch (pick(0, 2)) {
          case 0: s[at] = static_cast<char>(pick(0, 255)); break;
          case 1: s.erase(at, 1); break;
          default: s.insert(at, 1, static_cast<char>(kCodes[pick(0, sizeof kCodes - 1)])); break;
        }
      }
    } else {
      const int n = pick(0, 48);
      for (int i = 0; i < n; ++i) {
        s.push_back(static_cast<char>(kind == 0 || pick(0, 2) == 0 ? pick(0, 255)
                                                                   : kCodes[pick(0, sizeof kCodes - 1)]));
      }
    }
    const auto& options = factors[static_cast<size_t>(pick(0, 3))];
    ASSERT_TRUE(goes_round(s, options)) << "iteration " << it;
  }
}

// Listing lines that the edge cases must show, and that they go round.
TEST(RelistEdges, CasesGoRoundWithTheirLines) {
  struct Case {
    const char* name;
    const char* code;
    std::vector<std::string> lines;  // each a whole line of the listing
  };
  const Case cases[] = {
      // SS2 with nothing after it: the control by name.
      {"lone SS2", "19", {"SS2"}},
      {"SS2 before a control", "19 0d", {"SS2", "APR"}},
      // The decoder lists a cut sequence as ESC and its bytes; the "esc"
      // statement writes them back.
      {"cut escape sequence", "1b 28", {"ESC,0x28"}},
      {"lone ESC", "1b", {"ESC"}},
      {"escape with a second intermediate", "1b 28 20 43", {"ESC,0x28,0x20,0x43"}},
      // G0 <- kanji, the first byte 0x30 of a pair, then APR: the first
      // byte is written in the kanji set, by name of the set.
      {"kanji first byte before a control", "1b 24 42 30 0d", {"GSET,(0x2442),0x30", "APR"}},
      // The redundant designation stays where it stands.
      {"designation already in force", "1b 28 42 41", {"ESC,0x28,0x42", "TYPE \"A"}},
      // C1 controls with no statement before: by name, 7-bit and 8-bit.
      {"C1 by name, 7-bit", "1b 5d 1b 46", {"BIT7", "CURSOROFF", "REPEAT"}},
      {"C1 by name, 8-bit", "9d 86 96", {"BIT8", "CURSOROFF", "REPEAT", "WRAPOFF"}},
      {"C0 by name", "00 01 10 17", {"NUL", "SOH", "DLE", "ETB"}},
      // SETCOLOR with two colours: the statement with the one it takes,
      // then the other.
      {"two colours", "0e 3c 44 60 44 6c 6d 65", {"SETCOLOR,(3.125,0,0)", "COLORS,(7.875,0,5.625)"}},
      // FIELD with a third point: 0x41 0x40 0x40 is X 000 000 000, Y 001 000 000.
      {"field of three points", "0e 38 40 40 40 5b 78 78 41 40 40",
       {"FIELD,(0,0),(255,192)", "POINTS,(0,64)"}},
      // The third point all ones: X and Y are -1/256 of the screen.
      {"negative extra point", "0e 38 40 40 40 5b 78 78 7f 7f 7f", {"FIELD,(0,0),(255,192)", "POINTS,(-1,-1)"}},
      // NSR with no parameter bytes: "nsr" would write two.
      {"NSR alone", "1f", {"BYTES,0x1f"}},
      // A point cut short by a control: the opcode, the operand bytes in
      // the PDI set.
      {"cut point", "0e 24 40 40 0d", {"PSETA", "GSET,(0x57),0x40,0x40", "APR"}},
      // SHIFTs listed as they stand with -v style redundancy.
      {"two SO", "0e 0e 24 40 40 40", {"SO", "PSETA,(0,0)"}},
      // 0x1A is data here (the -b case); the control by name.
      {"SDC as data", "41 1a 42", {"TYPE \"A", "SDC", "TYPE \"B"}},
  };
  for (const Case& c : cases) {
    const std::string code = bytes(c.code);
    EXPECT_TRUE(goes_round(code)) << c.name;
    const std::string listing = relist(code);
    for (const std::string& line : c.lines) {
      EXPECT_NE(listing.find(line + "\r\n"), std::string::npos)
          << c.name << ": no line " << line << " in\n"
          << listing;
    }
  }
}

// Long runs of operands of every width of text: no line of the listing
// reaches column 80; each token that would goes to a line of its own kind.
TEST(RelistEdges, NoLineReachesColumnEighty) {
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<char>(0x40 | ((seed >> 16) & 0x3F));
  };
  for (const char* opcode : {"35", "3c", "3e"}) {  // POLYF, SETCOLOR, SELECTCOLOR
    for (int run = 0; run < 20; ++run) {
      std::string code = bytes(std::string("0e ") + opcode);
      for (int i = 0; i < 30 + run * 7; ++i) code.push_back(next());
      const std::string listing = relist(code);
      size_t from = 0;
      for (size_t end = listing.find("\r\n"); end != std::string::npos; end = listing.find("\r\n", from)) {
        EXPECT_LT(end - from, 80u) << listing.substr(from, end - from);
        from = end + 2;
      }
      EXPECT_TRUE(goes_round(code)) << opcode << " run " << run;
    }
  }
}

// Operands at every DOMAIN length: points with every bit set in their
// last byte, colours and colour-map addresses at high precision; read back
// to the same bits under several factors.
TEST(RelistEdges, OperandsOfEveryLength) {
  for (int m = 0; m < 8; ++m) {
    for (int s = 0; s < 4; ++s) {
      std::string code = bytes("0e 21");
      code.push_back(static_cast<char>(0x40 | m << 2 | s));
      const int n = m + 1;
      code += bytes("24");  // PSETA: three points of n bytes
      for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < n; ++i) code.push_back(static_cast<char>(0x40 | ((p * 13 + i * 7) & 0x3F)));
      }
      code += bytes("3c");  // SETCOLOR: two colours
      for (int i = 0; i < 2 * n; ++i) code.push_back(static_cast<char>(0x40 | ((i * 29 + 5) & 0x3F)));
      code += bytes("3e");  // SELECTCOLOR: two addresses of s + 1 bytes
      for (int i = 0; i < 2 * (s + 1); ++i) code.push_back(static_cast<char>(0x7F - i));
      for (int16_t factor : {4, 256, 8192}) {
        pixdis::ListingOptions o = data_options();
        o.scale_factor = factor;
        o.color_value_factor = factor;
        EXPECT_TRUE(goes_round(code, o)) << "length " << n << "/" << s + 1 << " factor " << factor;
      }
    }
  }
}

// Worked by hand: with DOMAIN 0,7,0 (eight-byte points) and factor 256 the
// point 0x40 0x40 0x40 0x40 0x40 0x40 0x40 0x41 is (0, 2^-23 * 256) =
// (0,0.000030517578125): Y has only its last bit set.
TEST(RelistEdges, EightBytePointListedWithEveryDigit) {
  const std::string code = bytes("0e 21 5c 24 40 40 40 40 40 40 40 41");
  const std::string listing = relist(code);
  EXPECT_NE(listing.find("POINTS,(0,0.000030517578125)\r\n"), std::string::npos) << listing;
  EXPECT_TRUE(goes_round(code));
}

// Code the assembler wrote lists exactly as the default listing does, but
// for the coding line. The bundled examples begin with the reset sequence,
// which is written raw (NSR without parameters, the designations in force,
// 7-bit shifts in 8-bit code) and so is not taken here: the code after it,
// from the state it leaves, is the default state's.
TEST(RelistDefault, GoldenCodeListsAsTheDefaultListing) {
  constexpr size_t kResetBytes = 28;
  constexpr int kResetLines = 7;  // CAN, NSR, RESET, SELECTCOLOR, FIELD, PSETA, APD
  for (const char* name : {"house", "palette", "textpage"}) {
    for (const char* coding : {"7", "8"}) {
      const std::string base = std::string(SOURCE_ROOT) + "/tests/golden/" + name + "." + coding;
      std::string code = testing_support::read_file(base + ".nap");
      ASSERT_EQ(hex(code.substr(0, 2)), "18 1f") << name;
      code.erase(0, kResetBytes);
      std::string golden = testing_support::read_file(base + ".lst");
      // Without its four header lines and the reset sequence's lines.
      for (int i = 0; i < 4 + kResetLines; ++i) golden.erase(0, golden.find("\r\n") + 2);
      const std::string expected = std::string(coding[0] == '8' ? "BIT8" : "BIT7") + "\r\n" + golden;
      EXPECT_EQ(relist(code), expected) << name << "." << coding;
      EXPECT_TRUE(goes_round(code)) << name << "." << coding;
    }
  }
}

// Through the programs: the option, the header, 0x1A, several inputs, -o.
TEST(RelistCli, ProgramsGoRound) {
  const auto round = [](const std::vector<std::string>& dis_args, std::string_view input) {
    std::vector<std::string> args = {"-r"};
    args.insert(args.end(), dis_args.begin(), dis_args.end());
    const auto listed = run_program(PIXDIS_PATH, args, input);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.err, "");
    const auto assembled = run_program(PIXASM_PATH, {"-Ignorecase"}, listed.out);
    EXPECT_EQ(assembled.status, 0);
    EXPECT_EQ(assembled.err, "") << listed.out;
    return assembled.out;
  };
  const std::string code = bytes("41 1a 9d 0e 24 40 40 40");
  EXPECT_EQ(hex(round({"-"}, code)), "41");  // up to the first 0x1A
  EXPECT_EQ(hex(round({"-b", "-"}, code)), hex(code));
  EXPECT_EQ(hex(round({"-b", "-v", "-s8192", "-c4", "-a4", "-"}, code)), hex(code));

  const std::string dir = testing_support::make_temp_dir();
  const std::string a = dir + "/a.nap";
  const std::string b = dir + "/b.nap";
  testing_support::write_file(a, bytes("0e 3c 7f 7f 7f 7f 1b 24 42 30 21"));
  testing_support::write_file(b, bytes("a4 c0 c0 c0 8a 41"));
  // Several inputs: their codes one after the other, the second in 8-bit
  // coding after the first in 7-bit.
  EXPECT_EQ(hex(round({a, b}, "")), "0e 3c 7f 7f 7f 7f 1b 24 42 30 21 a4 c0 c0 c0 8a 41");
  const std::string lst = dir + "/x.lst";
  const auto listed = run_program(PIXDIS_PATH, {"-r", "-o", lst, b}, "");
  EXPECT_EQ(listed.status, 0);
  const auto assembled = run_program(PIXASM_PATH, {"-Ignorecase"}, testing_support::read_file(lst));
  EXPECT_EQ(hex(assembled.out), "a4 c0 c0 c0 8a 41");

  // A file name holding a line end and a statement stays inside the header
  // comment: without the guard "cs" would be assembled as 0x0C.
  const std::string odd = dir + "/x\ncs\r\x1a.nap";
  testing_support::write_file(odd, bytes("41"));
  EXPECT_EQ(hex(round({odd}, "")), "41");
  std::filesystem::remove_all(dir);
}

}  // namespace
