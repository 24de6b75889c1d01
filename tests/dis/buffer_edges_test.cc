// Statements and text runs far longer than the 64 KiB read buffer and the
// 64 KiB listing buffer: operands cut by the end of a read at each offset
// within a point, and lines handed to the output in the middle of a run,
// list just as the line rules give them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dis/dis_test_helpers.h"

namespace {

using dis_test::default_header;
using dis_test::run_dis;
using dis_test::split_lines;

// Names the first line where two listings part, rather than printing both.
void expect_same_lines(const std::string& listing, const std::string& expected, const std::string& what) {
  std::vector<std::string> got = split_lines(listing);
  std::vector<std::string> want = split_lines(expected);
  for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
    ASSERT_EQ(got[i], want[i]) << what << ", line " << i;
  }
  EXPECT_EQ(got.size(), want.size()) << what;
}

// Three points in turn, as right-half bytes, with their listed text (the
// 7-bit bytes 40 40 49 are (1,1) and 71 44 44 are (-128,100)).
struct Point {
  const char* bytes;
  const char* text;
};
constexpr Point kPoints[] = {{"\xc0\xc0\xc0", "(0,0)"}, {"\xc0\xc0\xc9", "(1,1)"}, {"\xf1\xc4\xc4", "(-128,100)"}};

// `count` x "CS", then LINER (0xA9) with `points` points.
std::string liner_code(int count, int points) {
  std::string code(static_cast<size_t>(count), '\x0c');
  code += '\xa9';
  for (int i = 0; i < points; ++i) code += kPoints[i % 3].bytes;
  return code;
}

// The listing of liner_code by the line rules: a token goes on the line,
// after a comma, while column + length + 1 stays below 80, and starts the
// next line otherwise.
std::string liner_listing(int count, int points) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "CS\r\n";
  out += "LINER";
  size_t column = 5;
  for (int i = 0; i < points; ++i) {
    std::string token = kPoints[i % 3].text;
    if (column + token.size() + 1 >= 80) {
      out += "\r\n";
      column = 0;
    } else {
      out += ',';
      ++column;
    }
    out += token;
    column += token.size();
  }
  return out + "\r\n";
}

TEST(PixdisBufferEdges, PointsAcrossTheReadAndListingBuffers) {
  // 30001 points: 90 KB of code, 220 KB of listing. With 0, 1 or 2 leading
  // bytes the first read ends at each of the three offsets within a point.
  for (int count = 0; count < 3; ++count) {
    std::string code = liner_code(count, 30001);
    std::string expected = default_header("<stdin>") + liner_listing(count, 30001);
    for (size_t chunk : {SIZE_MAX, size_t{1000}, size_t{1}}) {
      std::string what = std::to_string(count) + " leading bytes, reads of " + std::to_string(chunk);
      dis_test::DisRun r = run_dis({"-"}, code, chunk);
      EXPECT_EQ(r.status, 0) << what;
      expect_same_lines(r.out, expected, what);
    }
  }
}

TEST(PixdisBufferEdges, TextAcrossTheReadAndListingBuffers) {
  // 100000 letters A to Z in turn: 1369 TYPE lines of 73 and one of the 63
  // left over.
  std::string code;
  for (int i = 0; i < 100000; ++i) code += static_cast<char>('A' + i % 26);
  std::string expected = default_header("<stdin>");
  for (size_t at = 0; at < code.size(); at += 73) expected += "TYPE \"" + code.substr(at, 73) + "\r\n";
  for (size_t chunk : {SIZE_MAX, size_t{1000}, size_t{1}}) {
    std::string what = "reads of " + std::to_string(chunk);
    dis_test::DisRun r = run_dis({"-"}, code, chunk);
    EXPECT_EQ(r.status, 0) << what;
    expect_same_lines(r.out, expected, what);
  }
}

}  // namespace
