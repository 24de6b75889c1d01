// The messages of an assembler run on standard error and the exit status
// they leave.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "asm/io.h"

namespace pixasm {

// Exit statuses of pixasm; the numbers are the program's interface.
enum class ExitStatus : int {
  Ok = 0,
  Fatal = 1,          // out of memory, output not opened or not written
  ErrorReported = 2,  // the run completed but reported an error
};
// The status a run leaves with both: a fatal end outranks a reported
// error, which outranks none.
ExitStatus combine_status(ExitStatus a, ExitStatus b);
// The name the status had before it became an enum.
inline constexpr ExitStatus kStatusOk = ExitStatus::Ok;

// A place in the source: line and column from 1, the column counted in
// characters (a two-byte Shift-JIS character is one). Line 0 is no place.
struct Place {
  uint32_t line = 0;
  uint32_t column = 0;
};

class Diagnostics {
 public:
  // Thrown by fatal, caught where the run started.
  struct FatalEnd {};

  explicit Diagnostics(OutputStream& err) : err_(err) {}
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // An error message; the status becomes ErrorReported.
  void report_error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A warning; the status is unchanged.
  void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // A formatted message; the status is unchanged.
  void vreport(const char* format, va_list args);
  // An error message at a place of its own (not the reader's).
  void report_error_at(Place place, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // With -Places every message begins "LINE:COLUMN: ", the place *place
  // holds when it is given (none while place is null or holds line 0).
  void show_places(const Place* place) { place_ = place; }
  // A fatal message; the status becomes Fatal and FatalEnd is thrown.
  [[noreturn]] void fatal(const char* message);
  // The status becomes Fatal (a message was written elsewhere).
  void note_fatal() { status_ = ExitStatus::Fatal; }
  // Raises the status to ErrorReported; a fatal status stays.
  void note_error() {
    if (status_ == ExitStatus::Ok) status_ = ExitStatus::ErrorReported;
  }
  ExitStatus status() const { return status_; }
  OutputStream& stream() { return err_; }

 private:
  void write_place(Place place);

  OutputStream& err_;
  const Place* place_ = nullptr;
  ExitStatus status_ = ExitStatus::Ok;
};

}  // namespace pixasm
