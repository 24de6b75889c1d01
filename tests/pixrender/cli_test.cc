// pixrender's command line: the options read in process, then the program
// run end to end on files, standard streams and outputs that cannot be
// written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/cli/cli.h"
#include "tests/support/test_support.h"

namespace {

using pixrender::Format;
using pixrender::Options;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

namespace fs = std::filesystem;

// Tests pixrender's command line at two levels. The first tests fill an Options through this
// wrapper and compare its fields, the exact error text and the derived output names and formats in
// process. The later ones start the built binary with run_program and judge it by exit status,
// captured streams and the files left in a temporary directory that the Program fixture makes for
// each test. Pictures are judged mostly by head_of, which reads a PNG's leading bytes without
// decoding it. The expected statuses are 0 for success, 1 for a usage error, 2 for an unreadable
// input and 3 for an output that cannot be written.
bool parse(std::vector<std::string> args, Options& o, std::string& error) {
  return pixrender::parse_arguments(args, o, error);
}

TEST(CommandLine, ReadsOptionsClustersAndValues) {
  Options o;
  std::string error;
  // One call mixes the spellings: -ab sets two flags from one argument, -fsvg carries its value in
  // the same argument, and -w and -o take theirs from the next one.
  ASSERT_TRUE(parse({"-ab", "-w", "256", "-fsvg", "-o", "out.x", "in.nap"}, o, error)) << error;
  EXPECT_TRUE(o.animate);
  EXPECT_TRUE(o.binary);
  EXPECT_EQ(o.width, 256);
  // The height follows from the width at 4:3, so 256 gives 256 * 3 / 4 = 192 and the default 1024
  // gives 768.
  EXPECT_EQ(o.height(), 192);
  EXPECT_EQ(o.format, Format::Svg);
  EXPECT_EQ(o.output, "out.x");
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"in.nap"}));

  Options p;
  // A lone - is an input, not an option. After -- nothing is read as an option, so -w becomes a
  // file name, does not take a.nap as its value, and the width keeps its default of 1024.
  ASSERT_TRUE(parse({"-d", "pics", "--animate", "-", "--", "-w", "a.nap"}, p, error)) << error;
  EXPECT_EQ(p.directory, "pics");
  EXPECT_TRUE(p.animate);
  EXPECT_EQ(p.inputs, (std::vector<std::string>{"-", "-w", "a.nap"}));
  EXPECT_EQ(p.width, 1024);
  EXPECT_EQ(p.height(), 768);

  // The terminal: auto by default, a profile by name, auto again.
  const struct {
    std::vector<std::string> args;
    // Empty means auto, whether by default or by name. The row with -vtprodigy ends a cluster in
    // an option whose value is the rest of the argument, and the last row shows a later --terminal
    // undoing an earlier -t.
    std::optional<pixterm::ProfileId> terminal;
  } terminals[] = {
      {{"a.nap"}, std::nullopt},
      {{"-t", "strict", "a.nap"}, pixterm::ProfileId::Strict},
      {{"-vtprodigy", "a.nap"}, pixterm::ProfileId::Prodigy},
      {{"--terminal", "standard", "a.nap"}, pixterm::ProfileId::Standard},
      {{"--terminal=prodigy", "a.nap"}, pixterm::ProfileId::Prodigy},
      {{"-t", "prodigy", "--terminal", "auto", "a.nap"}, std::nullopt},
  };
  for (const auto& t : terminals) {
    Options o;
    ASSERT_TRUE(parse(t.args, o, error)) << error;
    EXPECT_EQ(o.terminal, t.terminal) << t.args[0];
  }
  Options v;
  // The upper-case extension of x.SVG has to be accepted here, since an extension that names no
  // format is refused.
  ASSERT_TRUE(parse({"-v", "--smooth", "-o", "x.SVG", "a.nap"}, v, error)) << error;
  EXPECT_TRUE(v.verbose);
  EXPECT_TRUE(v.smooth);
  Options l;
  // Listing the terminals needs no input file, and neither do --help and --version below; any
  // other command line without one is refused with "no input file".
  EXPECT_TRUE(parse({"--terminal", "list"}, l, error));
  EXPECT_TRUE(l.list_terminals);

  Options h;
  EXPECT_TRUE(parse({"--help"}, h, error));
  EXPECT_TRUE(h.help);
  Options n;
  EXPECT_TRUE(parse({"--version"}, n, error));
  EXPECT_TRUE(n.version);
}

