// The pixasm command line and the program's run: option words are
// converted, collected and handled in command-line order; unless an option
// asked to stop, the source is then assembled.
#include "asm/cli.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "asm/assembler.h"

namespace pixasm {

namespace {

// Written to the output stream right after kBanner by -HELP, so it lands in the -OUTFILE file if
// that option came first.
constexpr std::string_view kUsage =
    "usage: pixasm [switch]\n"
    "switch:\n"
    "\t-Help\t\tthis help message\n"
    "\t-Reset\t\tappend '.reset'sequence at top of data\n"
    "\t-Ignorecase\tignore case\n"
    "\t-Bit8\t\t8bit coding\n"
    "\t-Text\t\ttext mode\n"
    "\t-Outfile FILE\toutput data to 'FILE'\n";

// What the option handlers share. The line member refers to the result that handle_options
// returns, so a handler takes effect at once and later options build on it.
struct OptionContext {
  CommandLine& line;
  OutputStream& out;
  OutputStream& err;
  const pixstream::FileId& input;

  void error(const char* format, const std::string& word) {
    err.print(format, word.c_str());
    // Combined rather than assigned, so that Fatal from an earlier failed -OUTFILE survives a
    // later option that is merely wrong.
    line.status = combine_status(line.status, ExitStatus::ErrorReported);
  }
};

using OptionHandler = void (*)(OptionContext& cx, const OptionRecord& option);

struct OptionRow {
  const char* name;
  OptionHandler handler;
};

void bad_option(OptionContext& cx, const OptionRecord& o) { cx.error("Bad Option [%s]\n", o.word); }

// A word without digits, such as "-SX", leaves the factor as it was and is no error. The zero test
// runs on the 16-bit result, so "-SX65536", which wraps to 0, is refused as well.
void set_scale(OptionContext& cx, const OptionRecord& o, int16_t* scale) {
  int16_t n;
  if (!option_number(o.word, &n)) return;
  if (n == 0) {
    cx.error("Illegal Scale Facter 0 [%s]\n", o.word);
    return;
  }
  *scale = n;
}

// Row order decides what an abbreviation means: "-R" is -RESET, and -RIGHT needs at least "-RI".
// Names must be in upper case, because the words compared with them are already converted. An
// array size larger than the number of rows would leave null names for find_option to read.
constexpr std::array<OptionRow, 13> kOptionTable = {{
    {"-HELP",
     [](OptionContext& cx, const OptionRecord&) {
       cx.out.write(kBanner);
       cx.out.write(kUsage);
       cx.line.stop_after_options = true;
     }},
    {"-RESET", [](OptionContext& cx, const OptionRecord&) { cx.line.settings.reset_at_start = true; }},
    {"-RIGHT",
     [](OptionContext& cx, const OptionRecord&) {
       cx.out.write(kBanner);
       cx.line.stop_after_options = true;
     }},
    // "-S" alone or with digits is refused rather than taken for "-SX".
    {"-S", bad_option},
    {"-SX", [](OptionContext& cx, const OptionRecord& o) { set_scale(cx, o, &cx.line.settings.x_scale); }},
    {"-SY", [](OptionContext& cx, const OptionRecord& o) { set_scale(cx, o, &cx.line.settings.y_scale); }},
    {"-SC",
     [](OptionContext& cx, const OptionRecord& o) { set_scale(cx, o, &cx.line.settings.color_scale); }},
    {"-IGNORECASE", [](OptionContext& cx, const OptionRecord&) { cx.line.settings.ignore_case = true; }},
    {"-BIT",
     [](OptionContext& cx, const OptionRecord& o) {
       // Stays 8 when the word has no digit, so plain "-BIT" means "-BIT8"; 7 is accepted and
       // changes nothing.
       int16_t bits = 8;
       option_number(o.word, &bits);
       if (bits == 8) {
         cx.line.settings.eight_bit = true;
       } else if (bits != 7) {
         cx.error("Illegal Character Bit Length [%s]\n", o.word);
       }
     }},
    {"-OUTFILE",
     [](OptionContext& cx, const OptionRecord& o) {
       // The name is used as typed. The input's own file would be emptied
       // before it is read: refused.
       if (o.argument != nullptr && pixstream::file_id(o.argument).same_as(cx.input)) {
         cx.err.print("Output file is the input [%s]\n", o.argument);
         cx.line.status = ExitStatus::Fatal;
         cx.line.stop_after_options = true;
         return;
       }
       if (o.argument == nullptr || !cx.out.reopen(o.argument)) {
         cx.err.print("Cannot open file [%s]\n", o.argument != nullptr ? o.argument : "(null)");
         // Assigned outright, since nothing outranks Fatal. The options after this one are still
         // handled.
         cx.line.status = ExitStatus::Fatal;
         cx.line.stop_after_options = true;
       }
     }},
    {"-TEXT", [](OptionContext& cx, const OptionRecord&) { cx.line.settings.text_mode = true; }},
    // Rows added after the first eleven stand behind them, so that every
    // abbreviation of an earlier option keeps its meaning.
    {"-PLACES", [](OptionContext& cx, const OptionRecord&) { cx.line.settings.places = true; }},
    {"-UTF",
     [](OptionContext& cx, const OptionRecord& o) {
       int16_t bits = 8;
       option_number(o.word, &bits);
       if (bits == 8) {
         cx.line.settings.utf8 = true;
       } else {
         cx.error("Illegal Character Encoding [%s]\n", o.word);
       }
     }},
}};

const OptionRow* find_option(std::string_view word) {
  size_t l = 0;
  while (l < word.size() && !(word[l] >= '0' && word[l] <= '9')) ++l;
  // Everything from the first digit on is cut off, so "-SX2" looks up "-SX". The row name must
  // begin with the stem, not the reverse, so a longer word such as "-TEXTS" matches no row.
  const std::string_view stem = word.substr(0, l);
  for (const OptionRow& row : kOptionTable) {
    if (std::string_view(row.name).starts_with(stem)) return &row;
  }
  return nullptr;
}

// Puts an -Outfile file in place, or keeps the old one: a run cut short, a
// failed read, or an error before any code was written leaves it as it was.
ExitStatus finish_output(ExitStatus status, bool read_failed, OutputStream& out, OutputStream& err) {
  out.flush();
  // An Ok run keeps its file even when no code was written; after a reported error at least one
  // byte must be there and the source must have been read whole.
  const bool keep = status == ExitStatus::Ok ||
                    (status == ExitStatus::ErrorReported && !read_failed && out.file_bytes() > 0);
  if (!out.finish(keep)) {
    err.write("Cannot write output\n");
    return ExitStatus::Fatal;
  }
  return status;
}

}  // namespace

std::string convert_word(std::string_view word) {
  std::string s(word);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c == '/') {
      c = '\\';
    }
  }
  return s;
}

