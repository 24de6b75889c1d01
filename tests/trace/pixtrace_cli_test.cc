// pixtrace end to end: over a sweep of budgets the code never exceeds its
// budget, draws, lists and assembles back from its listing and from its
// source; bad pictures and command lines give their messages and statuses
// and write nothing.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pictures.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;
namespace fs = std::filesystem;

// Gives each test a directory of its own, since gtest builds a new fixture object for every test;
// TearDown removes it with all it holds, also after a failed ASSERT.
class PixtraceRun : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing_support::make_temp_dir(); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so the names are sorted to compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir_;
};

// Each case traces one picture to code and again to source, then checks that assembling the
// source, and assembling the listing of the code, both give the first code byte for byte. ASSERT
// guards the runs whose output a later step needs.
TEST_F(PixtraceRun, BudgetsHoldAndTheCodeDrawsListsAndAssemblesBack) {
  write_file(path("busy.png"), trace_test::encode_png(trace_test::busy_picture(64, 50)));
  write_file(path("busy.jpg"), trace_test::encode_jpeg(trace_test::busy_picture(64, 50)));
  const struct {
    const char* picture;
    size_t budget;
    std::vector<std::string> options;
  } cases[] = {
      {"busy.png", 24, {"--colors", "2"}},
      {"busy.png", 150, {}},
      {"busy.jpg", 700, {"-7", "--colors", "6"}},
      {"busy.png", 2500, {"--colors", "16"}},
      {"busy.jpg", 8192, {"-t", "prodigy", "--dither", "--colors", "8"}},
      {"busy.png", 1000, {"--terminal", "strict", "-7", "--fit", "cover"}},
  };
  int chains = 0;  // cases whose drawing has an incremental polygon
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.picture) + " " + std::to_string(c.budget));
    std::vector<std::string> args = c.options;
    // The output path stays next to last and the picture last: the second run replaces
    // args[args.size() - 2] to write the source elsewhere.
    args.insert(args.end(), {"--max-bytes", std::to_string(c.budget), "-o", path("out.nap"), path(c.picture)});
    auto run = run_program(PIXTRACE_PATH, args, "");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string code = read_file(path("out.nap"));
    EXPECT_LE(code.size(), c.budget);
    // With a budget of 8192, for example, the code must be longer than 2048 bytes.
    EXPECT_GT(code.size(), c.budget / 4);  // the budget is used, not wasted
    // The source writes the same code.
    args.insert(args.begin(), "-s");
    args[args.size() - 2] = path("out.pix");
    run = run_program(PIXTRACE_PATH, args, "");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string source = read_file(path("out.pix"));
    // Adds 1 for a case whose source has this line, however often it occurs; the total is checked
    // after the loop, as not every drawing needs one.
    chains += source.find("gset 0x57 0x3b") != std::string::npos;
    run = run_program(PIXASM_PATH, {"-Ignorecase"}, source);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, code);
    // Drawn with no complaint.
    run = run_program(PIXRENDER_PATH, {"-w", "256", "-o", path("out.png"), path("out.nap")}, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(path("out.png")));
    // Listed, and the listing assembles to the same bytes.
    run = run_program(PIXDIS_PATH, {"-r", path("out.nap")}, "");
    ASSERT_EQ(run.status, 0) << run.err;
    // The listing in run.out is the assembler's input here; run is overwritten only once the
    // program has returned.
    run = run_program(PIXASM_PATH, {"-Ignorecase"}, run.out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, code);
  }
  // Regions drawn as incremental polygons go through the round trips too.
  EXPECT_GT(chains, 0);
}

// With "-" for both names the picture comes from standard input and the code goes to standard
// output, so the report has to be on standard error, apart from the code.
TEST_F(PixtraceRun, VerboseReportAndStandardStreams) {
  const std::string png = trace_test::encode_png(trace_test::busy_picture(32, 25));
  const auto run = run_program(PIXTRACE_PATH, {"-v", "--max-bytes", "600", "-o", "-", "-"}, png);
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_LE(run.out.size(), 600u);
  // "N bytes, K colours, S shapes, T s at 1200 bit/s": 120 bytes a second.
  char expected[64];
  std::snprintf(expected, sizeof expected, "pixtrace: %zu bytes, ", run.out.size());
  // rfind from position 0 matches only at the start, so nothing may come before the report. The
  // counts of colours and shapes are left unchecked between the two expected pieces.
  EXPECT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
  // A full 600 bytes would read as 5.0 s.
  std::snprintf(expected, sizeof expected, " shapes, %.1f s at 1200 bit/s", run.out.size() / 120.0);
  EXPECT_NE(run.err.find(expected), std::string::npos) << run.err;
}

