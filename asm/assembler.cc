// One assembler run from start-up to the end of the source, and the run's
// messages and exit status. A fatal end (memory or restore memory exhausted)
// unwinds to run(), which returns status 1; nothing else leaves the run.
#include "asm/assembler.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

namespace pixasm {

namespace {

// Thrown by Assembler::fatal, caught by Assembler::run only.
struct FatalEnd {};

void write_formatted(OutputStream& stream, const char* format, va_list args) {
  char text[512];
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(text, sizeof text, format, args);
  if (n >= 0 && static_cast<size_t>(n) < sizeof text) {
    stream.write(text, static_cast<size_t>(n));
  } else if (n >= 0) {
    // A long word in the message.
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, again);
    stream.write(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
}

}  // namespace

Assembler::Assembler(const Settings& settings_in, InputStream& input_in, OutputStream& out_in,
                     OutputStream& err_in)
    : settings(settings_in),
      input(input_in),
      out(out_in),
      err(err_in),
      emitter(terminal, out_in, settings),
      reader(*this) {}

int Assembler::run() {
  try {
    terminal.terminal_init();  // before any byte is emitted
    if (settings.reset_at_start) emit_reset_sequence(*this);
    Invocation& root = reader.prepare_root();
    if (settings.text_mode) push_text(root, ".text\n");
    run_invocation(root);
  } catch (const FatalEnd&) {
    // The message is written; the status is 1.
  } catch (const std::bad_alloc&) {
    err.write("memory too small\n");
    status_ = kStatusFatal;
  }
  return status_;
}

void Assembler::report_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_formatted(err, format, args);
  va_end(args);
  note_error();
}

void Assembler::warn(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_formatted(err, format, args);
  va_end(args);
}

void Assembler::fatal(const char* message) {
  err.write(message);
  status_ = kStatusFatal;
  throw FatalEnd{};
}

}  // namespace pixasm
