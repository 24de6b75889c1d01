// Helpers for the disassembler tests: run the whole program in-process on
// bytes given as standard input, and take the listing apart.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dis/cli.h"
#include "stream/stream.h"
#include "tests/support/test_support.h"

namespace dis_test {

struct DisRun {
  int status = -1;
  std::string out;
  std::string err;
};

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() : path_(testing_support::make_temp_dir()) {}
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs pixdis with `args` (program name not included); `input` is the
// standard input, handed out `chunk` bytes per read.
inline DisRun run_dis(const std::vector<std::string>& args, std::string_view input = {},
                      size_t chunk = SIZE_MAX) {
  std::vector<std::string> words = {"pixdis"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pixstream::MemoryInput in(input, chunk);
  pixstream::StringOutput out;
  pixstream::StringOutput err;
  DisRun r;
  r.status = pixdis::run_pixdis(static_cast<int>(words.size()), argv.data(), in, out, err);
  r.out = std::move(out.text);
  r.err = std::move(err.text);
  return r;
}

// The lines of a listing without their CR LF ends; a line that lacks the
// CR LF end is a test failure.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without CR LF: " << text.substr(start);
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The four header lines of one input listed with the default factors.
inline std::string default_header(std::string_view name) {
  return "* Pixlens Ver 1.00\r\n* NAPLPS code file \"" + std::string(name) +
         "\"\r\n* Scale 256, Color value 8, Color Addr 16\r\n* .scale 256,256,8\r\n";
}

// Lists `code` (hex text, as for bytes()) from standard input with `options`
// and answers the statements after the four header lines, one per line, each
// ended by "\n" (the CR LF ends are checked on the way).
inline std::string listing_of(std::string_view code_hex, const std::vector<std::string>& options = {}) {
  std::vector<std::string> args = options;
  args.push_back("-");
  DisRun r = run_dis(args, testing_support::bytes(code_hex));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines = split_lines(r.out);
  std::string body;
  for (size_t i = 4; i < lines.size(); ++i) body += lines[i] + "\n";
  if (lines.size() < 4) ADD_FAILURE() << "no header in: " << r.out;
  return body;
}

// `text` repeated `count` times.
inline std::string repeat(std::string_view text, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

}  // namespace dis_test
