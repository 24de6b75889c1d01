// The in-place paths of the decoder (points listed straight from the input
// buffer, operand bytes taken from it, runs of text typed from it) against
// the byte-at-a-time paths they stand for. Read one byte at a time, the
// input buffer never holds a byte beyond the current one, so every in-place
// path finds nothing to take and the general path lists everything: the
// listing must be the same as when the whole input is in the buffer, and
// when reads end at odd places. Inputs run past the 64 KiB read and listing
// buffers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/dis/dis_test_helpers.h"

namespace {

using dis_test::listing_of;
using dis_test::run_dis;

// Code of the kinds the in-place paths meet, and of those that stop them:
// text in the left half followed by every kind of byte, PDI commands in
// either half under each multi-value and single-value length, operands cut
// by controls and shifts, C1 controls in both forms, escape sequences,
// single shifts, katakana and kanji.
class CodeMaker {
 public:
  explicit CodeMaker(uint32_t seed) : rnd_(seed) {}

  std::string make(size_t size) {
    std::string code;
    while (code.size() < size) piece(code);
    return code;
  }

 private:
  int pick(int n) { return static_cast<int>(rnd_() % static_cast<uint32_t>(n)); }
  char byte(int lo, int hi) { return static_cast<char>(lo + pick(hi - lo + 1)); }

  // A byte that may end a run or a point: anything at all, with the
  // boundaries of the byte classes more often than by chance.
  char stopper() {
    static constexpr unsigned char kEdges[] = {0x00, 0x0e, 0x0f, 0x19, 0x1a, 0x1b, 0x1d, 0x1f, 0x20, 0x3f,
                                               0x40, 0x7e, 0x7f, 0x80, 0x81, 0x8e, 0x9f, 0xa0, 0xbf, 0xc0, 0xff};
    if (pick(2) == 0) return static_cast<char>(kEdges[pick(sizeof kEdges)]);
    return byte(0, 255);
  }

  void piece(std::string& code) {
    switch (pick(12)) {
      case 0:
      case 1: {  // primary text in the left half (SI first, should SO be in force)
        code += '\x0f';
        int n = 1 + pick(pick(4) == 0 ? 300 : 20);
        for (int i = 0; i < n; ++i) code += byte(0x20, 0x7f);
        code += stopper();
        break;
      }
      case 2:
      case 3: {  // points in the left half (SO) or the right half
        bool right = pick(2) == 0;
        if (!right) code += '\x0e';
        int length = 1 + pick(8);
        if (pick(3) == 0) {  // DOMAIN with a multi-value length and a single-value length
          code += right ? '\xa1' : '\x21';
          int d = ((length - 1) << 2) | pick(4);
          code += static_cast<char>((right ? 0xc0 : 0x40) | d);
        }
        code += static_cast<char>((right ? 0xa4 : 0x24) + pick(20));  // PSETA .. SPOLYF
        int n = pick(pick(5) == 0 ? 3000 : 12);
        for (int i = 0; i < n; ++i) code += byte(right ? 0xc0 : 0x40, right ? 0xff : 0x7f);
        if (pick(2) == 0) code += stopper();
        break;
      }
      case 4: {  // colours and colour-map addresses
        bool right = pick(2) == 0;
        if (!right) code += '\x0e';
        code += static_cast<char>((right ? 0xa0 : 0x20) + (pick(2) == 0 ? 0x1c : 0x1e));
        int n = pick(20);
        for (int i = 0; i < n; ++i) code += byte(right ? 0xc0 : 0x40, right ? 0xff : 0x7f);
        code += stopper();
        break;
      }
      case 5: {  // a command under PDI in both halves, or in neither
        code += pick(2) == 0 ? "\x1b\x7e\x0e" : "\x1b\x7d\x0f";
        code += byte(0x20, 0x3f);
        for (int i = pick(15); i > 0; --i) code += pick(2) == 0 ? byte(0x40, 0x7f) : byte(0xc0, 0xff);
        break;
      }
      case 6: {  // C1 controls, in 8-bit form and as ESC Fe, with a name byte
        code += pick(2) == 0 ? byte(0x80, 0x9f) : (std::string("\x1b") + byte(0x40, 0x5f))[pick(2)];
        code += stopper();
        break;
      }
      case 7: {  // designations, shifts and broken escape sequences
        static constexpr const char* kEscapes[] = {"\x1b\x28\x42", "\x1b\x29\x42", "\x1b\x2d\x57", "\x1b\x2a\x49",
                                                   "\x1b\x24\x42", "\x1b\x24\x2b\x40", "\x1b\x6e", "\x1b\x6f",
                                                   "\x1b\x7c", "\x1b\x28", "\x1b\x24", "\x1b\x28\x20\x43",
                                                   "\x1b\x63", "\x1b\x2f\x7d", "\x1b\x24\x28"};
        code += kEscapes[pick(sizeof kEscapes / sizeof kEscapes[0])];
        break;
      }
      case 8: {  // a single shift before text or an operand byte
        code += pick(2) == 0 ? '\x19' : '\x1d';
        code += stopper();
        break;
      }
      case 9: {  // katakana, then kanji, each via its designation into G0
        code += "\x1b\x28\x49";
        for (int i = pick(10); i > 0; --i) code += byte(0x21, 0x5f);
        code += "\x1b\x24\x42";
        for (int i = pick(10); i > 0; --i) code += byte(0x21, 0x7e);
        code += "\x1b\x28\x42";
        break;
      }
      case 10: {  // controls with parameters
        code += pick(2) == 0 ? '\x1c' : '\x1f';
        code += stopper();
        code += stopper();
        break;
      }
      default:
        code += stopper();
        break;
    }
  }