std::vector<OptionRecord> collect_options(std::span<const char* const> args) {
  std::vector<OptionRecord> options;
  for (size_t i = 0; i < args.size(); ++i) {
    const char* w = args[i];
    // An empty word fails the first test, so w[1] is read only after a "-".
    if (w[0] != '-' || w[1] == '\0') continue;  // positional, or a lone "-"
    OptionRecord o;
    o.word = convert_word(w);
    // Recorded for every option, though only -OUTFILE uses it. The word is not skipped: the next
    // pass drops it as positional. The pointer refers to the caller's word, so a file name keeps
    // its case and slashes.
    if (i + 1 < args.size() && args[i + 1][0] != '-') o.argument = args[i + 1];
    options.push_back(std::move(o));
  }
  return options;
}

const char* match_option(std::string_view word) {
  const OptionRow* row = find_option(word);
  return row != nullptr ? row->name : nullptr;
}

bool option_number(std::string_view word, int16_t* value) {
  size_t i = 0;
  while (i < word.size() && !(word[i] >= '0' && word[i] <= '9')) ++i;
  // The value is left untouched here, which lets callers preset a default.
  if (i == word.size()) return false;
  uint16_t n = 0;
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) {
    // Wraps modulo 65536 instead of failing, and the signed result can be negative: "40000" gives
    // -25536.
    n = static_cast<uint16_t>(n * 10 + static_cast<uint16_t>(word[i] - '0'));
  }
  *value = static_cast<int16_t>(n);
  return true;
}

CommandLine handle_options(std::span<const char* const> args, OutputStream& out,
                           OutputStream& err, const pixstream::FileId& input) {
  CommandLine line;
  OptionContext cx{line, out, err, input};
  for (const OptionRecord& o : collect_options(args)) {
    if (const OptionRow* row = find_option(o.word)) {
      row->handler(cx, o);
    } else {
      bad_option(cx, o);
    }
  }
  return line;
}

ExitStatus run_pixasm(int argc, const char* const* argv, InputStream& input, OutputStream& out,
                      OutputStream& err) {
  try {
    std::span<const char* const> args;
    // With argc 0 or 1 the span stays empty and argv is not touched.
    if (argc > 1) args = std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1));
    // Options come first because the Assembler copies the settings and decides on UTF-8 conversion
    // in its constructor.
    CommandLine line = handle_options(args, out, err, input.file());
    ExitStatus status = line.status;
    bool read_failed = false;
    // A stopped run still reaches finish_output, so "-Outfile F -Help" ends Ok and keeps the usage
    // text in F.
    if (!line.stop_after_options) {  // else the source is not read
      auto as = std::make_unique<Assembler>(line.settings, input, out, err);
      status = combine_status(status, as->run());
      if (const int e = input.read_error(); e != 0) {
        err.print("Cannot read input [%s]\n", std::strerror(e));
        status = combine_status(status, ExitStatus::ErrorReported);
        // Passed on separately because ErrorReported alone would let finish_output keep a file
        // that already holds some code.
        read_failed = true;
      }
    }
    return finish_output(status, read_failed, out, err);
  } catch (const std::bad_alloc&) {
    // Reached when memory runs out in option handling or while the Assembler is built;
    // Assembler::run catches its own bad_alloc and returns Fatal.
    err.write("memory too small\n");
    out.finish(false);
    return ExitStatus::Fatal;
  }
}

}  // namespace pixasm
