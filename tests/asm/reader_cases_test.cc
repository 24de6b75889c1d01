// The source reader on a real file, with words, line ends and the bytes that
// end the input placed across the read boundary; function names under
// -Ignorecase; and a given-back "type" followed by a ".command" line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "asm/assembler.h"
#include "tests/asm/asm_test_helpers.h"
#include "tests/support/test_support.h"

namespace pixasm {
namespace {

using testing_support::hex;

using Result = test::Assembled;

Result run_on(InputStream& input, const Settings& settings = {}) { return test::assemble(input, settings); }
Result run_text(std::string_view source, const Settings& settings = {}) {
  return test::assemble(source, settings);
}

TEST(ReaderCases, SourceAcrossTheReadBoundary) {
  struct Tail {
    std::string_view text;
    const char* code;
  };
  // linea 1 2: (1, 2) is X 256, Y 512 in 2^-16: only the third byte carries
  // bits, 001 and 010: 0x4a.
  const Tail tails[] = {
      {"linea 1 2\ncs\n", "0e 28 40 40 4a 0c"},
      {"*\ncs\n", "0c"},                      // an empty comment, then cs
      {"type \"AB\r\ncs\n", "41 42 0c"},      // CR dropped, LF ends the text
      {"cs\x1a" "cs\n", "0c"},                // Ctrl-Z ends the source
      {std::string_view("cs\n\0cs\n", 7), "0c"},  // NUL where a word starts ends the run
      {std::string_view("cs\0cs\n", 6), "0c 0c"},  // NUL after a word only ends the word
  };
  const std::string dir = testing_support::make_temp_dir();
  const std::string path = dir + "/source.pix";
  for (const Tail& t : tails) {
    const std::string tail(t.text);
    for (size_t boundary : {size_t{65536}, size_t{131072}}) {
      for (size_t before = 0; before <= 12; ++before) {
        // Blanks up to `before` bytes ahead of the boundary, then the tail.
        std::string source(boundary - before, ' ');
        source += tail;
        testing_support::write_file(path, source);
        int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        auto input = std::make_unique<InputStream>(fd);
        Result r = run_on(*input);
        ::close(fd);
        EXPECT_EQ(hex(r.code), t.code) << "tail " << hex(tail) << ", " << before << " bytes before " << boundary;
        EXPECT_EQ(r.status, 0) << r.err;
      }
    }
  }
  std::remove(path.c_str());
  ::rmdir(dir.c_str());
}

TEST(ReaderCases, FunctionNamesFollowIgnoreCase) {
  Settings ignore;
  ignore.ignore_case = true;
  // aps with ADD 1 2 and 3: row 3, column 3.
  Result r = run_text("aps ADD 1 2 3\n", ignore);
  EXPECT_EQ(hex(r.code), "1c 23 23");
  EXPECT_EQ(r.status, 0);
  // Without -Ignorecase ADD is no function: aps has no operands, and ADD
  // then names no statement.
  r = run_text("aps ADD 1 2 3\n");
  EXPECT_EQ(hex(r.code), "1c 20 20");
  EXPECT_EQ(r.err, "error: 'ADD' in procedure <ROOT>\n");
  EXPECT_EQ(r.status, 2);
}

TEST(ReaderCases, GivenBackTypeStopsAtCommandLine) {
  // "type" ends the point list and is read again with the line end that
  // ended it, so the ".command" on the next line starts a line and ends the
  // text at once: nothing is written for "type", and cs still runs.
  Result r = run_text("polyl 1 2 type\n.command\ncs\n");
  EXPECT_EQ(hex(r.code), "0e 34 40 40 4a 0c");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace pixasm
