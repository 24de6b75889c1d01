// The pixasm command line: converting and collecting the option words,
// matching them against the option table, the banner and usage text, and
// the entry that runs the whole program on given streams.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/io.h"
#include "asm/settings.h"

namespace pixasm {

// The banner of -Help and -Right.
constexpr std::string_view kBanner =
    "pixasm version 1.0  NAPLPS picture code assembler\n"
    "(c) the pixtools developers\n";

// A command-line word as the options see it: "a"-"z" in upper case and
// every "/" as "\".
std::string convert_word(std::string_view word);

// One option word of the command line.
struct OptionRecord {
  std::string word;                  // converted
  const char* argument = nullptr;    // the next word, as typed, unless it begins with "-"
};

// The option words among args (the words after the program name), in
// order: words that begin with "-" and are longer than one character.
std::vector<OptionRecord> collect_options(std::span<const char* const> args);

// The name of the option-table row that a converted option word matches,
// or nullptr. The part of the word in front of its first digit must begin
// the name; the earliest row wins.
const char* match_option(std::string_view word);

// The decimal number that starts at the word's first digit, kept to 16
// bits; false when the word has no digit.
bool option_number(std::string_view word, int16_t* value);

// What the options decided.
struct CommandLine {
  Settings settings;
  bool stop_after_options = false;
  ExitStatus status = ExitStatus::Ok;  // ErrorReported after an option error, Fatal when -Outfile failed
};

// Handles every option word of args in order. The banner and usage go to
// out (which -Outfile re-opens), messages to err. An -Outfile that names
// `input` (the file the source is read from) is refused.
CommandLine handle_options(std::span<const char* const> args, OutputStream& out,
                           OutputStream& err, const pixstream::FileId& input = {});

// The whole program: argv[0] is the program name. Reads the source from
// input, writes the code to out (or the -Outfile file), messages to err;
// gives the exit status. An -Outfile file replaces the old one when the run
// ends, unless the run was cut short, a read failed, or an error was
// reported before any byte was written: then the old file stays as it was.
// The caller flushes the streams.
ExitStatus run_pixasm(int argc, const char* const* argv, InputStream& input, OutputStream& out,
                      OutputStream& err);

}  // namespace pixasm
