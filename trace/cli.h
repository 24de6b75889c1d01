// pixtrace's command line and run: one picture in, its code (or the source
// of its code) out, written whole or not at all.
#pragma once

#include <cstdio>
#include <span>
#include <string>

namespace pixtrace {

enum ExitStatus : int {
  kExitOk = 0,
  kExitUsage = 1,   // the command line was refused; nothing written
  kExitInput = 2,   // the picture could not be read or traced; nothing written
  kExitOutput = 3,  // the output could not be written
};

// The whole program: parses the arguments after the program name, traces the
// picture and answers the exit status. `in_fd` is the standard input.
int run_pixtrace(std::span<const std::string> args, int in_fd, std::FILE* out, std::FILE* err);

}  // namespace pixtrace
