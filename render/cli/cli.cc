/*
 * Runs the pixrender command: reads its arguments, then draws each input into a PNG or SVG output.
 * run_pixrender parses and checks the whole command line first, answers the options that only
 * print something, refuses inputs that would share an output name, and only then hands over to
 * Run. Run draws the inputs one after another with one glyph cache and one exit status, going on
 * after an input that fails. For each input the output is opened first, the code is then fed piece
 * by piece to a renderer made once the terminal is known, and the result is written and committed
 * last.
 */
#include "render/cli/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "render/input.h"
#include "render/raster/png.h"
#include "render/raster/raster.h"
#include "render/render.h"
#include "stream/output_file.h"
#ifdef PIXRENDER_HAVE_SVG
#include "render/svg/svg_writer.h"
#endif

namespace pixrender {

namespace raster = render::raster;

namespace {

constexpr const char* kProgram = "pixrender";
constexpr const char* kVersion = "1.0";

constexpr const char* kUsage =
    "Usage: pixrender [options] FILE...\n"
    "Draws NAPLPS picture code as a receiving terminal shows it, into PNG pictures\n"
    "or SVG drawings.\n"
    "\n"
    "  -o OUT         write the picture of the one input to OUT (- for standard output);\n"
    "                 OUT ends in .png or .svg unless -f gives the format\n"
    "  -d DIR         write each picture into DIR, named after its input (default .);\n"
    "                 DIR is made when it is missing\n"
    "  -f png|svg     output format (default: the extension of OUT, else png)\n"
    "  -w WIDTH       raster width in pixels, 16 to 8192 (default 1024); the height\n"
    "                 is three quarters of it\n"
    "  -t, --terminal NAME\n"
    "                 the terminal to draw as: auto (default: the one the file was\n"
    "                 made for), standard, strict or prodigy; list shows them\n"
    "  -v             say on standard error which terminal each input is drawn as,\n"
    "                 and why\n"
    "      --smooth   anti-aliased edges and text (for small pictures); a still PNG\n"
    "                 is then a full-colour picture\n"
    "  -b             0x1A is data (always: SDC does not end the code; the option\n"
    "                 is taken as pixdis takes it)\n"
    "  -a, --animate  show the picture drawn command by command at line speed, with\n"
    "                 waits and blinking: an animated PNG or an animated SVG\n"
    "      --limits   show the bounds of the work one picture may take at the width\n"
    "                 given with -w, and exit\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "A FILE of - reads the standard input. Without -o, dir/name.nap is drawn into\n"
    "name.png (or name.svg). Exit status: 0 every input drawn, 1 bad command line,\n"
    "2 an input could not be read, 3 an output could not be written. A picture that\n"
    "reaches a bound of its work is drawn up to there, with a message (status 0).\n";

// The line of --terminal list for auto, beside the profiles' own.
constexpr const char* kAutoSummary = "the terminal the file was made for: prodigy for Prodigy files, else standard";

// Digits only: no sign, no blanks, nothing after them.
bool parse_width(const std::string& text, int32_t& width) {
  // The first character is tested because from_chars would accept a minus sign. A number too large
  // for 32 bits sets ec, and text left over, as in 640px, leaves at short of end; width is changed
  // only on success.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  int32_t v = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc{} || at != end || v < kMinWidth || v > kMaxWidth) return false;
  width = v;
  return true;
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

// "auto, standard, strict or prodigy"
std::string terminal_names() {
  std::string names = "auto";
  for (size_t i = 0; i < pixterm::kProfiles.size(); ++i) {
    names += i + 1 < pixterm::kProfiles.size() ? ", " : " or ";
    names += pixterm::kProfiles[i].name;
  }
  return names;
}

bool parse_terminal(const std::string& value, Options& options, std::string& error) {
  // Sets a flag and lets the scan go on; parse_arguments then accepts the line without an input.
  // The value auto clears a terminal chosen earlier on the same line, so the last choice counts.
  if (value == "list") {
    options.list_terminals = true;
  } else if (value == "auto") {
    options.terminal.reset();
  } else if (const std::optional<pixterm::ProfileId> id = pixterm::find_profile(value)) {
    options.terminal = id;
  } else {
    error = "unknown terminal " + quote(value) + " (" + terminal_names() + "; list shows them)";
    return false;
  }
  return true;
}


// A path that ends in a slash gives an empty name, which output_name replaces.
std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool has_extension(const std::string& name, const char* ext) {
  const size_t n = std::strlen(ext);
  if (name.size() <= n) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[name.size() - n + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

using Feed = std::function<void(std::span<const uint8_t>)>;

// Reads a file descriptor to its end, handing each piece to `feed`; false
// with errno set on a read error.
// The input in the pieces it is read in; false with errno set when a read
// failed.
bool read_all(int fd, const Feed& feed) {
  pixstream::FdInput input(fd);
  pixstream::BufferedReader reader;
  reader.attach(&input);
  // An empty piece ends the loop both at the end of the input and after a failed read; the input's
  // own error code tells the two apart.
  for (std::span<const uint8_t> piece = reader.buffered(); !piece.empty(); piece = reader.buffered()) {
    feed(piece);
    reader.skip(piece.size());
  }
  // Set last and from the input, because feed runs the whole drawing between reads and may leave
  // another value in errno.
  errno = input.error();
  return input.error() == 0;
}

// One run of the program: the options, the fonts opened once, the streams.
class Run {
 public:
  // Options are held by reference and must outlive the Run. The format is settled here once, for
  // all inputs.
  Run(const Options& options, int in_fd, std::FILE* out, std::FILE* err)
      : options_(options), in_fd_(in_fd), out_(out), err_(err), format_(output_format(options)) {}

  // A directory that cannot be made ends the run before any input is opened. A failed input only
  // records its status, and the next one is still drawn.
  int draw_all() {
    if (options_.directory && !make_directory(*options_.directory)) return status_;
    for (const std::string& input : options_.inputs) draw(input);
    return status_;
  }

 private:
  // Keeps the highest status seen: an unreadable input (2) and an unwritable output (3) in one run
  // exit with 3, in whichever order they occur.
  void fail(int status, const std::string& message) {
    std::fprintf(err_, "%s: %s\n", kProgram, message.c_str());
    if (status > status_) status_ = status;
  }

  // -d: the directory and its parents are made when missing.
  bool make_directory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // No error from create_directories is not taken as proof that dir is a directory; a path that
    // turns out to be something else is reported as such.
    if (!ec && !std::filesystem::is_directory(dir, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) fail(kExitOutput, "cannot make the directory " + quote(dir) + ": " + ec.message());
    return !ec;
  }

  // Made when the first input is drawn and shared by the later ones. The cache lives behind a
  // pointer and is never replaced, so references to it stay good for the rest of the run.
  raster::GlyphCache& glyphs() {
    if (!glyphs_) glyphs_ = std::make_unique<raster::GlyphCache>(fonts_);
    return *glyphs_;
  }

  bool read_input(const std::string& name, const Feed& data) {
    if (name == "-") {
      if (read_all(in_fd_, data)) return true;
      fail(kExitInput, "cannot read the standard input: " + std::string(std::strerror(errno)));
      return false;
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      fail(kExitInput, "cannot read " + quote(name) + ": " + std::strerror(errno));
      return false;
    }
    const bool ok = read_all(fd, data);
    // close may change errno, so the read error is kept for the message.
    const int saved = errno;
    ::close(fd);
    if (!ok) fail(kExitInput, "cannot read " + quote(name) + ": " + std::strerror(saved));
    return ok;
  }

  // Opens the output of `input` at `path` ("-" is the standard output)
  // before the input is read: an output that is the input itself, or that
  // may not be written, is refused.
  bool open_output(const std::string& path, const std::string& input, pixstream::OutputFile& file) {
    // Leaves file unopened; write_output makes the same test on the path and writes to out_
    // instead.
    if (path == "-") return true;
    // The input is identified by the file behind it, or by the descriptor for standard input, so
    // another spelling of the same path is still recognised. The comparison comes before
    // file.open, so a refusal happens before the output is touched.
    const pixstream::FileId source = input == "-" ? pixstream::file_id(in_fd_) : pixstream::file_id(input);
    if (pixstream::file_id(path).same_as(source)) {
      fail(kExitOutput, "cannot write " + quote(path) + ": it is the input");
      return false;
    }
    if (!file.open(path)) {
      fail(kExitOutput, "cannot write " + quote(path) + ": " + std::strerror(errno));
      return false;
    }
    return true;
  }

  // Writes what `produce` writes into the opened output, which then
  // replaces its target (a device or a pipe is written as it comes).
  void write_output(const std::string& path, pixstream::OutputFile& file,
                    const std::function<bool(pixstream::BufferedWriter&)>& produce) {
    // Cleared so that a failure that sets no errno is reported without a reason, not with one left
    // from earlier work.
    errno = 0;
    if (path == "-") {
      pixstream::FileOutput sink(out_);
      pixstream::BufferedWriter writer(sink);
      // Written bytes may still sit in the stream's buffer; the flush brings out a late failure
      // such as a full disk.
      const bool ok = produce(writer) && std::fflush(out_) == 0 && !std::ferror(out_);
      if (!ok) fail(kExitOutput, "cannot write the standard output" + reason());
      return;
    }
    pixstream::FdOutput sink(file.fd());
    pixstream::BufferedWriter writer(sink);
    bool ok = produce(writer);
    int saved = errno;
    // Committed only when everything was produced. The error is saved right after each step that
    // can fail, since discard below may change errno before the message is built.
    if (ok && !file.commit()) {
      ok = false;
      saved = errno;
    }
    if (!ok) {
      file.discard();
      fail(kExitOutput, "cannot write " + quote(path) + reason(saved));
    }
  }

  // The default argument is evaluated at each call, so reason() reads errno as it stands there; 0
  // gives no text.
  static std::string reason(int e = errno) { return e != 0 ? ": " + std::string(std::strerror(e)) : ""; }

  // A picture that reached a bound of its work is drawn up to there, and
  // the bound is named.
  void report_bound(const std::string& input, const render::WorkBudget& budget) {
    // Only a message: the exit status stays as it is, because a picture cut short at a bound still
    // counts as drawn.
    if (!budget.spent()) return;
    const std::string name = input == "-" ? "the standard input" : quote(input);
    std::fprintf(err_, "%s: %s: the picture reached the bound of %s; it is drawn up to there\n", kProgram,
                 name.c_str(), render::describe(budget.reached(), budget.width(), budget.height()).c_str());
  }

  void draw(const std::string& input) {
    // A still PNG is painted op by op as the code is read, so that memory
    // does not grow with the code; the other outputs need the whole list.
    // A smooth one is painted larger and shrunk when it is written.
    // The picture's size is read once; the painted raster of a smooth PNG
    // is that size times the factor.
    const int32_t width = options_.width;
    const int32_t height = options_.height();
    const bool still_png = format_ == Format::Png && !options_.animate;
    // Above 1 only for a smooth still PNG. SVG and animated output are made at the plain size, so
    // painted_width and width are then equal.
    const int32_t factor = still_png && options_.smooth ? smooth_factor(width) : 1;
    const int32_t painted_width = width * factor;
    const int32_t painted_height = height * factor;
    render::RenderOptions ro;
    // DRCS and mask bodies draw their arcs as the painted raster does.
    raster::BufferRasteriser buffers(glyphs(), painted_width);
    ro.buffers = &buffers;
    // The work is counted on the raster that is painted.
    render::WorkBudget budget(painted_width, painted_height);
    ro.budget = &budget;
    render::DisplayList list;
    // These stay empty until the stage calls the function below, which fills them in order: the
    // painter works on the frame, and the renderer is given the painter. Being declared in that
    // order, they are destroyed in reverse, users first.
    std::optional<raster::FrameBuffer> frame;
    std::optional<raster::PaintingSink> painter;
    std::optional<render::CodeRenderer> renderer;
    const std::string path = options_.output ? *options_.output : output_name(options_, input);
    pixstream::OutputFile file;
    if (!open_output(path, input, file)) return;
    // The renderer is made once the input stage knows the terminal.
    render::InputStage stage(options_.terminal, [&](const render::Detection& d) -> render::CodeRenderer& {
      // The profile must be in ro before the renderer is built from it. The renderer gets a
      // painter only for a still PNG; otherwise it gets null, and the writers work from the list.
      ro.profile = d.profile;
      if (still_png) {
        frame.emplace(painted_width, painted_height, 0);
        painter.emplace(*frame, glyphs(), list);
      }
      return renderer.emplace(ro, list, still_png ? &*painter : nullptr);
    });
    // The whole file: a terminal goes on drawing after an SDC.
    if (!read_input(input, [&](std::span<const uint8_t> piece) { stage.feed(piece); })) return;
    // Has to come before the detection is reported and the output written. The PNG writers
    // dereference frame without a test, so the stage must have asked for the renderer by the time
    // this returns.
    stage.finish();
    if (options_.verbose) {
      const std::string name = input == "-" ? "the standard input" : quote(input);
      std::fprintf(err_, "%s: %s: %s\n", kProgram, name.c_str(), render::describe(stage.detection()).c_str());
    }
    if (format_ == Format::Svg) {
#ifdef PIXRENDER_HAVE_SVG
      render::svg::SvgOptions so;
      so.width = width;
      so.height = height;
      so.animate = options_.animate;
      so.crisp_edges = !options_.smooth;
      so.fonts.latin = fonts_.latin;
      so.fonts.japanese = fonts_.japanese;
      // The same budget that counted the drawing goes on counting while the SVG is written.
      so.budget = &budget;
      write_output(path, file, [&](pixstream::BufferedWriter& out) { return render::svg::write_svg(list, so, out); });
      report_bound(input, budget);
#else
      // In a build without the SVG writer the input is still read, and the run ends with the
      // output status and this message.
      fail(kExitOutput, "svg output not available: cannot write " + quote(path));
#endif
      return;
    }
    write_output(path, file, [&](pixstream::BufferedWriter& out) {
      if (options_.animate) {
        raster::AnimationOptions ao;
        ao.budget = &budget;
        return raster::write_animated_png(list, glyphs(), width, height, out, ao);
      }
      // The frame is factor times the output in each direction and is shrunk here. The colours
      // come from the map as it stands after the whole code has been read.
      if (options_.smooth) return raster::write_smooth_png(*frame, raster::palette_of(list.final_map), factor, out);
      return raster::write_png(*frame, raster::palette_of(list.final_map), out);
    });
    // Comes after the writing because an animation is drawn from the list at that point, on the
    // same budget, and may reach a bound only then.
    report_bound(input, budget);
  }

  const Options& options_;
  int in_fd_;
  std::FILE* out_;
  std::FILE* err_;
  Format format_;
  raster::FontOptions fonts_;
  std::unique_ptr<raster::GlyphCache> glyphs_;
  int status_ = kExitOk;
};

}  // namespace

const char* usage_text() { return kUsage; }

bool parse_arguments(std::span<const std::string> args, Options& options, std::string& error) {
  bool options_end = false;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    // An empty word and a lone - are inputs too, and after -- so is every word, even one like -o.
    if (options_end || a.size() < 2 || a[0] != '-') {
      options.inputs.push_back(a);
      continue;
    }
    if (a == "--") {
      options_end = true;
      continue;
    }
    if (a[1] == '-') {
      if (a == "--animate") {
        options.animate = true;
      } else if (a == "--smooth") {
        options.smooth = true;
      } else if (a == "--terminal" || a.rfind("--terminal=", 0) == 0) {
        std::string value;
        // The bare option is 10 characters long, so a longer word has its = at index 10 and its
        // value from 11: --terminal=strict gives strict. An empty value after the = is passed on
        // as it is.
        if (a.size() > 10) {
          value = a.substr(11);
        } else if (k + 1 < args.size()) {
          value = args[++k];
        } else {
          error = "option '--terminal' needs a value";
          return false;
        }
        if (!parse_terminal(value, options, error)) return false;
      } else if (a == "--help") {
        options.help = true;
      } else if (a == "--version") {
        options.version = true;
      } else if (a == "--limits") {
        options.limits = true;
      } else {
        error = "unknown option " + quote(a);
        return false;
      }
      continue;
    }
    // A cluster of one-letter options; one that takes a value takes the rest
    // of the argument, or the next argument.
    for (size_t i = 1; i < a.size(); ++i) {
      const char c = a[i];
      if (c == 'b' || c == 'a' || c == 'h' || c == 'v') {
        (c == 'b' ? options.binary : c == 'a' ? options.animate : c == 'h' ? options.help : options.verbose) = true;
        continue;
      }
      if (c != 'o' && c != 'd' && c != 'f' && c != 'w' && c != 't') {
        error = "unknown option " + quote(std::string("-") + c);
        return false;
      }
      std::string value;
      if (i + 1 < a.size()) {
        value = a.substr(i + 1);
      } else if (k + 1 < args.size()) {
        // Taken whatever it looks like: after -o, a following -d is the output's name and not an
        // option.
        value = args[++k];
      } else {
        error = "option " + quote(std::string("-") + c) + " needs a value";
        return false;
      }
      switch (c) {
        case 'o':
          // Can happen only with a separate empty argument, since an attached value has at least
          // one character.
          if (value.empty()) {
            error = "option '-o' needs a file name";
            return false;
          }
          options.output = value;
          break;
        case 'd':
          // output_name looks at the last character of the directory, so an empty one must not get
          // through.
          if (value.empty()) {
            error = "option '-d' needs a directory";
            return false;
          }
          options.directory = value;
          break;
        case 'f':
          if (value == "png") {
            options.format = Format::Png;
          } else if (value == "svg") {
            options.format = Format::Svg;
          } else {
            error = "unknown format " + quote(value) + " (png or svg)";
            return false;
          }
          break;
        case 't':
          if (!parse_terminal(value, options, error)) return false;
          break;
        // Only w arrives here, as the test above has turned away all letters without a case.
        default:
          if (!parse_width(value, options.width)) {
            error = "width must be a whole number from 16 to 8192, not " + quote(value);
            return false;
          }
          break;
      }
      // The value used up the rest of the word or the next argument; going on would read its
      // characters as options.
      break;
    }
  }
  // These need no input and skip the checks on combinations. They return only after the full scan,
  // so an unknown option after -h is still an error, and --limits sees a -w given after it.
  if (options.help || options.version || options.list_terminals || options.limits) return true;
  if (options.inputs.empty()) {
    error = "no input file";
    return false;
  }
  if (options.output && options.inputs.size() > 1) {
    error = "-o names the picture of one input, but " + std::to_string(options.inputs.size()) + " were given";
    return false;
  }
  if (options.output && options.directory) {
    error = "-o and -d cannot be used together";
    return false;
  }
  // A name that says neither format is not taken for a PNG picture.
  if (options.output && *options.output != "-" && !options.format && !has_extension(*options.output, ".png") &&
      !has_extension(*options.output, ".svg")) {
    error = "cannot tell the format of " + quote(*options.output) + ": name it .png or .svg, or give -f";
    return false;
  }
  if (options.smooth && options.animate && output_format(options) == Format::Png) {
    error = "--smooth draws still PNG pictures and SVG drawings, not animated PNG pictures";
    return false;
  }
  return true;
}

int32_t smooth_factor(int32_t width) {
  // Widened to 64 bits before the multiplication. A width of 1024 has 1024 * 768 = 786432 pixels,
  // which makes 12582912 at factor 4 and 7077888 at factor 3; the largest factor within
  // kSmoothPixels is taken, and 1 is returned even if the plain size is above it.
  const int64_t pixels = int64_t{width} * (width * 3 / 4);
  int32_t factor = 4;
  while (factor > 1 && pixels * factor * factor > kSmoothPixels) --factor;
  return factor;
}

std::string terminal_list() {
  std::string out;
  auto line = [&](std::string_view name, std::string_view summary) {
    out += name;
    // Summaries start at column 10: auto is followed by 6 blanks, while a name of 10 characters or
    // more gets one.
    out.append(name.size() < 10 ? 10 - name.size() : 1, ' ');
    out += summary;
    out += '\n';
  };
  line("auto", kAutoSummary);
  for (const pixterm::TerminalProfile& p : pixterm::kProfiles) line(p.name, p.summary);
  return out;
}



// An explicit -f wins over the extension of the output's name. Standard output without -f is PNG,
// and so is a name that does not end in .svg; parse_arguments has by then refused names that say
// neither format.
Format output_format(const Options& options) {
  if (options.format) return *options.format;
  if (options.output && *options.output != "-" && has_extension(*options.output, ".svg")) return Format::Svg;
  return Format::Png;
}

std::string output_name(const Options& options, const std::string& input) {
  std::string base = input == "-" ? "stdin" : base_name(input);
  const size_t dot = base.find_last_of('.');
  // Only the last extension goes: a.tar.nap becomes a.tar.png. A leading dot is part of the name,
  // so .nap becomes .nap.png.
  if (dot != std::string::npos && dot != 0) base.resize(dot);
  if (base.empty()) base = "picture";
  base += output_format(options) == Format::Svg ? ".svg" : ".png";
  if (!options.directory) return base;
  const std::string& dir = *options.directory;
  return dir.back() == '/' ? dir + base : dir + "/" + base;
}

// Compares the names that output_name gives: a/x.nap and b/x.txt both become x.png, and one input
// listed twice clashes with itself. With -o there is a single input, so nothing can clash.
std::string output_clash(const Options& options) {
  if (options.output) return {};
  std::vector<std::pair<std::string, const std::string*>> names;
  names.reserve(options.inputs.size());
  for (const std::string& input : options.inputs) names.emplace_back(output_name(options, input), &input);
  // Sorting puts equal names side by side, so comparing neighbours is enough. The stable sort
  // keeps clashing inputs in command line order for the message.
  std::stable_sort(names.begin(), names.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < names.size(); ++i) {
    if (names[i].first == names[i - 1].first) {
      return "inputs " + quote(*names[i - 1].second) + " and " + quote(*names[i].second) +
             " would both be drawn into " + quote(names[i].first);
    }
  }
  return {};
}

int run_pixrender(std::span<const std::string> args, int in_fd, std::FILE* out, std::FILE* err) {
  Options options;
  std::string error;
  if (!parse_arguments(args, options, error)) {
    std::fprintf(err, "%s: %s\n%s", kProgram, error.c_str(), kUsage);
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(kUsage, out);
    // The flush shows whether the buffered text got out; if not, the run ends with the output
    // status.
    return std::fflush(out) == 0 ? kExitOk : kExitOutput;
  }
  if (options.version) {
    std::fprintf(out, "%s %s\n", kProgram, kVersion);
    return std::fflush(out) == 0 ? kExitOk : kExitOutput;
  }
  if (options.list_terminals) {
    std::fputs(terminal_list().c_str(), out);
    return std::fflush(out) == 0 ? kExitOk : kExitOutput;
  }
  if (options.limits) {
    std::fputs(render::describe_all(options.width, options.height()).c_str(), out);
    return std::fflush(out) == 0 ? kExitOk : kExitOutput;
  }
  // Checked before Run opens anything, so no picture is written when two inputs would end up in
  // the same file.
  if (const std::string clash = output_clash(options); !clash.empty()) {
    std::fprintf(err, "%s: %s\n%s", kProgram, clash.c_str(), kUsage);
    return kExitUsage;
  }
  Run run(options, in_fd, out, err);
  return run.draw_all();
}

}  // namespace pixrender
