// Command line of the disassembler: the options record, the option scan,
// the factor check, the usage text, and the entry that runs a whole listing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stream/stream.h"

namespace pixdis {

inline constexpr std::string_view kVersion = "1.00";
inline constexpr std::string_view kProgramName = "pixdis";

// Exit statuses.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusUsage = 1;      // no input name, or a refused factor
inline constexpr int kStatusNotFound = 2;   // an input could not be opened
inline constexpr int kStatusOutput = 3;     // listing output not opened or not written
inline constexpr int kStatusBadOption = 4;  // option letter not in the table

// Settings of one run, fixed once the options have been read.
struct ListingOptions {
  std::string output_name;  // "-o"; empty: standard output
  bool has_output_name = false;
  bool verbose_shifts = false;  // "-v": list shifts and designations
  bool sdc_is_data = false;     // "-b": 0x1A does not end an input
  int16_t scale_factor = 256;          // "-s#"
  int16_t color_value_factor = 8;      // "-c#"
  int16_t color_address_factor = 16;   // "-a#"
  std::vector<std::string> inputs;     // in the order given; "-" is standard input
};

// Outcome of the option scan: go on with the listing, or end at once with
// `status`.
struct ParseOutcome {
  bool run;
  int status;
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
// standard input ("-"), `out` the standard output, `err` the error stream.
// Answers the exit status.
int run_pixdis(int argc, char** argv, pixstream::ByteInput& in, pixstream::ByteOutput& out, pixstream::ByteOutput& err);

}  // namespace pixdis
