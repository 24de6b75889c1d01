// pixrender's command line and run: each input file is read whole, drawn
// as the terminal it was made for (or the one asked for) shows it, and
// written as a PNG picture or an SVG drawing, still or progressively drawn.
// An output is written whole or not at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "terminal/profile.h"

namespace pixrender {

enum class Format : uint8_t { Png, Svg };

// The program's exit statuses.
enum ExitStatus : int {
  kExitOk = 0,           // every input drawn
  kExitUsage = 1,        // the command line was refused; nothing written
  kExitInput = 2,        // an input could not be read (the others were drawn)
  kExitOutput = 3,       // an output could not be written
};

struct Options {
  std::vector<std::string> inputs;  // "-" is the standard input
  std::optional<std::string> output;  // -o: "-" is the standard output
  std::optional<std::string> directory;  // -d
  std::optional<Format> format;  // -f
  int32_t width = 1024;          // -w; the height is three quarters of it
  bool binary = false;           // -b: accepted as pixdis takes it; 0x1A never ends the code
  bool animate = false;          // -a, --animate
  std::optional<pixterm::ProfileId> terminal;  // -t, --terminal; none: auto
  bool list_terminals = false;   // --terminal list
  bool verbose = false;          // -v: the terminal of each input, on the standard error
  bool smooth = false;           // --smooth: anti-aliased
  bool help = false;             // -h, --help
  bool version = false;          // --version
  bool limits = false;           // --limits

  int32_t height() const { return width * 3 / 4; }
};

inline constexpr int32_t kMinWidth = 16;
inline constexpr int32_t kMaxWidth = 8192;
// --smooth paints a PNG at up to 4 times its size, within this many pixels.
inline constexpr int64_t kSmoothPixels = int64_t{4096} * 3072;

// How many times the picture's size a smooth PNG of that width is painted at.
int32_t smooth_factor(int32_t width);

// Reads the arguments after the program name. False with a message (without
// the program name) when the command line is refused.
bool parse_arguments(std::span<const std::string> args, Options& options, std::string& error);

// The usage text (for -h on the standard output, after a refused command
// line on the standard error).
const char* usage_text();

// The lines of --terminal list.
std::string terminal_list();

// The format an output takes: -f, else the -o name's extension, else PNG.
Format output_format(const Options& options);
// Where the picture of an input goes without -o: its base name with the
// extension of the format, in the current directory or in -d.
std::string output_name(const Options& options, const std::string& input);
// Without -o, two inputs whose pictures would take one name (a/x.nap and
// b/x.nap, or one input named twice): a message naming them, else empty.
// Such a command line is refused before anything is drawn.
std::string output_clash(const Options& options);
// The whole program on the given streams: parses the command line, draws
// every input and answers the exit status.
int run_pixrender(std::span<const std::string> args, int in_fd, std::FILE* out, std::FILE* err);

}  // namespace pixrender