TEST(CommandLine, RefusesBadCommandLines) {
  const struct {
    // The width rows pin down strict number reading. 4294967808 is 2^32 + 512, so a parser that
    // wrapped to 32 bits would see 512 and accept it. A strtol-style reader would skip the blank
    // in ' 512', take the sign of '+512' and stop early in '1e3' and '512 '. The row with -512
    // also shows that the argument after -w is its value even when it starts with a dash.
    std::vector<std::string> args;
    // Compared as a whole with the parser's error, which does not carry the "pixrender: " prefix
    // that the program's standard error shows.
    const char* message;
  } cases[] = {
      {{}, "no input file"},
      {{"-x", "a.nap"}, "unknown option '-x'"},
      {{"--colour", "a.nap"}, "unknown option '--colour'"},
      {{"-w", "15", "a.nap"}, "width must be a whole number from 16 to 8192, not '15'"},
      {{"-w8193", "a.nap"}, "width must be a whole number from 16 to 8192, not '8193'"},
      {{"-w", "1e3", "a.nap"}, "width must be a whole number from 16 to 8192, not '1e3'"},
      {{"-w", "-512", "a.nap"}, "width must be a whole number from 16 to 8192, not '-512'"},
      {{"-w", "+512", "a.nap"}, "width must be a whole number from 16 to 8192, not '+512'"},
      {{"-w", " 512", "a.nap"}, "width must be a whole number from 16 to 8192, not ' 512'"},
      {{"-w", "512 ", "a.nap"}, "width must be a whole number from 16 to 8192, not '512 '"},
      {{"-w", "4294967808", "a.nap"}, "width must be a whole number from 16 to 8192, not '4294967808'"},
      {{"a.nap", "-w"}, "option '-w' needs a value"},
      {{"-f", "gif", "a.nap"}, "unknown format 'gif' (png or svg)"},
      {{"-o", "x.png", "a.nap", "b.nap"}, "-o names the picture of one input, but 2 were given"},
      {{"-o", "x.png", "-d", "dir", "a.nap"}, "-o and -d cannot be used together"},
      {{"-t", "vt100", "a.nap"}, "unknown terminal 'vt100' (auto, standard, strict or prodigy; list shows them)"},
      {{"--terminal=", "a.nap"}, "unknown terminal '' (auto, standard, strict or prodigy; list shows them)"},
      {{"a.nap", "--terminal"}, "option '--terminal' needs a value"},
      {{"-o", "pic.gif", "a.nap"}, "cannot tell the format of 'pic.gif': name it .png or .svg, or give -f"},
      {{"-o", "picture", "a.nap"}, "cannot tell the format of 'picture': name it .png or .svg, or give -f"},
      {{"-o", ".png", "a.nap"}, "cannot tell the format of '.png': name it .png or .svg, or give -f"},
      {{"-a", "--smooth", "a.nap"}, "--smooth draws still PNG pictures and SVG drawings, not animated PNG pictures"},
  };
  for (const auto& c : cases) {
    // Fresh objects for each row, so that neither a field nor a message left by the row before can
    // satisfy the checks.
    Options o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error));
    EXPECT_EQ(error, c.message);
  }
  // A name is free when -f gives the format; a smooth animation is an SVG.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-f", "png", "-o", "picture", "a.nap"},
                                               std::vector<std::string>{"-a", "--smooth", "-o", "a.svg", "a.nap"}}) {
    Options o;
    std::string error;
    // The second row has no -f: the SVG format comes from the name a.svg. The check on --smooth
    // with -a must therefore use the format worked out from the output name, not just the option.
    EXPECT_TRUE(parse(args, o, error)) << error;
  }
  // The edges of the width range are taken.
  for (const char* w : {"16", "8192", "0000016"}) {
    Options o;
    std::string error;
    // Leading zeros leave the value alone: 0000016 is sixteen. Read as octal it would be 14, below
    // the minimum, and refused.
    EXPECT_TRUE(parse({"-w", w, "a.nap"}, o, error)) << w;
  }
}

