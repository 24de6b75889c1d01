// pixdis: lists NAPLPS picture code. The program is the library's entry on
// the process's standard streams.
#include <csignal>

#include "dis/cli.h"
#include "stream/output_file.h"
#include "stream/stream.h"

int main(int argc, char** argv) {
  // A closed pipe is then a failed write, reported with its status, and no
  // silent death.
  std::signal(SIGPIPE, SIG_IGN);
  pixstream::remove_temporaries_on_signals();
  pixstream::FdInput in(0);
  pixstream::FdOutput out(1);
  pixstream::FdOutput err(2);
  return pixdis::run_pixdis(argc, argv, in, out, err, pixstream::file_id(0));
}