// A PNG of the given IHDR and no image data.
std::string png_header(uint32_t width, uint32_t height) {
  // The chunk begins with its type because a PNG CRC covers type and data but not the length,
  // which is added later.
  std::string chunk = "IHDR";
  // PNG numbers are big-endian: 70000 becomes 00 01 11 70.
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) chunk += static_cast<char>(v >> s & 0xFF);
  chunk += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
  // The explicit 12 keeps the zero bytes: 8 of signature, then the length 13, which is two 4-byte
  // sides and 5 bytes of format.
  std::string out("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
  out += chunk;
  for (int s = 24; s >= 0; s -= 8) out += static_cast<char>(crc >> s & 0xFF);
  return out;
}

TEST_F(PixtraceRun, BadPicturesWriteNothing) {
  const std::string png = trace_test::encode_png(trace_test::busy_picture(40, 30));
  const std::string jpeg = trace_test::encode_jpeg(trace_test::busy_picture(40, 30));
  // The sides are judged before the missing data: 70000 is over the limit of 65535, while 20000 x
  // 20000 passes it and fails only as cut short. small.png is a whole picture refused for its
  // budget.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {"empty.png", "", {}, "the file is empty"},
      {"text.png", "hello, world\n", {}, "not a PNG or JPEG picture"},
      {"cut.png", png.substr(0, png.size() / 2), {}, "the picture is cut short"},
      {"cut.jpg", jpeg.substr(0, jpeg.size() / 2), {}, "damaged JPEG picture: "},
      {"zero.png", png_header(0, 10), {}, "the picture has no pixels"},
      {"wide.png", png_header(70000, 10), {}, "the picture is too large (70000 x 10; at most 65535 a side)"},
      {"huge.png", png_header(20000, 20000), {}, "the picture is cut short"},
      {"small.png", png, {"--max-bytes", "12"}, "the budget of 12 bytes is too small for even one rectangle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path(c.name), c.bytes);
    // An output file from before must survive the failed run unchanged.
    write_file(path("old.nap"), "old");
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", path("old.nap"), path(c.name)});
    const auto run = run_program(PIXTRACE_PATH, args, "");
    EXPECT_EQ(run.status, 2);
    // Only the start is compared, as the damaged JPEG message goes on after its colon.
    EXPECT_EQ(run.err.rfind("pixtrace: '" + path(c.name) + "': " + c.message, 0), 0u) << run.err;
    EXPECT_EQ(read_file(path("old.nap")), "old");
    // With the input gone, old.nap must be the only name left, so a stray temporary file would
    // show.
    fs::remove(path(c.name));
    EXPECT_EQ(files(), std::vector<std::string>{"old.nap"});
  }
  const auto run = run_program(PIXTRACE_PATH, {path("missing.png")}, "", dir_);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "pixtrace: cannot read '" + path("missing.png") + "': No such file or directory\n");
}

// No a.png is made, and an unreadable picture gives status 2, so status 1 shows that the arguments
// were refused first. Colours 1 and 17 lie just outside the 2 and 16 that the budget sweep
// accepts.
TEST_F(PixtraceRun, RefusedCommandLines) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"a.png", "b.png"}, {"--colors", "17", "a.png"}, {"--colors", "1", "a.png"},
      {"--max-bytes", "0", "a.png"}, {"--terminal", "vt100", "a.png"}, {"--fit", "fill", "a.png"},
      {"-x", "a.png"}, {"a.png", "-o"},
  };
  for (const auto& args : cases) {
    const auto run = run_program(PIXTRACE_PATH, args, "", dir_);
    EXPECT_EQ(run.status, 1) << testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: pixtrace"), std::string::npos);
  }
  EXPECT_TRUE(files().empty());
}

}  // namespace
