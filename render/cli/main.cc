// pixrender: draws NAPLPS picture code into PNG pictures and SVG drawings.
// The program is the library's run on the process's standard streams.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "render/cli/cli.h"
#include "stream/output_file.h"

int main(int argc, char** argv) {
  // A closed pipe is then a failed write, reported with its status.
  std::signal(SIGPIPE, SIG_IGN);
  pixstream::remove_temporaries_on_signals();
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return pixrender::run_pixrender(args, 0, stdout, stderr);
}
