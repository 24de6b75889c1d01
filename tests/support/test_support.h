// Helpers shared by the tests: bytes as compact hex text, and running one of
// the programs with a given standard input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// "0e 28 40" -> the three bytes; blanks and commas between bytes are optional.
std::string bytes(std::string_view hex);
// The bytes as lower-case hex pairs separated by blanks: "0e 28 40".
std::string hex(std::string_view data);

struct RunResult {
  int status = -1;      // exit status, or 128 + signal number
  std::string out;      // standard output
  std::string err;      // standard error
};

// Runs program with args, feeding input on standard input. The working
// directory is cwd when not empty.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      std::string_view input, const std::string& cwd = "");

// A fresh empty directory for a test; removed by the caller's choice.
std::string make_temp_dir();
std::string read_file(const std::string& path);
void write_file(const std::string& path, std::string_view data);

}  // namespace testing_support
