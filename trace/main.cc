/*
 * Passes the arguments after the program name to run_pixtrace and returns its result as exit
 * status.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "stream/output_file.h"
#include "trace/cli.h"

int main(int argc, char** argv) {
  pixstream::remove_temporaries_on_signals();
  std::vector<std::string> args(argv + 1, argv + argc);
  return pixtrace::run_pixtrace(args, 0, stdout, stderr);
}
