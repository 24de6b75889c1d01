// Real code written elsewhere, truncated streams and random bytes: every
// input lists with status 0, well-formed lines and no sanitizer report.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <random>

#include "tests/dis/dis_test_helpers.h"

namespace {

using dis_test::DisRun;
using dis_test::run_dis;
using dis_test::split_lines;
using testing_support::bytes;

// Every line ends with CR LF; statement lines (not comments) stay within 80
// columns, which a kanji line may just reach.
void expect_well_formed(const std::string& listing, const std::string& what) {
  for (const std::string& line : split_lines(listing)) {
    EXPECT_FALSE(line.empty()) << what;
    if (line[0] != '*') {
      EXPECT_LE(line.size(), 80u) << what << ": " << line;
    }
  }
}

std::vector<std::string> corpus_files() {
  std::vector<std::string> files;
  if (DIR* dir = ::opendir(CORPUS_DIR)) {
    while (const dirent* e = ::readdir(dir)) {
      if (e->d_name[0] != '.') files.push_back(std::string(CORPUS_DIR) + "/" + e->d_name);
    }
    ::closedir(dir);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// One of everything: controls, designations, shifts, text of each kind, PDI
// commands of each family in 7-bit and 8-bit form, escape sequences that
// fail.
std::string mixed_stream() {
  return bytes(
      "1f 41 42 1c 21 25 0c 41 42 22 43 0d 0a"
      "1b 24 29 42 0e 30 21 21 21 0f"
      "1b 2a 49 19 31 1b 6e 32 33 0f"
      "0e 21 4c 24 40 40 40 48 21 48 28 40 40 49 71 44 44 0f"
      "a0 41 7f a2 5b 66 40 40 49 a3 7e a4 c0 c0 c0"
      "bc 60 4a 41 7f 7f 7f be 4f 50 bd dc c5 bf c1 c2 c3 c4 c5"
      "b9 c1 ba bb ff"
      "1b 40 41 84 42 8a 1b 46 41"
      "1b 28 20 43 1b 63 1b 24 28 0d 1b 2c 7d 41 1b 7d c1 1b 7e 1b 7c c1"
      "1b 28 7a 41 1b 28 42 1b 6f 20 7f 0f 19 41 1d 41 1a 41 1b 28");
}

TEST(PixdisRobustness, CorpusListsCleanly) {
  std::vector<std::string> files = corpus_files();
  if (files.empty()) GTEST_SKIP() << "no corpus at " << CORPUS_DIR;
  for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-v"}, {"-b", "-s8192", "-c4096"}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), files.begin(), files.end());
    testing_support::RunResult r = testing_support::run_program(PIXDIS_PATH, args, "");
    std::string what = testing::PrintToString(options);
    EXPECT_EQ(r.status, 0) << what;
    EXPECT_EQ(r.err, "") << what;  // no message, no sanitizer report
    expect_well_formed(r.out, what);
    // Every file has its header, in order.
    size_t at = 0;
    for (const std::string& f : files) {
      at = r.out.find("* NAPLPS code file \"" + f + "\"\r\n", at);
      ASSERT_NE(at, std::string::npos) << f << " " << what;
    }
  }
}

TEST(PixdisRobustness, EveryTruncationOfAStream) {
  std::vector<std::string> streams = {mixed_stream()};
  std::vector<std::string> files = corpus_files();
  if (!files.empty()) streams.push_back(testing_support::read_file(files.front()));
  for (const std::string& stream : streams) {
    for (size_t n = 0; n <= stream.size(); ++n) {
      std::string_view prefix(stream.data(), n);
      for (const std::vector<std::string>& options : {std::vector<std::string>{"-"}, {"-v", "-b", "-"}}) {
        DisRun r = run_dis(options, prefix);
        ASSERT_EQ(r.status, 0) << "length " << n;
        ASSERT_EQ(r.err, "");
        expect_well_formed(r.out, "length " + std::to_string(n));
      }
    }
  }
}

TEST(PixdisRobustness, RandomBytes) {
  std::mt19937 random(20261222);
  // Bytes that steer the decoder, drawn more often than the others.
  const uint8_t interesting[] = {0x0e, 0x0f, 0x19, 0x1a, 0x1b, 0x1b, 0x1c, 0x1d, 0x1f, 0x20, 0x24, 0x28,
                                 0x29, 0x2a, 0x2b, 0x2c, 0x2d, 0x2f, 0x21, 0x3f, 0x40, 0x42, 0x49, 0x6e,
                                 0x6f, 0x7c, 0x7d, 0x7e, 0x80, 0x84, 0xa1, 0xbd, 0xdc, 0xff};
  for (int round = 0; round < 400; ++round) {
    std::string data(random() % 1500, '\0');
    for (char& c : data) {
      c = static_cast<char>(random() % 3 == 0 ? interesting[random() % sizeof interesting] : random() % 256);
    }
    std::vector<std::string> args;
    if (round % 2) args.push_back("-v");
    if (round % 3) args.push_back("-b");
    if (round % 5 == 0) args.push_back("-s4");
    args.push_back("-");
    DisRun r = run_dis(args, data, 1 + random() % 300);
    ASSERT_EQ(r.status, 0) << "round " << round;
    ASSERT_EQ(r.err, "");
    expect_well_formed(r.out, "round " + std::to_string(round));
  }
}

// Reads of any size give the same listing: the reader keeps no state in the
// size of the blocks it is handed.
TEST(PixdisRobustness, ListingDoesNotDependOnReadSizes) {
  std::vector<std::string> streams = {mixed_stream()};
  std::vector<std::string> files = corpus_files();
  if (!files.empty()) streams.push_back(testing_support::read_file(files.back()));
  for (const std::string& stream : streams) {
    for (const char* sdc : {"-v", "-b"}) {
      DisRun whole = run_dis({sdc, "-"}, stream);
      for (size_t chunk : {1, 2, 3, 7, 64}) {
        EXPECT_EQ(run_dis({sdc, "-"}, stream, chunk).out, whole.out) << chunk;
      }
    }
  }
}

}  // namespace
