/*
 * Turns a command line into one traced picture and an exit status. Arguments become an Options
 * value whose trace part goes to the Tracer; the picture's bytes are read whole, decoded, traced,
 * and either the code or its source is written out. The output is touched only after the trace has
 * succeeded, so a refused option or a bad picture leaves an existing target as it was. Helpers
 * report failure by returning false with a message in a shared error string, which run_pixtrace
 * prints with its own prefix and turns into the exit status.
 */
#include "trace/cli.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

#include "stream/output_file.h"
#include "trace/tracer.h"

namespace pixtrace {
namespace {

// Goes to the error stream after a refused command line and to the output with -h. The range for
// --colors is written out again in parse_arguments, so a change there has to be made here too.
constexpr const char* kUsage =
    "usage: pixtrace [options] PICTURE\n"
    "  turns a PNG or JPEG picture into NAPLPS code that draws it\n"
    "  -o OUT             the code goes to OUT ('-': standard output); default: the\n"
    "                     picture's base name with .nap (.pix with -s) here\n"
    "  --max-bytes N      at most N bytes of code (default 8192)\n"
    "  --colors K         K colours, 2-16 (default: searched)\n"
    "  -t, --terminal NAME  auto, standard, strict or prodigy (default auto: standard)\n"
    "  --fit contain|cover  the whole picture with bars, or the area filled (default contain)\n"
    "  --dither           ordered dithering on a fixed palette (prodigy)\n"
    "  -7, -8             7-bit or 8-bit coding (default 8-bit)\n"
    "  -s                 write the assembler source instead of the code\n"
    "  -v                 report bytes, colours, shapes and the time at 1200 bit/s\n"
    "  -h, --help         this text; --version the version\n";

// A picture file larger than this is refused before it is read whole.
constexpr size_t kMaxFileBytes = 512u * 1024 * 1024;

// The output stays unset until -o is given, so a default name can be made later, when both the
// picture's name and -s are known whatever their order.
struct Options {
  std::string input;
  std::optional<std::string> output;
  TraceOptions trace;
  bool source = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
};

// Takes the whole text as one decimal number or refuses it: "12k" stops at the k and fails. The
// empty text needs its own test, since strtol would answer 0 with nothing left over. `value` is
// set only on success.
bool parse_number(const std::string& text, long min, long max, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol leaves errno alone when it succeeds, so an older error would otherwise look like an
  // overflow.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < min || v > max) return false;
  value = v;
  return true;
}

// Goes through the arguments once, left to right; a repeated option overrides the earlier one,
// while a second picture is refused. An error stops the parse even when -h came before it.
bool parse_arguments(std::span<const std::string> args, Options& o, std::string& error) {
  bool have_input = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option with a value: "--name VALUE" or "--name=VALUE".
    auto value_of = [&](const char* name, std::string& v) {
      const size_t n = std::strlen(name);
      if (a == name) {
        if (i + 1 >= args.size()) {
          error = std::string(name) + " needs a value";
          // -1 is not zero, so the caller's branch for this option is entered and must test for it
          // before using v.
          return -1;
        }
        // Stepping i here keeps the loop from reading the value as an argument of its own. The
        // value may begin with a dash, which lets "-o -" name the standard output.
        v = args[++i];
        return 1;
      }
      // The '=' must follow the name directly: "--colors=4" gives "4", while "--colorsx=4" falls
      // through to the unknown options.
      if (a.size() > n && a.compare(0, n, name) == 0 && a[n] == '=') {
        v = a.substr(n + 1);
        return 1;
      }
      return 0;
    };
    std::string v;
    int got = 0;
    if ((got = value_of("-o", v)) != 0) {
      if (got < 0) return false;
      o.output = v;
    } else if ((got = value_of("--max-bytes", v)) != 0) {
      long n = 0;
      if (got < 0) return false;
      if (!parse_number(v, 1, 1L << 30, n)) {
        error = "--max-bytes takes a number of bytes from 1 to 1073741824: " + v;
        return false;
      }
      o.trace.max_bytes = static_cast<size_t>(n);
    } else if ((got = value_of("--colors", v)) != 0) {
      long n = 0;
      if (got < 0) return false;
      if (!parse_number(v, 2, 16, n)) {
        error = "--colors takes a number from 2 to 16: " + v;
        return false;
      }
      o.trace.colours = static_cast<int>(n);
    } else if ((got = value_of("--terminal", v)) != 0 || (got = value_of("-t", v)) != 0) {
      if (got < 0) return false;
      if (v == "auto") {
        o.trace.profile = pixterm::ProfileId::Standard;
      } else if (auto id = pixterm::find_profile(v)) {
        o.trace.profile = *id;
      } else {
        error = "unknown terminal: " + v + " (auto, standard, strict or prodigy)";
        return false;
      }
    } else if ((got = value_of("--fit", v)) != 0) {
      if (got < 0) return false;
      if (v == "contain") o.trace.fit = Fit::Contain;
      else if (v == "cover") o.trace.fit = Fit::Cover;
      else {
        error = "--fit takes contain or cover: " + v;
        return false;
      }
    } else if (a == "--dither") {
      o.trace.dither = true;
    } else if (a == "-7") {
      o.trace.eight_bit = false;
    } else if (a == "-8") {
      o.trace.eight_bit = true;
    } else if (a == "-s") {
      o.source = true;
    } else if (a == "-v") {
      o.verbose = true;
    } else if (a == "-h" || a == "--help") {
      o.help = true;
    } else if (a == "--version") {
      // A lone "-" is too short for this test and becomes the picture's name, meaning standard
      // input.
      o.version = true;
    } else if (a.size() > 1 && a[0] == '-') {
      error = "unknown option: " + a;
      return false;
    } else {
      if (have_input) {
        error = "one picture at a time";
        return false;
      }
      o.input = a;
      have_input = true;
    }
  }
  // Help and version need no picture, so its absence counts only without them.
  if (!have_input && !o.help && !o.version) {
    error = "no picture named";
    return false;
  }
  return true;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Reads to the end of the input in blocks, so pipes of unknown length work too. After a failure
// `bytes` may hold part of the data.
bool read_file(const std::string& name, int in_fd, std::vector<uint8_t>& bytes, std::string& error) {
  const bool standard = name == "-";
  const int fd = standard ? in_fd : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  bytes.clear();
  uint8_t buf[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is tried again, not reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    // Tested before the block is added, so the buffer never holds more than the limit.
    if (bytes.size() + static_cast<size_t>(n) > kMaxFileBytes) {
      error = "the file is too large (more than 512 MB)";
      ok = false;
      break;
    }
    bytes.insert(bytes.end(), buf, buf + n);
  }
  // The standard input belongs to the caller and stays open.
  if (!standard) ::close(fd);
  return ok;
}

// Writes `data` into a new file beside `target` that then replaces it.
bool write_whole(const std::string& target, const std::string& data, std::string& error) {
  pixstream::OutputFile file;
  // Each step runs only if the one before it succeeded, so the target is replaced only once all
  // the data has been written.
  if (!file.open(target) || !file.write_all(data.data(), data.size()) || !file.commit()) {
    // The reason is taken before discard, whose own calls could change errno.
    error = errno != 0 ? std::strerror(errno) : "write failed";
    file.discard();
    return false;
  }
  return true;
}

// Drops the directories and the last extension: "pics/a.b.png" gives "a.b.nap", in the current
// directory. Without a slash, npos + 1 wraps to 0 and the whole name is kept.
std::string default_output(const std::string& input, bool source) {
  std::string base = input == "-" ? "stdin" : input.substr(input.find_last_of('/') + 1);
  const size_t dot = base.find_last_of('.');
  // A dot at the front is part of the name, so ".png" becomes ".png.nap", not a bare ".nap".
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  return base + (source ? ".pix" : ".nap");
}

}  // namespace

int run_pixtrace(std::span<const std::string> args, int in_fd, std::FILE* out, std::FILE* err) {
  Options o;
  std::string error;
  if (!parse_arguments(args, o, error)) {
    std::fprintf(err, "pixtrace: %s\n%s", error.c_str(), kUsage);
    return kExitUsage;
  }
  if (o.help) {
    std::fputs(kUsage, out);
    return kExitOk;
  }
  if (o.version) {
    std::fputs("pixtrace 1.0\n", out);
    return kExitOk;
  }
  const auto started = std::chrono::steady_clock::now();
  std::vector<uint8_t> bytes;
  const std::string shown = o.input == "-" ? "standard input" : quoted(o.input);
  if (!read_file(o.input, in_fd, bytes, error)) {
    std::fprintf(err, "pixtrace: cannot read %s: %s\n", shown.c_str(), error.c_str());
    return kExitInput;
  }
  Picture picture;
  if (!read_picture(bytes, picture, error)) {
    std::fprintf(err, "pixtrace: %s: %s\n", shown.c_str(), error.c_str());
    return kExitInput;
  }
  bytes = {};
  Tracer tracer(o.trace);
  TraceResult result;
  if (!tracer.trace(picture, result, error)) {
    std::fprintf(err, "pixtrace: %s: %s\n", shown.c_str(), error.c_str());
    return kExitInput;
  }
  const std::string& data = o.source ? result.source : result.code;
  const std::string target = o.output ? *o.output : default_output(o.input, o.source);
  if (target == "-") {
    // The stream may buffer, so a full disk or closed pipe can show only at the flush.
    if (std::fwrite(data.data(), 1, data.size(), out) != data.size() || std::fflush(out) != 0) {
      std::fprintf(err, "pixtrace: cannot write the standard output: %s\n", std::strerror(errno));
      return kExitOutput;
    }
  } else if (!write_whole(target, data, error)) {
    std::fprintf(err, "pixtrace: cannot write %s: %s\n", quoted(target).c_str(), error.c_str());
    return kExitOutput;
  }
  // The report goes to the error stream to stay out of code sent to the output. Its size and time
  // are those of the code even with -s: 8192 bytes take 68.3 s.
  if (o.verbose) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // 1200 bit/s with a start and a stop bit to each byte: 120 bytes a second.
    std::fprintf(err,
                 "pixtrace: %zu bytes, %d colours, %zu shapes, %.1f s at 1200 bit/s "
                 "(smallest region %d cells, tolerance %.1f; traced in %.2f s)\n",
                 result.code.size(), result.colours, result.shapes + 1, static_cast<double>(result.code.size()) / 120.0,
                 result.settings.min_area, result.settings.tolerance, seconds);
  }
  return kExitOk;
}

}  // namespace pixtrace
