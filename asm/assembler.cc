// One assembler run from start-up to the end of the source. A fatal end
// (memory or restore memory exhausted) unwinds to run(), which returns
// status 1; nothing else leaves the run.
#include "asm/assembler.h"

#include <cstdarg>
#include <new>

#include "asm/directives.h"
#include "asm/statements.h"

namespace pixasm {

Assembler::Assembler(const Settings& settings_in, InputStream& input, OutputStream& out_in,
                     OutputStream& err)
    : settings(settings_in),
      out(out_in),
      diagnostics(err),
      emitter(terminal, out_in, settings),
      utf8_(settings.utf8 ? std::make_unique<Utf8Input>(input, diagnostics) : nullptr),
      converted_(utf8_ != nullptr ? std::make_unique<InputStream>(utf8_.get()) : nullptr),
      reader(converted_ != nullptr ? *converted_ : input, settings, diagnostics, builtin_statements(), this) {}

ExitStatus Assembler::run() {
  try {
    terminal.terminal_init();  // before any byte is emitted
    if (settings.reset_at_start) emit_reset_sequence(emitter);
    Invocation& root = reader.prepare_root();
    if (settings.text_mode) push_text(root, ".text\n");
    run_invocation(root);
  } catch (const Diagnostics::FatalEnd&) {
    // The message is written; the status is 1.
  } catch (const std::bad_alloc&) {
    diagnostics.stream().write("memory too small\n");
    diagnostics.note_fatal();
  }
  return diagnostics.status();
}

void Assembler::report_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  diagnostics.vreport(format, args);
  va_end(args);
  diagnostics.note_error();
}

void Assembler::warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  diagnostics.vreport(format, args);
  va_end(args);
}

namespace {

void report(Assembler& as, Rejected r) {
  if (r == Rejected::None) return;
  if (r == Rejected::ScaleX) {
    // The X of a point is the word before its Y, the word taken last.
    as.diagnostics.report_error_at(as.reader.place_before(), "%s", rejection_message(r));
    return;
  }
  as.report_error("%s", rejection_message(r));
}

}  // namespace

void emit_point(Assembler& as, Operand x, Operand y) {
  report(as, emit_point(as.emitter, {as.settings.x_scale, as.settings.y_scale},
                        as.terminal.multi_value_length(), x, y));
}

void emit_color(Assembler& as, Operand c1, Operand c2, Operand c3) {
  report(as, emit_color(as.emitter, as.settings.color_scale, as.terminal.multi_value_length(), c1, c2, c3));
}

void emit_color_address(Assembler& as, Operand a) {
  report(as, emit_color_address(as.emitter, as.terminal.single_value_length(), a));
}

Operand current_point_x(const Assembler& as) {
  return source_units(as.terminal.drawing_point().x, as.settings.x_scale);
}

Operand current_point_y(const Assembler& as) {
  return source_units(as.terminal.drawing_point().y, as.settings.y_scale);
}

}  // namespace pixasm
