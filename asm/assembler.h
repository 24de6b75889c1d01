// One assembler run: the settings, the messages and exit status, the
// terminal model, the emitter and the source reader with its root
// invocation, created fresh by main or by a test.
#pragma once

#include <memory>

#include "asm/diagnostics.h"
#include "asm/encoder.h"
#include "asm/io.h"
#include "asm/settings.h"
#include "asm/source.h"
#include "asm/utf8_input.h"
#include "terminal/terminal.h"

namespace pixasm {

class Assembler {
 public:
  Assembler(const Settings& settings, InputStream& input, OutputStream& out, OutputStream& err);
  Assembler(const Assembler&) = delete;
  Assembler& operator=(const Assembler&) = delete;

  // Runs the source from start-up to its end: terminal_init, the reset
  // sequence with -Reset, root on standard input, ".text" with -Text, the
  // statement loop. Returns the exit status.
  ExitStatus run();

  // An error message on standard error; the run's status becomes 2.
  void report_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A warning on standard error; the status is unchanged.
  void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));

  Settings settings;
  OutputStream& out;        // the code
  Diagnostics diagnostics;  // messages on standard error, and the status
  pixterm::TerminalModel terminal;
  Emitter emitter;

 private:
  // With -Utf8: the source converted to Shift-JIS, which the reader reads.
  std::unique_ptr<Utf8Input> utf8_;
  std::unique_ptr<InputStream> converted_;

 public:
  // The source-side state: reader, restore memory, root, call frames.
  SourceReader reader;

  // The exit status so far: 0, 2 after a reported error, 1 after a fatal end.
  ExitStatus status() const { return diagnostics.status(); }
};

// The PDI operand encoders with the run's scale factors and operand
// lengths; a rejected operand is reported on standard error and left out.
void emit_point(Assembler& as, Operand x, Operand y);
void emit_color(Assembler& as, Operand c1, Operand c2, Operand c3);
void emit_color_address(Assembler& as, Operand a);
// The terminal's drawing point in source units.
Operand current_point_x(const Assembler& as);
Operand current_point_y(const Assembler& as);

}  // namespace pixasm
