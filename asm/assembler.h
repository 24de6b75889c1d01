// One assembler run: the settings, the reader state, the terminal model, the
// emitter and the root invocation, created fresh by main or by a test.
#pragma once

#include <cstdint>
#include <span>

#include "asm/encoder.h"
#include "asm/io.h"
#include "asm/settings.h"
#include "asm/source.h"
#include "terminal/terminal.h"

namespace pixasm {

// Exit statuses of pixasm.
constexpr int kStatusOk = 0;
constexpr int kStatusFatal = 1;        // out of memory, output not opened or not written
constexpr int kStatusErrorReported = 2;  // the run completed but reported an error

class Assembler {
 public:
  Assembler(const Settings& settings, InputStream& input, OutputStream& out, OutputStream& err);
  Assembler(const Assembler&) = delete;
  Assembler& operator=(const Assembler&) = delete;

  // Runs the source from start-up to its end: terminal_init, the reset
  // sequence with -Reset, root on standard input, ".text" with -Text, the
  // statement loop. Returns the exit status.
  int run();

  // An error message on standard error; the run's status becomes 2.
  void report_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A warning on standard error; the status is unchanged.
  void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A fatal message on standard error; ends the run with status 1.
  [[noreturn]] void fatal(const char* message);

  Settings settings;
  InputStream& input;
  OutputStream& out;  // the code (and banner, usage, "Bad Option")
  OutputStream& err;
  pixterm::TerminalModel terminal;
  Emitter emitter;

  // The source-side state: reader, restore memory, root, call frames.
  SourceReader reader;

  // The exit status so far: 0, 2 after a reported error, 1 after a fatal end.
  int status() const { return status_; }
  // Raises the status to 2 (an error was reported elsewhere, e.g. by an
  // option); a fatal status stays.
  void note_error() {
    if (status_ == kStatusOk) status_ = kStatusErrorReported;
  }

 private:
  int status_ = kStatusOk;
};

}  // namespace pixasm