  std::mt19937 rnd_;
};

TEST(PixdisFastPaths, ListAsTheByteAtATimePaths) {
  const std::vector<std::vector<std::string>> mixes = {{}, {"-v"}, {"-b"}, {"-v", "-b", "-s8192"}};
  CodeMaker maker(20261224);
  int compared = 0;
  for (int i = 0; i < 160; ++i) {
    // Mostly small inputs, and every tenth beyond both 64 KiB buffers.
    size_t size = i % 10 == 9 ? 150000 + static_cast<size_t>(i) * 37 : 40 + static_cast<size_t>(i) * 13;
    std::string code = maker.make(size);
    std::vector<std::string> args = mixes[static_cast<size_t>(i) % mixes.size()];
    args.push_back("-");
    dis_test::DisRun whole = run_dis(args, code);
    dis_test::DisRun general = run_dis(args, code, 1);
    ASSERT_EQ(whole.status, 0);
    ASSERT_EQ(general.status, 0);
    ASSERT_EQ(whole.out, general.out) << "input " << i << " of " << code.size() << " bytes";
    // Reads that end within points, runs and escape sequences.
    for (size_t chunk : {size_t{2}, size_t{7}, size_t{4093}}) {
      ASSERT_EQ(run_dis(args, code, chunk).out, whole.out) << "input " << i << ", reads of " << chunk;
    }
    ++compared;
  }
  EXPECT_EQ(compared, 160);
}

TEST(PixdisFastPaths, TextEndsAtTheFirstByteOutsideTheLeftHalf) {
  // A run of text typed from the buffer ends before the byte that is not a
  // left-half graphic byte: DEL is still text, 0x80 is the C1 control MACRO
  // (with its name byte), 0x9F UNPROTECT, 0xA0 a RESET in the right half,
  // a control (NSR, with its parameter).
  struct Case {
    const char* code;
    const char* listing;
  };
  const Case cases[] = {
      {"41 42 7f 43", "TYPE \"AB\x7f" "C\n"},
      {"41 42 80 41 43", "TYPE \"AB\nMACRO,0x41\nTYPE \"C\n"},
      {"41 42 9f 43", "TYPE \"AB\nUNPROTECT\nTYPE \"C\n"},
      {"41 42 a0 c1", "TYPE \"AB\nRESET,0,0,1\n"},
      {"41 42 1f 43", "TYPE \"AB\nNSR,3\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listing_of(c.code), c.listing) << c.code;
  }
}

}  // namespace
