// pixasm: assembles the picture source on standard input into NAPLPS code.
#include <csignal>
#include <memory>

#include "asm/cli.h"
#include "stream/output_file.h"

int main(int argc, char** argv) {
  // A closed pipe on the output is a write failure, which the run reports.
  std::signal(SIGPIPE, SIG_IGN);
  pixstream::remove_temporaries_on_signals();
  auto input = std::make_unique<pixasm::InputStream>(0);
  auto out = std::make_unique<pixasm::OutputStream>(1);
  auto err = std::make_unique<pixasm::OutputStream>(2);
  // The run writes out and finishes the output itself (a failed write is
  // reported there).
  pixasm::ExitStatus status = pixasm::run_pixasm(argc, argv, *input, *out, *err);
  err->flush();
  return static_cast<int>(status);
}