TEST(CommandLine, NamesOutputsAfterInputs) {
  Options o;
  // Without -d the input's directories are dropped, so the picture lands in the current directory
  // and not beside its input.
  EXPECT_EQ(pixrender::output_name(o, "dir/sub/house.nap"), "house.png");
  EXPECT_EQ(pixrender::output_name(o, "plain"), "plain.png");
  // Just the last extension is replaced; a leading dot, as in .hidden below, does not start one.
  EXPECT_EQ(pixrender::output_name(o, "a.b.nap"), "a.b.png");
  EXPECT_EQ(pixrender::output_name(o, ".hidden"), ".hidden.png");
  EXPECT_EQ(pixrender::output_name(o, "-"), "stdin.png");
  // With or without the trailing slash, the directory and the name are joined by a single one.
  o.directory = "out/";
  o.format = Format::Svg;
  EXPECT_EQ(pixrender::output_name(o, "x/house.nap"), "out/house.svg");
  o.directory = "out";
  EXPECT_EQ(pixrender::output_name(o, "house"), "out/house.svg");
  // The format: -f, else the extension of -o, else PNG.
  Options f;
  EXPECT_EQ(pixrender::output_format(f), Format::Png);
  f.output = "pic.SVG";
  EXPECT_EQ(pixrender::output_format(f), Format::Svg);
  f.output = "-";
  EXPECT_EQ(pixrender::output_format(f), Format::Png);
  f.format = Format::Svg;
  EXPECT_EQ(pixrender::output_format(f), Format::Svg);
}

// --- the program ---

const std::string kProgram = PIXRENDER_PATH;

// A point at (100, 50) in 256ths, and a filled rectangle, as 7-bit code.
const std::string kPoint = testing_support::bytes("0E 26 48 66 62");
const std::string kRectangle = testing_support::bytes("0E 3C 52 50 40 33 40 40 40 51 44 40");

// The defaults are the answer for bytes that are not a PNG: is_png false and both sizes 0.
struct PngHead {
  bool is_png = false;
  uint32_t width = 0, height = 0;
  bool animated = false;
};

