// Command line, statuses, messages, the output and the file loop, run
// in-process and, where the process matters (a full device, a closed pipe),
// as the real program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/dis/dis_test_helpers.h"

namespace {

using dis_test::default_header;
using dis_test::DisRun;
using dis_test::run_dis;
using testing_support::bytes;
using testing_support::read_file;
using testing_support::write_file;

std::string usage(int scale, int color_value, int color_address) {
  return "Pixlens V1.00 written by the pixtools developers\n"
         "Usage : pixdis [option] files\n"
         "[option]\n"
         "  -o<file>  Output file\n"
         "  -b        0x1a is not EOF\n"
         "  -v        Varbos locking shift\n"
         "  -         Input stdin\n"
         "  -s#       Scale factor def.[" + std::to_string(scale) + "]\n"
         "  -c#       Color value factor def.[" + std::to_string(color_value) + "]\n"
         "  -a#       Color Addr. factor def.[" + std::to_string(color_address) + "]\n";
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

TEST(PixdisCommandLine, UsageAndStatuses) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Row rows[] = {
      {{}, 1, usage(256, 8, 16)},
      {{"-v", "-b", "-o"}, 1, usage(256, 8, 16)},
      {{"-?"}, 0, usage(256, 8, 16)},
      {{"-?", "some.nap"}, 0, usage(256, 8, 16)},
      {{"-s64", "-a4", "-?"}, 0, usage(64, 8, 4)},
      {{"-?", "-s64"}, 0, usage(256, 8, 16)},  // ends before -s64 is read
      {{"-x"}, 4, usage(256, 8, 16) + "unknown option 'x'\n"},
      {{"-c32", "-X", "-"}, 4, usage(256, 32, 16) + "unknown option 'X'\n"},
      {{"-7"}, 4, usage(256, 8, 16) + "unknown option '7'\n"},
  };
  for (const Row& r : rows) {
    DisRun run = run_dis(r.args);
    std::string args = testing::PrintToString(r.args);
    EXPECT_EQ(run.status, r.status) << args;
    EXPECT_EQ(run.err, r.err) << args;
    EXPECT_EQ(run.out, "") << args;
  }
}

TEST(PixdisCommandLine, FactorsAreChecked) {
  struct Row {
    std::vector<std::string> args;
    std::string err;  // empty: accepted
  };
  const Row rows[] = {
      {{"-s100"}, "-S option number error [100]\n"},
      {{"-s2"}, "-S option number error [2]\n"},
      {{"-s0"}, "-S option number error [0]\n"},
      {{"-s"}, "-S option number error [0]\n"},
      {{"-sabc"}, "-S option number error [0]\n"},
      {{"-s16384"}, "-S option number error [16384]\n"},
      {{"-s-8"}, "-S option number error [-8]\n"},
      {{"-s40000"}, "-S option number error [-25536]\n"},  // 16-bit arithmetic
      {{"-c3"}, "-C option number error [3]\n"},
      {{"-A12"}, "-A option number error [12]\n"},
      {{"-s100", "-x"}, "-S option number error [100]\n"},  // the run ends at the first
      {{"-s64", "-c12", "-s3"}, "-C option number error [12]\n"},
      {{"-s4"}, ""},
      {{"-s8192"}, ""},
      {{"-s \t+64x"}, ""},
      {{"-s65540"}, ""},  // 65540 is 4 in 16 bits
  };
  for (const Row& r : rows) {
    std::vector<std::string> args = r.args;
    args.push_back("-");
    DisRun run = run_dis(args);
    std::string what = testing::PrintToString(r.args);
    EXPECT_EQ(run.err, r.err) << what;
    EXPECT_EQ(run.status, r.err.empty() ? 0 : 1) << what;
    if (!r.err.empty()) {
      EXPECT_EQ(run.out, "") << what;
    }
  }
}

TEST(PixdisCommandLine, HeaderRecordsTheFactors) {
  DisRun run = run_dis({"-", "-s4", "-C8192", "-a8192"}, bytes("0c"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "* Pixlens Ver 1.00\r\n* NAPLPS code file \"<stdin>\"\r\n"
            "* Scale 4, Color value 8192, Color Addr 8192\r\n* .scale 4,4,8192\r\nCS\r\n");
}

TEST(PixdisCommandLine, OptionLettersInEitherCaseAnywhere) {
  // Only the second character counts: -Verbose is -v, -binary is -b.
  DisRun run = run_dis({"-", "-Verbose", "-binary"}, bytes("19 41 1a 0e"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, default_header("<stdin>") +
                         "* SS2\r\n* Supplementary Character Set\r\nGSET,(0x7c),0x41\r\nSDC\r\nSO\r\n");
}

TEST(PixdisCommandLine, StandardInputIsReadByteForByte) {
  // CR bytes stay, 0x1A ends the input unless -b, a pipe that delivers one
  // byte at a time loses nothing.
  std::string code = bytes("41 0d 0a 1a 42");
  DisRun plain = run_dis({"-"}, code, 1);
  EXPECT_EQ(plain.out, default_header("<stdin>") + "TYPE \"A\r\nAPR\r\nAPD\r\n");
  DisRun data = run_dis({"-b", "-"}, code, 1);
  EXPECT_EQ(data.out, default_header("<stdin>") + "TYPE \"A\r\nAPR\r\nAPD\r\nSDC\r\nTYPE \"B\r\n");
}

TEST(PixdisCommandLine, NamedFilesAndMissingInputs) {
  dis_test::TempDir temp;
  const std::string& dir = temp.path();
  write_file(dir + "/good.nap", bytes("41 0d 1a 42"));
  write_file(dir + "/data.nap", bytes("1a 42"));
  ::mkdir((dir + "/sub").c_str(), 0755);

  DisRun run = run_dis({dir + "/missing.nap", dir + "/good.nap"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Not found \"" + dir + "/missing.nap\"\n");
  EXPECT_EQ(run.out, default_header(dir + "/good.nap") + "TYPE \"A\r\nAPR\r\n");

  // The loop goes on after a missing input; a directory is no input.
  run = run_dis({"-b", dir + "/good.nap", dir + "/sub", dir + "/data.nap"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Not found \"" + dir + "/sub\"\n");
  EXPECT_EQ(run.out, default_header(dir + "/good.nap") + "TYPE \"A\r\nAPR\r\nSDC\r\nTYPE \"B\r\n" +
                         default_header(dir + "/data.nap") + "SDC\r\nTYPE \"B\r\n");

  // Inputs are listed in the order given, the standard input among them.
  run = run_dis({dir + "/data.nap", "-", dir + "/data.nap"}, bytes("0c"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, default_header(dir + "/data.nap") + default_header("<stdin>") + "CS\r\n" +
                         default_header(dir + "/data.nap"));
}

TEST(PixdisCommandLine, OutputFileForms) {
  dis_test::TempDir temp;
  const std::string& dir = temp.path();
  const std::string expected = default_header("<stdin>") + "CS\r\n";
  const std::vector<std::vector<std::string>> forms = {
      {"-o" + dir + "/a.lst", "-"},
      {"-O" + dir + "/b.lst", "-"},
      {"-", "-o", dir + "/c.lst"},  // the next argument is the name, not an input
  };
  for (const auto& args : forms) {
    DisRun run = run_dis(args, bytes("0c"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
  for (const char* name : {"/a.lst", "/b.lst", "/c.lst"}) EXPECT_EQ(read_file(dir + name), expected) << name;

  // An existing file is emptied first.
  write_file(dir + "/a.lst", std::string(5000, 'x'));
  EXPECT_EQ(run_dis({"-o" + dir + "/a.lst", "-"}, bytes("0c")).status, 0);
  EXPECT_EQ(read_file(dir + "/a.lst"), expected);

  // "-o" as the last argument leaves the listing on the standard output.
  DisRun last = run_dis({"-", "-o"}, bytes("0c"));
  EXPECT_EQ(last.status, 0);
  EXPECT_EQ(last.out, expected);

  // Without an input the output is not even opened.
  DisRun none = run_dis({"-o", dir + "/d.lst"});
  EXPECT_EQ(none.status, 1);
  EXPECT_FALSE(exists(dir + "/d.lst"));

  DisRun bad = run_dis({"-o" + dir + "/no/such/e.lst", "-"}, bytes("0c"));
  EXPECT_EQ(bad.status, 3);
  EXPECT_EQ(bad.err, "Can't open outfile \"" + dir + "/no/such/e.lst\"\n");
  EXPECT_EQ(bad.out, "");
}

TEST(PixdisCommandLine, NamePatterns) {
  dis_test::TempDir temp;
  const std::string& dir = temp.path();
  for (const char* name : {"a.nap", "B.nap", ".h.nap", "c.txt", "ab.nap"}) write_file(dir + "/" + name, bytes("0c"));
  ::mkdir((dir + "/dd.nap").c_str(), 0755);
  auto headers = [&dir](std::vector<std::string> names) {
    std::string out;
    for (const std::string& n : names) out += default_header(dir + "/" + n) + "CS\r\n";
    return out;
  };

  // Hidden entries are included, in byte order.
  DisRun run = run_dis({dir + "/?.nap", dir + "/.*"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, headers({"B.nap", "a.nap", ".h.nap"}));

  run = run_dis({dir + "/[ac]*"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, headers({"a.nap", "ab.nap", "c.txt"}));

  // Subdirectories match too, and are then no input.
  run = run_dis({dir + "/*.nap"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Not found \"" + dir + "/dd.nap\"\n");
  EXPECT_EQ(run.out, headers({".h.nap", "B.nap", "a.nap", "ab.nap"}));

  // A pattern that matches nothing stays as typed.
  run = run_dis({dir + "/*.zzz", dir + "/a.nap"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Not found \"" + dir + "/*.zzz\"\n");
  EXPECT_EQ(run.out, headers({"a.nap"}));

  // Without a directory part the names are relative, as typed.
  testing_support::RunResult rel = testing_support::run_program(PIXDIS_PATH, {"a*.nap", "[.]h*"}, "", dir);
  EXPECT_EQ(rel.status, 0) << rel.err;
  EXPECT_EQ(rel.out, default_header("a.nap") + "CS\r\n" + default_header("ab.nap") + "CS\r\n" +
                         default_header(".h.nap") + "CS\r\n");
}

TEST(PixdisCommandLine, FailedWritesAreReported) {
  struct FullOutput : pixstream::ByteOutput {
    bool write_all(const char*, size_t) override { return false; }
  } full;
  std::vector<std::string> words = {"pixdis", "-"};
  std::vector<char*> argv = {words[0].data(), words[1].data(), nullptr};
  pixstream::MemoryInput in("\x0c");
  pixstream::StringOutput err;
  EXPECT_EQ(pixdis::run_pixdis(2, argv.data(), in, full, err), 3);
  EXPECT_EQ(err.text, "Can't write outfile \"<stdout>\"\n");

  testing_support::RunResult dev_full = testing_support::run_program(PIXDIS_PATH, {"-o", "/dev/full", "-"}, "A");
  EXPECT_EQ(dev_full.status, 3);
  EXPECT_EQ(dev_full.err, "Can't write outfile \"/dev/full\"\n");

  // A reader that goes away after a few bytes: the listing of 300000 text
  // bytes is far more than a pipe holds.
  dis_test::TempDir temp;
  const std::string& dir = temp.path();
  write_file(dir + "/big.nap", std::string(300000, 'A'));
  std::string script = std::string("'") + PIXDIS_PATH + "' '" + dir +
                       "/big.nap' | head -c 10 >/dev/null; echo \"status ${PIPESTATUS[0]}\"";
  testing_support::RunResult piped = testing_support::run_program("/bin/bash", {"-c", script}, "");
  EXPECT_EQ(piped.out, "status 3\n");
  EXPECT_EQ(piped.err, "Can't write outfile \"<stdout>\"\n");
}

}  // namespace
