// Command line of the disassembler: the option scan, the factor check, the
// usage text, the exit statuses, and the entry that runs a whole listing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dis/listing_options.h"
#include "stream/output_file.h"
#include "stream/stream.h"

namespace pixdis {

inline constexpr std::string_view kVersion = "1.00";
inline constexpr std::string_view kProgramName = "pixdis";

// Exit statuses: the numbers are the program's interface.
enum class ExitStatus : int {
  Ok = 0,
  Usage = 1,      // no input name, or a refused factor
  NotFound = 2,   // an input could not be opened
  Output = 3,     // listing output not opened or not written
  BadOption = 4,  // option letter not in the table
};

// Outcome of the option scan: go on with the listing, or end at once with
// `status`.
struct ParseOutcome {
  bool run;
  ExitStatus status;
};

// Reads every argument after argv[0] into `options`; name patterns among
// the inputs are expanded. Usage and errors go to `err`.
ParseOutcome parse_options(int argc, char** argv, ListingOptions& options, pixstream::ByteOutput& err);

// A factor is a power of two from 4 to 8192. Otherwise writes
// "<label> number error [<value>]" to `err` and answers false.
bool check_factor(int16_t value, std::string_view label, pixstream::ByteOutput& err);

// The decimal number of "-s#", "-c#" and "-a#": blanks and tabs skipped, one
// sign, digits up to the first non-digit, 16-bit arithmetic.
int16_t parse_factor_number(const char* text);

void print_usage(const ListingOptions& options, pixstream::ByteOutput& err);

// Appends `name` to `names`, or, when it holds "*", "?" or "[", the entries
// of its directory that match it, in ascending byte order, each with the
// pattern's directory part. A pattern matching nothing is appended as typed.
void expand_input_name(const std::string& name, std::vector<std::string>& names);

// The whole program: options, output, one listing per input. `in` is the
// standard input ("-"), `out` the standard output, `err` the error stream;
// `stdin_file` is the file the standard input reads, if any (an -o naming
// it, or naming an input file, is refused). A listing file replaces the old
// one at the end, unless nothing was listed and an input was missing, or a
// read failed: the old file then stays as it was. Answers the exit status.
int run_pixdis(int argc, char** argv, pixstream::ByteInput& in, pixstream::ByteOutput& out, pixstream::ByteOutput& err,
               const pixstream::FileId& stdin_file = {});

}  // namespace pixdis