PngHead head_of(const std::string& png) {
  PngHead h;
  // The size check must come first, because the reads below use fixed offsets. 33 bytes are the
  // signature (8) and a whole IHDR chunk: length 4, type 4, data 13 and CRC 4.
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) return h;
  // PNG stores its numbers with the high byte first: 00 00 04 00 is 4 << 8 = 1024. Each char goes
  // through uint8_t before it is widened, or a byte of 0x80 and above would spread its sign bits
  // over the others where char is signed.
  auto be32 = [&](size_t at) {
    return (uint32_t{static_cast<uint8_t>(png[at])} << 24) | (uint32_t{static_cast<uint8_t>(png[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(png[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(png[at + 3])};
  };
  // The signature ends at byte 8 and the chunk length at 12, so the type stands at 12, the width
  // at 16 and the height at 20.
  h.is_png = png.compare(12, 4, "IHDR") == 0;
  h.width = be32(16);
  h.height = be32(20);
  // acTL is the type of the animation control chunk, which an animated PNG has and a still one
  // lacks.
  h.animated = png.find("acTL") != std::string::npos;
  return h;
}

// googletest builds a new fixture object for each test, so tests share no files and can run in any
// order. TearDown also runs after a failed assertion, so the directory goes away then too.
class Program : public ::testing::Test {
 protected:
  void SetUp() override { dir = testing_support::make_temp_dir(); }
  void TearDown() override { fs::remove_all(dir); }
  std::string path(const std::string& name) const { return dir + "/" + name; }
  // Lists directories as well as files, with names relative to dir. Comparing the whole list
  // therefore also catches a stray temporary file or a picture put in the wrong place.
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().lexically_relative(dir).string());
    // Directory iteration has no set order; sorting lets the tests write their lists down.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string dir;
};

TEST_F(Program, DrawsOneInputIntoTheNamedOutput) {
  write_file(path("point.nap"), kPoint);
  const auto r = run_program(kProgram, {"-o", path("pic.png"), path("point.nap")}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  const PngHead h = head_of(read_file(path("pic.png")));
  EXPECT_TRUE(h.is_png);
  EXPECT_EQ(h.width, 1024u);
  EXPECT_EQ(h.height, 768u);
  EXPECT_FALSE(h.animated);
  EXPECT_EQ(files(), (std::vector<std::string>{"pic.png", "point.nap"}));
}

TEST_F(Program, WritesStandardOutputFromStandardInput) {
  // The first - is the value of -o, the standard output; the second is the input, the standard
  // input, which is fed kRectangle.
  const auto r = run_program(kProgram, {"-w", "256", "-o", "-", "-"}, kRectangle);
  EXPECT_EQ(r.status, 0) << r.err;
  const PngHead h = head_of(r.out);
  EXPECT_TRUE(h.is_png);
  EXPECT_EQ(h.width, 256u);
  EXPECT_EQ(h.height, 192u);
  // The smallest and the largest width.
  const auto small = run_program(kProgram, {"-w", "16", "-o", "-", "-"}, kRectangle);
  EXPECT_EQ(head_of(small.out).height, 12u);
  // An SVG drawing on the standard output when asked for.
  const auto svg = run_program(kProgram, {"-f", "svg", "-o", "-", "-"}, kRectangle);
  EXPECT_EQ(svg.status, 0) << svg.err;
  EXPECT_NE(svg.out.find("<svg"), std::string::npos);
}

TEST_F(Program, NamesEachPictureAfterItsInput) {
  fs::create_directories(path("in"));
  fs::create_directories(path("pics"));
  write_file(path("in/one.nap"), kPoint);
  write_file(path("in/two.nap"), kRectangle);
  // In the current directory...
  auto r = run_program(kProgram, {"in/one.nap", "in/two.nap"}, "", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // ... or in -d, in the format -f asks for; a missing -d is made.
  r = run_program(kProgram, {"-d", path("pics"), "-f", "svg", path("in/one.nap")}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  // Neither new nor new/er exists yet, so both levels must be made, relative to the working
  // directory.
  r = run_program(kProgram, {"-d", "new/er", path("in/two.nap")}, "", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"in", "in/one.nap", "in/two.nap", "new", "new/er", "new/er/two.png",
                                               "one.png", "pics", "pics/one.svg", "two.png"}));
  EXPECT_TRUE(head_of(read_file(path("two.png"))).is_png);
}

TEST_F(Program, AnUnreadableInputIsReportedAndTheOthersDrawn) {
  write_file(path("good.nap"), kPoint);
  fs::create_directories(path("adir"));
  // The good file stands between the two bad ones, so it is drawn only if the first failure does
  // not end the run, and the last is reported only if the run goes on after it.
  const auto r = run_program(kProgram, {"missing.nap", "good.nap", "adir"}, "", dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("pixrender: cannot read 'missing.nap': No such file or directory"), std::string::npos) << r.err;
  // On Linux a directory can be opened for reading and fails when it is read, so this covers a
  // different failure from the missing file.
  EXPECT_NE(r.err.find("pixrender: cannot read 'adir': Is a directory"), std::string::npos) << r.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"adir", "good.nap", "good.png"}));
}

TEST_F(Program, AnOutputThatCannotBeWrittenLeavesNothing) {
  write_file(path("good.nap"), kPoint);
  // A full device: the write fails, nothing is left beside it.
  auto r = run_program(kProgram, {"-f", "png", "-o", "/dev/full", path("good.nap")}, "");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("pixrender: cannot write '/dev/full': No space left on device"), std::string::npos) << r.err;
  for (const auto& e : fs::directory_iterator("/dev")) {
    // Looks for a leftover named after the target with a dot on each side; the device's own name,
    // full, does not match.
    EXPECT_EQ(e.path().filename().string().find(".full."), std::string::npos) << e.path();
  }
  // The standard output on a full device.
  r = run_program("/bin/sh", {"-c", "exec \"$0\" -o - \"$1\" > /dev/full", kProgram, path("good.nap")}, "");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("pixrender: cannot write the standard output"), std::string::npos) << r.err;
  // A directory that cannot be made: a file stands in its way.
  r = run_program(kProgram, {"-d", path("good.nap/pics"), path("good.nap")}, "");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("pixrender: cannot make the directory '" + path("good.nap/pics") + "': Not a directory"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(files(), (std::vector<std::string>{"good.nap"}));
}

