// pixasm: assembles the picture source on standard input into NAPLPS code.
#include <csignal>
#include <memory>

#include "asm/cli.h"

int main(int argc, char** argv) {
  // A closed pipe on the output is a write failure, reported below.
  std::signal(SIGPIPE, SIG_IGN);
  auto input = std::make_unique<pixasm::InputStream>(0);
  auto out = std::make_unique<pixasm::OutputStream>(1);
  auto err = std::make_unique<pixasm::OutputStream>(2);
  pixasm::ExitStatus status = pixasm::run_pixasm(argc, argv, *input, *out, *err);
  if (!out->flush()) {
    err->write("Cannot write output\n");
    status = pixasm::ExitStatus::Fatal;
  }
  err->flush();
  return static_cast<int>(status);
}
