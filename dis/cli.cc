// Option scan, factor check, usage text, name patterns and the file loop.
#include "dis/cli.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "dis/decoder.h"
#include "dis/listing.h"
#include "dis/relisting.h"
#include "stream/output_file.h"

namespace pixdis {

namespace {

constexpr std::string_view kStdinName = "<stdin>";
constexpr std::string_view kStdoutName = "<stdout>";

// printf-style text to a stream; for messages, never for the listing.
__attribute__((format(printf, 2, 3))) void report(pixstream::ByteOutput& out, const char* format, ...) {
  // Messages of up to 255 characters are formatted here without touching the heap. vsnprintf
  // returns the full length even when it has cut the text, so that result also tells how large the
  // second buffer must be.
  char small[256];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out.write_all(small, static_cast<size_t>(n));
    return;
  }
  std::string text(static_cast<size_t>(n) + 1, '\0');
  // The first vsnprintf used up the argument list, so it has to be started again before the second
  // pass.
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  out.write_all(text.data(), static_cast<size_t>(n));
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_pattern(const std::string& name) {
  return name.find_first_of("*?[") != std::string::npos;
}

// A file descriptor closed when it goes out of scope.
class FileHandle {
 public:
  // Takes ownership of fd. A negative value is allowed and means there is nothing to close.
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  // Closes now; false when closing reports an error (data not written).
  bool close() {
    int fd = fd_;
    // Cleared before closing, so the destructor can't close the same number again after the system
    // has given it to another file.
    fd_ = -1;
    // Holding no descriptor counts as success, which lets a run that writes to the standard output
    // pass the same check.
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Opens an input for reading byte for byte; a directory is no input.
int open_input(const std::string& name) {
  // On success the caller owns the descriptor; -1 stands for every kind of failure.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // Opening a directory read-only succeeds, so only the file type tells it from a usable input.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One run of the program: the options, the listing writer and the decoder,
// with one reader for the standard input (kept for the whole run, as a
// second "-" goes on where the first stopped) and one for named files.
class Run {
 public:
  // Options, input and error stream are held by reference and must outlive the run. Members are
  // built in declaration order, so writer_ has to stay declared before decoder_, which receives
  // it.
  Run(const ListingOptions& options, pixstream::ByteOutput& listing, pixstream::ByteInput& in, pixstream::ByteOutput& err)
      : options_(options), writer_(listing), decoder_(options, writer_), in_(in), err_(err) {
    stdin_reader_.attach(&in_);
  }

  void list_all() {
    for (const std::string& name : options_.inputs) {
      if (writer_.failed()) return;
      if (name == "-") {
        const int before = in_.error();
        disassemble_file(kStdinName, stdin_reader_);
        if (before == 0) check_read(kStdinName, in_);
        continue;
      }
      FileHandle file(open_input(name));
      if (file.get() < 0) {
        report(err_, "Not found \"%s\"\n", name.c_str());
        status_ = ExitStatus::NotFound;
        continue;
      }
      pixstream::FdInput input(file.get());
      file_reader_.attach(&input);
      disassemble_file(name, file_reader_);
      file_reader_.attach(nullptr);
      check_read(name, input);
    }
  }

  // A read that failed ended the input early: its listing is not whole.
  bool read_failed() const { return read_failed_; }

  ListingWriter& writer() { return writer_; }
  ExitStatus status() const { return status_; }

 private:
  void check_read(std::string_view name, const pixstream::ByteInput& input) {
    if (input.error() == 0) return;
    report(err_, "Can't read \"%.*s\": %s\n", static_cast<int>(name.size()), name.data(),
           std::strerror(input.error()));
    status_ = ExitStatus::NotFound;
    read_failed_ = true;
  }

  void disassemble_file(std::string_view name, pixstream::BufferedReader& reader) {
    char line[64];
    int n = std::snprintf(line, sizeof line, "* Pixlens Ver %.*s", static_cast<int>(kVersion.size()),
                          kVersion.data());
    writer_.write_line(std::string_view(line, static_cast<size_t>(n)));
    std::string named = "* NAPLPS code file \"";
    named.append(name);
    if (options_.relist) {
      // The listing is read back as source: a line end or Ctrl-Z in the name
      // would end the comment (or the whole source) and turn the rest of the
      // name into statements.
      for (size_t i = named.size() - name.size(); i < named.size(); ++i) {
        // Only the name is scanned, from index 20 after the fixed prefix. Each such byte becomes
        // one '?', so the length doesn't change.
        if (named[i] == '\r' || named[i] == '\n' || named[i] == 0x1A) named[i] = '?';
      }
    }
    named.push_back('"');
    writer_.write_line(named);
    n = std::snprintf(line, sizeof line, "* Scale %d, Color value %d, Color Addr %d",
                      options_.scale_factor, options_.color_value_factor,
                      options_.color_address_factor);
    writer_.write_line(std::string_view(line, static_cast<size_t>(n)));
    n = std::snprintf(line, sizeof line, "* .scale %d,%d,%d", options_.scale_factor,
                      options_.scale_factor, options_.color_value_factor);
    writer_.write_line(std::string_view(line, static_cast<size_t>(n)));
    // The four header lines are common to both modes; from here relisting bypasses the decoder
    // completely.
    if (options_.relist) return relist_input(reader);
    decoder_.begin_input(reader);
    decoder_.decode_stream();
    writer_.end_line();
  }

  const ListingOptions& options_;
  // "-r": the input up to its end (its first 0x1A unless 0x1A is data),
  // listed to be assembled again.
  void relist_input(pixstream::BufferedReader& reader) {
    std::string code;
    // An empty span marks the end of the input. The span is fetched again after each skip, as the
    // loop must see the bytes that follow.
    for (std::span<const uint8_t> b = reader.buffered(); !b.empty(); b = reader.buffered()) {
      size_t n = b.size();
      bool end = false;
      if (!options_.sdc_is_data) {
        for (size_t i = 0; i < n; ++i) {
          if (b[i] == naplps::c0::SDC) {
            // Cuts the block just before the end mark, so the mark itself never reaches the
            // relister.
            n = i;
            end = true;
            break;
          }
        }
      }
      code.append(reinterpret_cast<const char*>(b.data()), n);
      // The end mark is consumed too, so that a later "-" starts behind it. With 10 bytes buffered
      // and 0x1A at index 4, 4 bytes are kept, 5 are skipped and 5 remain for the next read.
      reader.skip(end ? n + 1 : n);
      if (end) break;
    }
    if (relister_ == nullptr) relister_ = std::make_unique<Relister>(options_);
    const std::string lines = relister_->relist(code);
    for (size_t at = 0; at < lines.size();) {
      size_t eol = lines.find("\r\n", at);
      // A last line without a line end runs to the end of the text. For "ab\r\ncd" the ends are 2
      // and 6; at then becomes 8, past the size of 6, and the loop stops. Empty text writes no
      // line.
      if (eol == std::string::npos) eol = lines.size();
      writer_.write_line(std::string_view(lines).substr(at, eol - at));
      at = eol + 2;
    }
  }

  ListingWriter writer_;
  Decoder decoder_;
  std::unique_ptr<Relister> relister_;  // made on the first input with "-r"
  pixstream::ByteInput& in_;
  pixstream::ByteOutput& err_;
  pixstream::BufferedReader stdin_reader_;
  pixstream::BufferedReader file_reader_;
  ExitStatus status_ = ExitStatus::Ok;
  bool read_failed_ = false;
};

}  // namespace

// Reads leading blanks, one sign and digits, and stops at the first other character. Without
// digits the result is 0, which check_factor refuses.
int16_t parse_factor_number(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  uint16_t value = 0;
  // The value wraps at 16 bits instead of saturating: "65540" gives 4, and "40000" comes back as
  // -25536 after the final cast.
  for (; *p >= '0' && *p <= '9'; ++p) value = static_cast<uint16_t>(value * 10 + (*p - '0'));
  if (negative) value = static_cast<uint16_t>(-value);
  return static_cast<int16_t>(value);
}

bool check_factor(int16_t value, std::string_view label, pixstream::ByteOutput& err) {
  // Accepts powers of two from 4 to 8192, as clearing the lowest set bit must leave nothing: 64 &
  // 63 is 0, but 12 & 11 is 8. The range test is needed as well, because 0 would pass the bit
  // test.
  if (value >= 4 && value <= 8192 && (value & (value - 1)) == 0) return true;
  report(err, "%.*s number error [%d]\n", static_cast<int>(label.size()), label.data(), value);
  return false;
}

void print_usage(const ListingOptions& options, pixstream::ByteOutput& err) {
  report(err, "Pixlens V%.*s %s\n", static_cast<int>(kVersion.size()), kVersion.data(),
         "written by the pixtools developers");
  report(err, "Usage : %.*s [option] files\n", static_cast<int>(kProgramName.size()),
         kProgramName.data());
  report(err, "[option]\n");
  report(err, "  -o<file>  Output file\n");
  report(err, "  -b        0x1a is not EOF\n");
  report(err, "  -v        Varbos locking shift\n");
  report(err, "  -         Input stdin\n");
  // These three lines show the values held at this moment, so a factor given earlier on the
  // command line appears here in place of the initial one.
  report(err, "  -s#       Scale factor def.[%d]\n", options.scale_factor);
  report(err, "  -c#       Color value factor def.[%d]\n", options.color_value_factor);
  report(err, "  -a#       Color Addr. factor def.[%d]\n", options.color_address_factor);
}

// Appends at least one name in every case. A plain name is not looked up here; list_all reports it
// if it can't be opened.
void expand_input_name(const std::string& name, std::vector<std::string>& names) {
  if (!is_pattern(name)) {
    names.push_back(name);
    return;
  }
  size_t slash = name.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? name : name.substr(slash + 1);
  std::vector<std::string> found;
  if (DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      std::string_view entry_name = entry->d_name;
      if (entry_name == "." || entry_name == "..") continue;
      // No FNM_PERIOD: hidden entries match like any other.
      if (::fnmatch(pattern.c_str(), entry->d_name, 0) == 0) found.push_back(directory + entry->d_name);
    }
    ::closedir(dir);
  }
  if (found.empty()) {
    // This also lets a file really called "a[1]" be opened: its name doesn't match itself as a
    // pattern, but is passed on unchanged when nothing else matches.
    names.push_back(name);  // reported as not found later
    return;
  }
  // readdir promises no order. Sorting covers this pattern's matches only, so the order of the
  // arguments themselves is kept.
  std::sort(found.begin(), found.end());  // byte order
  names.insert(names.end(), found.begin(), found.end());
}

ParseOutcome parse_options(int argc, char** argv, ListingOptions& options, pixstream::ByteOutput& err) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone "-" is an input name, not an option. Inputs are only collected here, so an option
    // placed after a file name still applies to that file.
    if (arg[0] != '-' || arg[1] == '\0') {
      expand_input_name(arg, options.inputs);
      continue;
    }
    // The factor options read their number from here, attached to the letter. "-s 64" leaves this
    // text empty, gives 0 and is refused.
    const char* rest = arg + 2;
    switch (lower(arg[1])) {
      case 'o':
        // The name may be attached or be the next argument, which is then consumed even if it
        // starts with '-'. A final "-o" without a name changes nothing, and the listing goes to
        // the standard output.
        if (*rest != '\0') {
          options.output_name = rest;
          options.has_output_name = true;
        } else if (i + 1 < argc) {
          options.output_name = argv[++i];
          options.has_output_name = true;
        }
        break;
      // Switches don't combine: text after the letter is ignored, so "-bv" sets only this one.
      case 'b': options.sdc_is_data = true; break;
      case 'v': options.verbose_shifts = true; break;
      case 'r': options.relist = true; break;
      case 's':
        options.scale_factor = parse_factor_number(rest);
        if (!check_factor(options.scale_factor, "-S option", err)) return {false, ExitStatus::Usage};
        break;
      case 'c':
        options.color_value_factor = parse_factor_number(rest);
        if (!check_factor(options.color_value_factor, "-C option", err)) return {false, ExitStatus::Usage};
        break;
      case 'a':
        options.color_address_factor = parse_factor_number(rest);
        if (!check_factor(options.color_address_factor, "-A option", err)) return {false, ExitStatus::Usage};
        break;
      case '?':
        print_usage(options, err);
        return {false, ExitStatus::Ok};
      default:
        print_usage(options, err);
        report(err, "unknown option '%c'\n", arg[1]);
        return {false, ExitStatus::BadOption};
    }
  }
  // Reading the standard input needs an explicit "-". A pattern without matches doesn't end up
  // here, because it leaves its own text in the list.
  if (options.inputs.empty()) {
    print_usage(options, err);
    return {false, ExitStatus::Usage};
  }
  return {true, ExitStatus::Ok};
}

namespace {

ExitStatus run_listing(int argc, char** argv, pixstream::ByteInput& in, const pixstream::FileId& stdin_file,
                       pixstream::ByteOutput& out, pixstream::ByteOutput& err) {
  ListingOptions options;
  ParseOutcome outcome = parse_options(argc, argv, options, err);
  if (!outcome.run) return outcome.status;

  // The listing file is written beside the old one and replaces it at the
  // end; an output that is one of the inputs would be emptied before it is
  // read, and is refused before anything is read.
  pixstream::OutputFile file_output;
  if (options.has_output_name) {
    const pixstream::FileId target = pixstream::file_id(options.output_name);
    for (const std::string& name : options.inputs) {
      const pixstream::FileId input = name == "-" ? stdin_file : pixstream::file_id(name);
      if (target.same_as(input)) {
        report(err, "Outfile \"%s\" is an input file\n", options.output_name.c_str());
        return ExitStatus::Output;
      }
    }
    if (!file_output.open(options.output_name)) {
      report(err, "Can't open outfile \"%s\"\n", options.output_name.c_str());
      return ExitStatus::Output;
    }
  }
  pixstream::ByteOutput& listing = options.has_output_name ? static_cast<pixstream::ByteOutput&>(file_output) : out;

  Run run(options, listing, in, err);
  run.list_all();
  bool written = run.writer().flush();
  if (options.has_output_name) {
    // Nothing listed and an input missing, or an input cut short by a read
    // error: the old file stays as it was.
    const bool keep = !run.read_failed() && (run.status() == ExitStatus::Ok || file_output.written() > 0);
    if (!written || !keep) {
      file_output.discard();
    } else if (!file_output.commit()) {
      written = false;
    }
  }
  if (!written) {
    // A full disk or a closed pipe: the listing is incomplete.
    std::string name = options.has_output_name ? options.output_name : std::string(kStdoutName);
    report(err, "Can't write outfile \"%s\"\n", name.c_str());
    return ExitStatus::Output;
  }
  return run.status();
}

}  // namespace

int run_pixdis(int argc, char** argv, pixstream::ByteInput& in, pixstream::ByteOutput& out,
               pixstream::ByteOutput& err, const pixstream::FileId& stdin_file) {
  return static_cast<int>(run_listing(argc, argv, in, stdin_file, out, err));
}

}  // namespace pixdis