TEST_F(Program, ReplacesAnExistingPictureWhole) {
  write_file(path("good.nap"), kPoint);
  // The old content is no PNG, and head_of wants the signature at byte 0, so a file left alone or
  // appended to would fail.
  write_file(path("good.png"), "old");
  const auto r = run_program(kProgram, {"good.nap"}, "", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(head_of(read_file(path("good.png"))).is_png);
  EXPECT_EQ(files(), (std::vector<std::string>{"good.nap", "good.png"}));
}

TEST_F(Program, UsageErrorsWriteNothing) {
  write_file(path("good.nap"), kPoint);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-w", "8193", "good.nap"},
                                               std::vector<std::string>{"-o", "x.png", "good.nap", "good.nap"},
                                               std::vector<std::string>{"-q", "good.nap"},
                                               std::vector<std::string>{}}) {
    // The good input is named in the first three rows, so the file list below shows that a bad
    // command line is refused before anything is drawn.
    const auto r = run_program(kProgram, args, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("pixrender: "), std::string::npos);
    // A usage error prints the usage text on the standard error and leaves the standard output
    // empty; --help prints it on the standard output with status 0.
    EXPECT_NE(r.err.find("Usage: pixrender [options] FILE..."), std::string::npos);
  }
  EXPECT_EQ(files(), (std::vector<std::string>{"good.nap"}));
  const auto help = run_program(kProgram, {"--help"}, "");
  EXPECT_EQ(help.status, 0);
  // Searching backwards from position 0 can match nowhere but at the start, so this is a test for
  // a prefix.
  EXPECT_EQ(help.out.rfind("Usage: pixrender [options] FILE...", 0), 0u);
  const auto version = run_program(kProgram, {"--version"}, "");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "pixrender 1.0\n");
}

TEST_F(Program, DrawingGoesOnAfterAnSdc) {
  // SDC does nothing: the rectangle after it is drawn, with -b or without.
  const std::string code = testing_support::bytes("1A") + kRectangle;
  const auto plain = run_program(kProgram, {"-w", "64", "-o", "-", "-"}, code);
  const auto with_b = run_program(kProgram, {"-b", "-w", "64", "-o", "-", "-"}, code);
  // The picture of no code at all. Without it the equalities below would also hold if the
  // rectangle were never drawn.
  const auto empty = run_program(kProgram, {"-w", "64", "-o", "-", "-"}, "");
  const auto rect = run_program(kProgram, {"-w", "64", "-o", "-", "-"}, kRectangle);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, rect.out);
  EXPECT_EQ(with_b.out, rect.out);
  EXPECT_NE(plain.out, empty.out);
}

TEST_F(Program, AnimateWritesAnAnimatedPicture) {
  write_file(path("rect.nap"), kRectangle);
  const auto r = run_program(kProgram, {"-a", "-w", "128", "-o", path("rect.png"), path("rect.nap")}, "");
  EXPECT_EQ(r.status, 0) << r.err;
  const PngHead h = head_of(read_file(path("rect.png")));
  EXPECT_TRUE(h.is_png);
  EXPECT_TRUE(h.animated);
  EXPECT_EQ(h.width, 128u);
}

TEST_F(Program, ListsTheTerminalsAndSaysWhichOneDraws) {
  const auto list = run_program(kProgram, {"--terminal", "list"}, "");
  EXPECT_EQ(list.status, 0);
  std::string want = "auto      the terminal the file was made for: prodigy for Prodigy files, else standard\n";
  // Each name is padded to a column of ten: auto takes 6 blanks, prodigy 3. A profile name must
  // not be longer than ten characters, because the subtraction is unsigned and would wrap.
  for (const pixterm::TerminalProfile& p : pixterm::kProfiles)
    want += std::string(p.name) + std::string(10 - p.name.size(), ' ') + std::string(p.summary) + "\n";
  EXPECT_EQ(list.out, want);

  // An 8-bit DOMAIN first, plain standard code, an object; -v names each
  // input on the standard error.
  write_file(path("domain.nap"), testing_support::bytes("A1 C8") + kRectangle);
  write_file(path("plain.nap"), kRectangle);
  write_file(path("object.nap"), testing_support::bytes("50 49 58 54 45 53 54 31 4C 44 52 00 08 28 00 00 01 00"
                                                        "51 0F 00 01 BC D2 D0 C0 B3 C0 C0 C0 D1 C4 C0"
                                                        "01 07 00 0C 4C 33 26"));
  const auto r = run_program(kProgram, {"-v", "-w", "64", "domain.nap", "plain.nap", "object.nap", "-"}, "", dir);
  EXPECT_EQ(r.status, 0);
  // The lines follow the order of the arguments, and comparing the whole text rules out any
  // further message.
  EXPECT_EQ(r.err,
            "pixrender: 'domain.nap': prodigy (begins with A1 C8, an 8-bit DOMAIN)\n"
            "pixrender: 'plain.nap': standard (no mark of a Prodigy file)\n"
            "pixrender: 'object.nap': prodigy (a Prodigy object: only its presentation data is drawn)\n"
            "pixrender: the standard input: standard (no mark of a Prodigy file)\n");
  // The bytes that made domain.nap prodigy above do not count once -t names a terminal, and the
  // reason given changes with it.
  const auto chosen = run_program(kProgram, {"-v", "-t", "strict", "-w", "64", "-o", "-", "domain.nap"}, "", dir);
  EXPECT_EQ(chosen.err, "pixrender: 'domain.nap': strict (chosen with --terminal)\n");
  // Without -v, nothing.
  const auto quiet = run_program(kProgram, {"-w", "64", "-o", "-", "domain.nap"}, "", dir);
  EXPECT_EQ(quiet.err, "");
  // The object under standard is its bytes as code: another picture.
  const auto whole = run_program(kProgram, {"-t", "standard", "-w", "64", "-o", "-", "object.nap"}, "", dir);
  const auto part = run_program(kProgram, {"-w", "64", "-o", "-", "object.nap"}, "", dir);
  EXPECT_NE(whole.out, part.out);
}

