#include <cstdio>
#include <string>
#include <vector>

#include "trace/cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return pixtrace::run_pixtrace(args, 0, stdout, stderr);
}
