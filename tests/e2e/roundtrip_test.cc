// Round trip: a random source is assembled, the code listed by pixdis, and
// the listing assembled again with -Ignorecase; both codes must be equal byte
// for byte. The sources use every statement but the raw-code and reset
// directives, default scale factors, domains of at most four bytes per
// multi-value and one per single value, and text with ASCII, katakana and
// kanji.
//
// PIX_ROUNDTRIP_SEEDS=N runs N seeds instead of the fixed few.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::hex;
using testing_support::make_temp_dir;
using testing_support::run_program;
using testing_support::write_file;

// Builds a program one statement at a time from a single random engine. Every random decision goes
// through pick(), so adding, removing or reordering a draw changes all that follows it and with it
// the source a given seed stands for.
class SourceGenerator {
 public:
  explicit SourceGenerator(uint32_t seed) : rnd_(seed) {}

  std::string source(int statements) {
    std::string s;
    for (int i = 0; i < statements; ++i) statement(s);
    return s;
  }

 private:
  // Both bounds are inclusive, and lo must not exceed hi. Some callers draw several times within
  // one string expression, where C++ leaves the order of the operands open, so the text for a seed
  // may differ between compilers.
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd_); }
  bool chance(int percent) { return pick(0, 99) < percent; }

  // A coordinate: an integer, or with a fraction of eighths that a four-byte
  // multi-value carries exactly.
  std::string coord(int lo, int hi) {
    int v = pick(lo, hi);
    // The v < hi test keeps a fraction from passing the upper bound: for coord(0, 6) the largest
    // values are 5.875 and 6. On a negative integer the fraction moves away from zero, so -3 with
    // a draw of 1 becomes -3.125.
    if (chance(25) && v < hi) return std::to_string(v) + "." + std::to_string(pick(0, 7) * 125);
    return std::to_string(v);
  }
  std::string point() { return coord(0, 254) + " " + coord(0, 190); }
  std::string displacement() { return coord(-120, 120) + " " + coord(-90, 90); }
  std::string colour() { return coord(0, 6); }  // eighths of 0..7: at most three digits
  std::string address() {
    std::string v = std::to_string(pick(0, 15));
    // Quarters, written .0, .25, .50 or .75, so the largest address is 15.75.
    if (chance(30)) v += "." + std::to_string(pick(0, 3) * 25);
    return v;
  }
  std::string points(int n, bool absolute) {
    std::string s;
    // Each point brings its own leading space, so the result can follow a keyword directly, and n
    // = 0 leaves the keyword bare.
    for (int i = 0; i < n; ++i) s += " " + (absolute ? point() : displacement());
    return s;
  }

  void text_char(std::string& s) {
    // Out of ten draws, five give visible ASCII, one a space, two katakana and two a two-byte
    // character.
    int k = pick(0, 9);
    if (k < 5) {
      s.push_back(static_cast<char>(pick(0x21, 0x7E)));
    } else if (k == 5) {
      s.push_back(' ');
    } else if (k < 8) {
      s.push_back(static_cast<char>(pick(0xA1, 0xDF)));  // half-width katakana
    } else {
      // A Shift-JIS two-byte character of the standard ranges.
      int lead = chance(80) ? pick(0x81, 0x9F) : pick(0xE0, 0xEF);
      // Drawing up to 0xFB and then stepping over 0x7F gives 0x40..0x7E and 0x80..0xFC with equal
      // weight: a draw of 0x7F becomes 0x80 and 0xFB becomes 0xFC.
      int trail = pick(0x40, 0xFB);
      if (trail >= 0x7F) ++trail;  // 0x7F is no trail byte
      s.push_back(static_cast<char>(lead));
      s.push_back(static_cast<char>(trail));
    }
  }
  std::string text_line(int max_len) {
    std::string s;
    // The limit counts characters, not bytes: 90 characters can take up to 180 bytes. There is at
    // least one, so a text line is not empty.
    int n = pick(1, max_len);
    for (int i = 0; i < n; ++i) text_char(s);
    return s;
  }

  void statement(std::string& s) {
    // The draws below index these three tables with literal bounds (15, 19 and 11). Change a bound
    // with its table: too high reads past the end, too low leaves the last names undrawn.
    static const char* const kControls[] = {"apb", "apf", "apd", "apu", "apr", "aph", "cs",
                                            "can", "bel", "small", "medium", "normal",
                                            "wheight", "wsize", ".string", ".command"};
    static const char* const kPointLists[] = {
        "pseta", "psetr", "pointa", "pointr", "linea", "liner", "slinea", "sliner",
        "arcl",  "arcf",  "sarcl",  "sarcf",  "rectl", "rectf", "srectl", "srectf",
        "polyl", "polyf", "spolyl", "spolyf"};
    static const char* const kAbsolute[] = {"arcla",   "arcfa",   "sarcla",  "sarcfa",
                                            "rectla",  "rectfa",  "srectla", "srectfa",
                                            "polyla",  "polyfa",  "spolyla", "spolyfa"};
    switch (pick(0, 15)) {
      case 0:
        s += kControls[pick(0, 15)];
        break;
      case 1:
        s += "aps " + std::to_string(pick(0, 23)) + " " + std::to_string(pick(0, 39));
        break;
      case 2:
        s += "nsr " + std::to_string(pick(0, 20)) + " " + std::to_string(pick(0, 20));
        break;
      case 3: {
        s += "domain " + std::to_string(pick(0, 1)) + " " + std::to_string(pick(0, 3)) + " 0";
        if (chance(50)) s += " " + std::to_string(pick(1, 4)) + " " + std::to_string(pick(1, 4));
        break;
      }
      case 4: {
        s += "text " + std::to_string(pick(0, 3)) + " " + std::to_string(pick(0, 3)) + " " +
             std::to_string(pick(0, 3));
        // The second condition is nested, so the last pair never appears without the middle three:
        // a statement has 3, 6 or 8 operands.
        if (chance(60)) {
          s += " " + std::to_string(pick(0, 3)) + " " + std::to_string(pick(0, 3)) + " " +
               std::to_string(pick(0, 3));
          if (chance(60)) s += " " + std::to_string(pick(4, 12)) + " " + std::to_string(pick(6, 16));
        }
        break;
      }
      case 5:
        s += "texture " + std::to_string(pick(0, 7)) + " " + std::to_string(pick(0, 1)) + " " +
             std::to_string(pick(0, 3));
        if (chance(50)) s += " " + std::to_string(pick(1, 16)) + " " + std::to_string(pick(1, 16));
        break;
      case 6:
        s += "setcolor " + colour() + " " + colour() + " " + colour();
        break;
      case 7:
        s += "selectcolor " + address();
        if (chance(50)) s += " " + address();
        break;
      case 8:
        s += "wait " + std::to_string(pick(0, 63));
        break;
      case 9: {
        s += "reset " + std::to_string(pick(0, 7)) + " " + std::to_string(pick(0, 3)) + " " +
             std::to_string(pick(0, 1));
        // The six flags come all together or not at all, giving 3 or 9 operands.
        if (chance(50))
          for (int i = 0; i < 6; ++i) s += " " + std::to_string(pick(0, 1));
        break;
      }
      case 10: {
        // The coin is tossed once for the whole list, so its points are all drawn from the
        // absolute range or all from the signed one.
        s += kPointLists[pick(0, 19)] + points(pick(0, 6), chance(50));
        break;
      }
      case 11:
        s += kAbsolute[pick(0, 11)] + points(pick(0, 6), true);
        break;
      case 12:
        s += "field" + points(pick(0, 2), true);
        break;
      case 13:
        // Nothing closes the quote: the text may itself contain 0x22, and the newline added after
        // the switch ends it.
        s += "type \"" + text_line(90);
        break;
      case 14: {
        s += ".text\n";
        int lines = pick(1, 4);
        for (int i = 0; i < lines; ++i) s += text_line(30) + "\n";
        // Closes the text block, so that the statement generated next is not taken as more text.
        s += ".command";
        break;
      }
      default:
        s += "* " + text_line(20);
        break;
    }
    s += "\n";
  }

  std::mt19937 rnd_;
};