TEST_F(Program, SmoothDrawsAFullColourPictureOfTheSameSize) {
  const auto hard = run_program(kProgram, {"-w", "64", "-o", "-", "-"}, kRectangle);
  const auto smooth = run_program(kProgram, {"--smooth", "-w", "64", "-o", "-", "-"}, kRectangle);
  EXPECT_EQ(smooth.status, 0) << smooth.err;
  const PngHead h = head_of(smooth.out);
  EXPECT_TRUE(h.is_png);
  EXPECT_EQ(h.width, 64u);
  EXPECT_EQ(h.height, 48u);
  // Byte 25 is the colour type in IHDR: the height ends at byte 23 and the bit depth is byte 24.
  EXPECT_EQ(smooth.out[25], 2) << "colour type RGB";
  EXPECT_EQ(hard.out[25], 3) << "colour type palette";
  // An SVG drawing without crisp edges.
  const auto svg = run_program(kProgram, {"--smooth", "-f", "svg", "-o", "-", "-"}, kRectangle);
  const auto crisp = run_program(kProgram, {"-f", "svg", "-o", "-", "-"}, kRectangle);
  EXPECT_EQ(svg.out.find("crispEdges"), std::string::npos);
  EXPECT_NE(crisp.out.find("crispEdges"), std::string::npos);
}

TEST(SmoothFactor, PaintsUpToFourTimesWithinTheBudget) {
  const struct {
    // The rows fit the largest factor up to 4 that keeps width * factor within 4096, and never
    // less than 1: 1024 * 4 is exactly 4096, 1025 * 4 = 4100 drops to 3, 1400 * 3 = 4200 drops to
    // 2, and 2049 * 2 = 4098 drops to 1.
    int32_t width, factor;
  } cases[] = {{16, 4}, {256, 4}, {1024, 4}, {1025, 3}, {1400, 2}, {2048, 2}, {2049, 1}, {8192, 1}};
  for (const auto& c : cases) EXPECT_EQ(pixrender::smooth_factor(c.width), c.factor) << c.width;
}

TEST(Corpus, EveryFileDraws) {
  const fs::path corpus = CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  std::vector<std::string> args{"-w", "256", "-d", testing_support::make_temp_dir()};
  // Taken while the directory is still the last argument, before the loop appends the inputs.
  const std::string out = args.back();
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    // Subdirectories are passed over, since a directory given as an input would make the run end
    // with status 2.
    if (e.is_regular_file()) {
      args.push_back(e.path().string());
      ++n;
    }
  }
  // All files go through one run, so a single unreadable one fails the test. A corpus directory
  // without regular files fails too, as the program then has no input and exits with 1.
  const auto r = run_program(kProgram, args, "");
  EXPECT_EQ(r.status, 0) << r.err;
  size_t pictures = 0;
  for (const auto& e : fs::directory_iterator(out)) pictures += head_of(read_file(e.path().string())).is_png ? 1 : 0;
  // Inputs with the same base name share a picture.
  EXPECT_GT(pictures, 0u);
  EXPECT_LE(pictures, n);
  // This test does not use the Program fixture, so it removes its directory itself.
  fs::remove_all(out);
}

}  // namespace
