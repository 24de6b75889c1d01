// pixasm's command line end to end: the binary run with arguments and a
// source on standard input; the code stream, the messages and the exit
// status.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::hex;
using testing_support::run_program;

constexpr const char* kUsageText =
    "usage: pixasm [switch]\nswitch:\n\t-Help\t\tthis help message\n\t-Reset\t\tappend "
    "'.reset'sequence at top of data\n\t-Ignorecase\tignore case\n\t-Bit8\t\t8bit coding\n"
    "\t-Text\t\ttext mode\n\t-Outfile FILE\toutput data to 'FILE'\n";

TEST(PixasmCli, HelpAndBanner) {
  // The source would be an error if it were read.
  auto help = run_program(PIXASM_PATH, {"-help"}, "nosuchword\n");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  ASSERT_GT(help.out.size(), std::string(kUsageText).size());
  const std::string banner = help.out.substr(0, help.out.size() - std::string(kUsageText).size());
  EXPECT_EQ(help.out.substr(banner.size()), kUsageText);
  EXPECT_NE(banner.find("pixasm"), std::string::npos);

  auto right = run_program(PIXASM_PATH, {"-Right"}, "nosuchword\n");
  EXPECT_EQ(right.status, 0);
  EXPECT_EQ(right.out, banner);

  // A digit right after the "-": only "-" is compared, and -HELP is first.
  auto digit = run_program(PIXASM_PATH, {"-5"}, "");
  EXPECT_EQ(digit.out, help.out);
}

TEST(PixasmCli, MessagesStayOutOfTheCode) {
  auto r = run_program(PIXASM_PATH, {"-x", "-s300", "-sx0", "-bit9"}, "aps 1 2\n");
  EXPECT_EQ(hex(r.out), "1c 21 22");
  EXPECT_EQ(r.err,
            "Bad Option [-X]\nBad Option [-S300]\nIllegal Scale Facter 0 [-SX0]\n"
            "Illegal Character Bit Length [-BIT9]\n");
  EXPECT_EQ(r.status, 2);

  // More option words than a DOS command line could hold: all handled.
  std::vector<std::string> args(50, "-q");
  args.push_back("-bit8");
  r = run_program(PIXASM_PATH, args, "small\n");
  EXPECT_EQ(hex(r.out), "8a");
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += "Bad Option [-Q]\n";
  EXPECT_EQ(r.err, expected);
}

TEST(PixasmCli, ExitStatus) {
  const struct {
    const char* name;
    std::string source;
    const char* code;
    const char* err;
    int status;
  } cases[] = {
      {"empty source", "", "", "", 0},
      {"code", "cs\napd\n", "0c 0a", "", 0},
      // The code written before the unknown word stays; the rest is not read.
      {"unknown word", "cs\nLINEA 0 0\ncs\n", "0c", "error: 'LINEA' in procedure <ROOT>\n", 2},
      {"operand too many", "aps 1 2 3 cs", "1c 21 22", "error: '3' in procedure <ROOT>\n", 2},
      // "*" alone on a line is an empty comment, also where it ends the
      // operand list of the statement before it.
      {"comment line", "linea 0 0 255 0\n*\ncs\n", "0e 28 40 40 40 58 78 78 0c", "", 0},
      // Ctrl-Z ends the source; LF goes out as the byte it is.
      {"ctrl-z", "apd\n\x1a" "cs\n", "0a", "", 0},
      {"too deep", "aps " + [] {
         std::string s;
         for (int i = 0; i < 1000000; ++i) s += "add ";
         return s;
       }() + "1 2\n",
       "", "memory too small\n", 1},
      {"word too long to give back", "aps 1 " + std::string(5000, 'w') + "\n", "",
       "restore memory too small\n", 1},
  };
  for (const auto& c : cases) {
    auto r = run_program(PIXASM_PATH, {}, c.source);
    EXPECT_EQ(hex(r.out), c.code) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

TEST(PixasmCli, Outfile) {
  namespace fs = std::filesystem;
  const std::string dir = testing_support::make_temp_dir();

  // The name is used as typed, relative to the working directory.
  auto r = run_program(PIXASM_PATH, {"-Outfile", "Pic.Nap"}, "aps 1 2\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(hex(testing_support::read_file(dir + "/Pic.Nap")), "1c 21 22");
  EXPECT_FALSE(fs::exists(dir + "/PIC.NAP"));

  // "/" stays a separator; the file is emptied and rewritten; the message
  // of an option after it goes to standard error, not into the file.
  fs::create_directory(dir + "/sub");
  r = run_program(PIXASM_PATH, {"-o", "sub/../Pic.Nap", "-x"}, "cs\n", dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Bad Option [-X]\n");
  EXPECT_EQ(hex(testing_support::read_file(dir + "/Pic.Nap")), "0c");
  EXPECT_EQ(fs::directory_iterator(dir + "/sub"), fs::directory_iterator());

  // Failing to open it ends the run before the source is read.
  r = run_program(PIXASM_PATH, {"-o", "No/Such/Dir"}, "cs\n", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Cannot open file [No/Such/Dir]\n");

  r = run_program(PIXASM_PATH, {"-o"}, "cs\n", dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Cannot open file [(null)]\n");

  // The help text written into a file is out before the file is opened a
  // second time, so the second opening empties it; with another name the
  // text stays in the first file.
  r = run_program(PIXASM_PATH, {"-o", "x", "-help", "-o", "x"}, "cs\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(testing_support::read_file(dir + "/x"), "");
  r = run_program(PIXASM_PATH, {"-o", "x", "-help", "-o", "y"}, "cs\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(testing_support::read_file(dir + "/x").find(kUsageText), std::string::npos);
  EXPECT_EQ(testing_support::read_file(dir + "/y"), "");
  fs::remove_all(dir);
}

TEST(PixasmCli, WriteFailureIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  auto r = run_program(PIXASM_PATH, {"-o", "/dev/full"}, "cs\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "Cannot write output\n");
}

}  // namespace