struct Trip {
  std::string first, listing, second;
  // The -1 start values make a status that was not filled in fail a comparison with 0.
  int first_status = -1, list_status = -1, second_status = -1;
  std::string second_errors;
};

// Runs the three programs in turn, each fed with the output of the one before. Both assemblies get
// the same -Bit8 choice, as otherwise the codes could not be compared. code.nap in dir is
// overwritten on each call.
Trip round_trip(const std::string& dir, const std::string& source, bool eight_bit) {
  Trip t;
  std::vector<std::string> args;
  if (eight_bit) args.push_back("-Bit8");
  auto a = run_program(PIXASM_PATH, args, source);
  t.first = a.out;
  t.first_status = a.status;
  std::string code_path = dir + "/code.nap";
  write_file(code_path, t.first);
  auto d = run_program(PIXDIS_PATH, {"-b", code_path}, "");
  t.listing = d.out;
  t.list_status = d.status;
  // Added after the first run, so the original source is assembled without it.
  args.push_back("-Ignorecase");
  auto b = run_program(PIXASM_PATH, args, t.listing);
  t.second = b.out;
  t.second_status = b.status;
  t.second_errors = b.err;
  return t;
}

TEST(RoundTrip, RandomSourcesReassembleToTheSameCode) {
  int seeds = 12;
  if (const char* env = std::getenv("PIX_ROUNDTRIP_SEEDS")) seeds = std::atoi(env);
  std::string dir = make_temp_dir();
  for (int seed = 1; seed <= seeds; ++seed) {
    for (bool eight_bit : {false, true}) {
      // Made anew for each mode, so the 7-bit and 8-bit trips of a seed start from the same
      // source.
      SourceGenerator gen(static_cast<uint32_t>(seed));
      std::string source = gen.source(120);
      Trip t = round_trip(dir, source, eight_bit);
      SCOPED_TRACE("seed " + std::to_string(seed) + (eight_bit ? " -Bit8" : " 7-bit"));
      ASSERT_EQ(t.list_status, 0);
      // The listing is the assembler's own language: reading it back reports
      // nothing.
      ASSERT_EQ(t.second_status, 0) << t.second_errors << "\nsource:\n" << source
                                    << "\nlisting:\n" << t.listing;
      ASSERT_EQ(hex(t.second), hex(t.first)) << "source:\n" << source << "\nlisting:\n"
                                             << t.listing;
    }
  }
  // Reached only when no assertion failed: a failing ASSERT returns from the test at once and
  // leaves the directory, with the code.nap of that trip, on disk.
  std::filesystem::remove_all(dir);
}

}  // namespace
