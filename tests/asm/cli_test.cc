// The pixasm command line: word conversion, option matching and numbers,
// the handling of each option, and -Outfile.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "asm/cli.h"
#include "tests/support/test_support.h"

namespace pixasm {
namespace {

// Compared byte for byte with the help text, so tabs, spacing and spelling all count. The banner
// is not part of it: tests that expect help put kBanner in front, while -right is expected to
// print the banner alone.
constexpr std::string_view kUsageText =
    "usage: pixasm [switch]\nswitch:\n\t-Help\t\tthis help message\n\t-Reset\t\tappend "
    "'.reset'sequence at top of data\n\t-Ignorecase\tignore case\n\t-Bit8\t\t8bit coding\n"
    "\t-Text\t\ttext mode\n\t-Outfile FILE\toutput data to 'FILE'\n";

// Upper-casing and the change of '/' to '\' apply to the whole word, which is why a file name must
// not be taken from the converted form.
TEST(CommandLine, ConvertWord) {
  EXPECT_EQ(convert_word("-outFile"), "-OUTFILE");
  EXPECT_EQ(convert_word("a/b/c.Pix"), "A\\B\\C.PIX");
  EXPECT_EQ(convert_word("-sx300z"), "-SX300Z");
  // The neighbours of the letter ranges: '@' and '[' enclose A-Z, '`' and '{' enclose a-z, so a
  // bound that is off by one shows here. The byte 0xE4 checks that codes above 0x7F stay
  // unchanged.
  EXPECT_EQ(convert_word("\xe4@[`{"), "\xe4@[`{");
}

// The part of the word before its first digit must be a prefix of a row's name, and what follows
// that digit is ignored: "-OUT1FILE" is matched as "-OUT", while "-HELPX" has no digit and fails.
// Where several rows fit, one is preferred: "-R" gives "-RESET", and "-RIGHT" needs at least
// "-RI". Words must already be in upper case, as "-help" finds nothing.
TEST(CommandLine, MatchOption) {
  const struct {
    std::string_view word;
    const char* row;  // nullptr: no match
  } cases[] = {
      {"-5", "-HELP"},  // only "-" stands in front of the digit
      {"-H", "-HELP"},          {"-HELP", "-HELP"},     {"-HELPX", nullptr},
      {"-R", "-RESET"},         {"-RE", "-RESET"},      {"-RI", "-RIGHT"},
      {"-RIGHT", "-RIGHT"},     {"-S", "-S"},           {"-S300", "-S"},
      {"-SX", "-SX"},           {"-SX300", "-SX"},      {"-SY1", "-SY"},
      {"-SC0", "-SC"},          {"-SZ", nullptr},       {"-I", "-IGNORECASE"},
      {"-B", "-BIT"},           {"-B7", "-BIT"},        {"-BIT8", "-BIT"},
      {"-BIT8X", "-BIT"},       {"-BITS", nullptr},     {"-O", "-OUTFILE"},
      {"-OUT1FILE", "-OUTFILE"}, {"-T", "-TEXT"},       {"-X", nullptr},
      {"--", nullptr},          {"-RESETX", nullptr},   {"-help", nullptr},
      {"-P", "-PLACES"},        {"-PLACES", "-PLACES"}, {"-U", "-UTF"},
      {"-UTF8", "-UTF"},        {"-U8", "-UTF"},        {"-UTF-8", nullptr},
  };
  for (const auto& c : cases) {
    const char* got = match_option(c.word);
    if (c.row == nullptr) {
      // The message operands are evaluated only when the check fails, and then `got` is not null,
      // so no null string is streamed.
      EXPECT_EQ(got, nullptr) << "word: " << c.word << " matched " << got;
    } else {
      ASSERT_NE(got, nullptr) << "word: " << c.word;
      EXPECT_STREQ(got, c.row) << "word: " << c.word;
    }
  }
}

// The value is the first run of digits, so "-B7X9" gives 7, and it wraps to 16 signed bits: 40000
// - 65536 = -25536, and 65537 becomes 1.
TEST(CommandLine, OptionNumber) {
  const struct {
    std::string_view word;
    bool has;
    int16_t value;
  } cases[] = {
      {"-SX300", true, 300}, {"-SX", false, 0},       {"-B7X9", true, 7},
      {"-5", true, 5},       {"-SX0", true, 0},       {"-SX65536", true, 0},
      {"-SX65537", true, 1}, {"-SX40000", true, -25536}, {"-SX007", true, 7},
  };
  for (const auto& c : cases) {
    // No row expects 99, so a call that returns true without storing a number is caught.
    int16_t v = 99;
    EXPECT_EQ(option_number(c.word, &v), c.has) << c.word;
    if (c.has) {
      EXPECT_EQ(v, c.value) << c.word;
    }
  }
}

struct Handled {
  CommandLine line;
  std::string out;
  std::string err;
};

// The words go in without a program name, unlike in run(). `args` only points into `words`, which
// therefore has to outlive the call. Both streams write into strings of `h`, so they are flushed
// before it is returned.
Handled handle(const std::vector<std::string>& words) {
  std::vector<const char*> args;
  for (const std::string& w : words) args.push_back(w.c_str());
  Handled h;
  auto out = std::make_unique<OutputStream>(&h.out);
  auto err = std::make_unique<OutputStream>(&h.err);
  h.line = handle_options(args, *out, *err);
  out->flush();
  err->flush();
  return h;
}

// Settings as one line, for comparing whole outcomes.
std::string dump(const Settings& s) {
  // Four flag places in the order i, r, t, 8, with "-" for off, then the x, y and colour scales:
  // "---8 256 256 8" is the default state with 8-bit coding on.
  return std::string(s.ignore_case ? "i" : "-") + (s.reset_at_start ? "r" : "-") +
         (s.text_mode ? "t" : "-") + (s.eight_bit ? "8" : "-") + " " + std::to_string(s.x_scale) +
         " " + std::to_string(s.y_scale) + " " + std::to_string(s.color_scale);
}

// A bad option or value sets status 2, leaves its setting alone and lets the later words take
// effect: "-sx0 -sy12 -SC3" keeps x at 256 but sets 12 and 3. A file that can't be opened gives
// status 1 and a stop. Messages quote the converted word, hence "[-HELPX]".
TEST(CommandLine, HandleOptions) {
  const std::string banner(kBanner);
  const std::string usage(kUsageText);
  const struct {
    std::vector<std::string> words;
    std::string settings;
    bool stop;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{}, "---- 256 256 8", false, 0, "", ""},
      {{"-help"}, "---- 256 256 8", true, 0, banner + usage, ""},
      {{"-5"}, "---- 256 256 8", true, 0, banner + usage, ""},
      {{"-right"}, "---- 256 256 8", true, 0, banner, ""},
      // Options after -help are still handled.
      {{"-help", "-reset", "-X"}, "-r-- 256 256 8", true, 2, banner + usage, "Bad Option [-X]\n"},
      {{"-helpx", "-x"}, "---- 256 256 8", false, 2, "",
       "Bad Option [-HELPX]\nBad Option [-X]\n"},
      {{"-s", "-s300", "-sx300"}, "---- 300 256 8", false, 2, "",
       "Bad Option [-S]\nBad Option [-S300]\n"},
      {{"-sx"}, "---- 256 256 8", false, 0, "", ""},
      {{"-sx0", "-sy12", "-SC3"}, "---- 256 12 3", false, 2, "",
       "Illegal Scale Facter 0 [-SX0]\n"},
      {{"-sx40000"}, "---- -25536 256 8", false, 0, "", ""},
      {{"-b"}, "---8 256 256 8", false, 0, "", ""},
      {{"-bit7"}, "---- 256 256 8", false, 0, "", ""},
      {{"-bit8", "-bit7"}, "---8 256 256 8", false, 0, "", ""},
      {{"-bit9"}, "---- 256 256 8", false, 2, "", "Illegal Character Bit Length [-BIT9]\n"},
      {{"-r", "-t", "-i", "-ignorecase"}, "irt- 256 256 8", false, 0, "", ""},
      // A lone "-" and positional words have no effect.
      {{"-", "x", "reset"}, "---- 256 256 8", false, 0, "", ""},
      {{"-o"}, "---- 256 256 8", true, 1, "", "Cannot open file [(null)]\n"},
      // A word that begins with "-" is no argument.
      {{"-o", "-text"}, "--t- 256 256 8", true, 1, "", "Cannot open file [(null)]\n"},
      {{"-o", "-"}, "---- 256 256 8", true, 1, "", "Cannot open file [(null)]\n"},
  };
  for (const auto& c : cases) {
    std::string words;
    for (const auto& w : c.words) words += w + " ";
    Handled h = handle(c.words);
    EXPECT_EQ(dump(h.line.settings), c.settings) << "words: " << words;
    EXPECT_EQ(h.line.stop_after_options, c.stop) << "words: " << words;
    EXPECT_EQ(static_cast<int>(h.line.status), c.status) << "words: " << words;
    EXPECT_EQ(h.out, c.out) << "words: " << words;
    EXPECT_EQ(h.err, c.err) << "words: " << words;
  }
}

// 112 words in all. The two settings come after sixty repeats and each "-q" must yield its own
// message, so a fixed limit on the number of words would show up.
TEST(CommandLine, ManyOptionWords) {
  std::vector<std::string> words(60, "-reset");
  words.push_back("-text");
  words.push_back("-bit8");
  for (int i = 0; i < 50; ++i) words.push_back("-q");
  Handled h = handle(words);
  EXPECT_EQ(dump(h.line.settings), "-rt8 256 256 8");
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += "Bad Option [-Q]\n";
  EXPECT_EQ(h.err, expected);
}

struct Program {
  int status;
  std::string out;
  std::string err;
};

// Goes through the whole program, so the program name fills argv[0] and is counted. No null
// pointer follows the last word; the count alone marks the end.
Program run(const std::vector<std::string>& words, std::string_view source) {
  std::vector<const char*> argv = {"pixasm"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  Program p;
  auto input = std::make_unique<InputStream>(source);
  auto out = std::make_unique<OutputStream>(&p.out);
  auto err = std::make_unique<OutputStream>(&p.err);
  p.status = static_cast<int>(run_pixasm(static_cast<int>(argv.size()), argv.data(), *input, *out, *err));
  out->flush();
  err->flush();
  return p;
}

TEST(CommandLine, OutfileNameAsTyped) {
  namespace fs = std::filesystem;
  const std::string dir = testing_support::make_temp_dir();
  const std::string name = dir + "/Mixed.Case";

  // -outfile comes before -help here, so the help text lands in the file and standard output stays
  // empty.
  Program p = run({"-outfile", name, "-help"}, "");
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(testing_support::read_file(name), std::string(kBanner) + std::string(kUsageText));
  EXPECT_FALSE(fs::exists(dir + "/MIXED.CASE"));

  // Texts before -Outfile stay on standard output; the file is emptied.
  p = run({"-help", "-o", name}, "");
  EXPECT_EQ(p.out, std::string(kBanner) + std::string(kUsageText));
  EXPECT_EQ(testing_support::read_file(name), "");

  // The directory does not exist, so opening fails. The mixed case and the slashes must come back
  // in the message exactly as typed.
  const std::string missing = dir + "/No/Such/dir";
  p = run({"-Outfile", missing}, "cs");
  EXPECT_EQ(p.status, 1);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "Cannot open file [" + missing + "]\n");
  // The checks above are EXPECT, not ASSERT: a failed ASSERT would return early and leave the
  // directory behind.
  fs::remove_all(dir);
}

TEST(CommandLine, StopsBeforeTheSource) {
  // The source would report an error if it were read.
  Program p = run({"-right"}, "nosuchword");
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out, std::string(kBanner));
  EXPECT_EQ(p.err, "");

  // A bad option does not stop the run: the source is still assembled, and its error follows the
  // option's message in the same stream.
  p = run({"-x"}, "nosuchword");
  EXPECT_EQ(p.status, 2);
  EXPECT_EQ(p.err, "Bad Option [-X]\nerror: 'nosuchword' in procedure <ROOT>\n");

  // An empty source adds no error of its own, as the run without options below confirms with
  // status 0, so the 2 comes from the option alone.
  p = run({"-bit9"}, "");
  EXPECT_EQ(p.status, 2);
  p = run({}, "");
  EXPECT_EQ(p.status, 0);
  EXPECT_EQ(p.out, "");
}

}  // namespace
}  // namespace pixasm
