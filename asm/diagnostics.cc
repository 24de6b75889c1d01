/*
 * Formats messages onto the error stream and keeps the exit status they lead to. Each reporting
 * method writes the source place first, if places are shown, then the text, and then raises the
 * status where the message calls for it. A fatal message also throws, which ends the run at
 * whoever catches FatalEnd.
 */
#include "asm/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace pixasm {
namespace {

void write_formatted(OutputStream& stream, const char* format, va_list args) {
  char text[512];
  va_list again;
  // The first vsnprintf uses up args, so a second pass over a long message needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  // The count excludes the terminator: 511 characters still fit, 512 take the heap path. A
  // negative count, a formatting failure, writes nothing.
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

ExitStatus combine_status(ExitStatus a, ExitStatus b) {
  if (a == ExitStatus::Fatal || b == ExitStatus::Fatal) return ExitStatus::Fatal;
  if (a == ExitStatus::ErrorReported || b == ExitStatus::ErrorReported) return ExitStatus::ErrorReported;
  return ExitStatus::Ok;
}

void Diagnostics::write_place(Place place) {
  if (place.line == 0) return;
  // Two ten-digit numbers with their punctuation take 23 characters, so the text is never cut.
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%u:%u: ", place.line, place.column);
  err_.write(text, static_cast<size_t>(n));
}

void Diagnostics::report_error(const char* format, ...) {
  if (place_ != nullptr) write_place(*place_);
  va_list args;
  va_start(args, format);
  write_formatted(err_, format, args);
  va_end(args);
  note_error();
}

void Diagnostics::report_error_at(Place place, const char* format, ...) {
  // Here place_ only tells whether places are shown; the one written is the argument.
  if (place_ != nullptr) write_place(place);
  va_list args;
  va_start(args, format);
  write_formatted(err_, format, args);
  va_end(args);
  note_error();
}

void Diagnostics::warn(const char* format, ...) {
  if (place_ != nullptr) write_place(*place_);
  va_list args;
  va_start(args, format);
  write_formatted(err_, format, args);
  va_end(args);
}

void Diagnostics::vreport(const char* format, va_list args) {
  if (place_ != nullptr) write_place(*place_);
  write_formatted(err_, format, args);
}

void Diagnostics::fatal(const char* message) {
  if (place_ != nullptr) write_place(*place_);
  err_.write(message);
  // Set before the throw, so the catcher only has to return status().
  status_ = ExitStatus::Fatal;
  throw FatalEnd{};
}

}  // namespace pixasm
