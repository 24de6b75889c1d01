// The work bounds end to end: small storms at small sizes reach a bound,
// the bound is named on standard error, the run succeeds, and the output is
// whole in every format (how long a storm takes at full size is measured by
// bench/bounds.sh, not here).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::bytes;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

const std::string kProgram = PIXRENDER_PATH;

std::string times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// SO, TEXT with its two attribute bytes and a character field of 255/256 x
// 191/256 of the screen (the default three-byte operand), SI.
const std::string kScreenSizedText = bytes("0E 22 40 40 5A 7F 7F 0F");
// "X", then REPEAT (ESC 0x46) 63 times.
const std::string kRepeatX = bytes("58 1B 46 7F");
// The macro set into G2 (ESC 0x2A 0x7A): SS2 and a name byte call a macro.
const std::string kMacroSet = bytes("1B 2A 7A");

// Macro 0x41 runs `leaf`; each macro above it calls the one below `fan`
// times; the top one is called.
std::string macro_tree(const std::string& leaf, int levels, int fan) {
  std::string s = kMacroSet + bytes("1B 40 41") + leaf + bytes("1B 45");
  for (int k = 1; k < levels; ++k) {
    const char below = static_cast<char>(0x41 + k - 1);
    s += bytes("1B 40") + static_cast<char>(0x41 + k) + times(std::string("\x19") + below, fan) + bytes("1B 45");
  }
  return s + "\x19" + static_cast<char>(0x41 + levels - 1);
}

uint32_t be32(const std::string& s, size_t at) {
  return (uint32_t{static_cast<uint8_t>(s[at])} << 24) | (uint32_t{static_cast<uint8_t>(s[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(s[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(s[at + 3])};
}

// A PNG or an animated PNG read chunk by chunk to its IEND, with as many
// frame controls as its animation control announces.
void expect_whole_png(const std::string& png) {
  ASSERT_GE(png.size(), 8u);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  size_t at = 8;
  int64_t announced = -1, frames = 0;
  std::string last;
  while (at + 12 <= png.size()) {
    const uint32_t n = be32(png, at);
    ASSERT_LE(at + 12 + n, png.size()) << "a chunk runs past the end";
    last = png.substr(at + 4, 4);
    if (last == "acTL") announced = be32(png, at + 8);
    if (last == "fcTL") ++frames;
    at += 12 + n;
  }
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(last, "IEND");
  if (announced >= 0) {
    EXPECT_EQ(frames, announced);
  }
}

void expect_whole_svg(const std::string& path) {
  const std::string svg = read_file(path);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
  const auto lint = run_program("/usr/bin/xmllint", {"--noout", path}, "");
  EXPECT_EQ(lint.status, 0) << lint.err;
}

TEST(WorkBounds, StormsEndAtANamedBoundWithWholeOutputs) {
  const struct {
    const char* name;
    std::string code;
    std::vector<std::string> args;  // format and size
    const char* bound;              // as named on standard error
  } kCases[] = {
      // 2 x 64 cells of the whole screen; 32 screens fit.
      {"repeat storm, PNG", kScreenSizedText + times(kRepeatX, 2), {"-w", "16"}, "pixels painted"},
      {"repeat storm, SVG", kScreenSizedText + times(kRepeatX, 2), {"-w", "16", "-f", "svg"}, "pixels painted"},
      {"repeat storm, animated PNG", kScreenSizedText + times(kRepeatX, 2), {"-w", "16", "-a"}, "pixels painted"},
      {"repeat storm, animated SVG", kScreenSizedText + times(kRepeatX, 2), {"-w", "16", "-a", "-f", "svg"},
       "pixels painted"},
      // 4^10 calls of a body of eight SIs, which draw nothing.
      {"macro tree", macro_tree(std::string(8, '\x0F'), 11, 4), {"-w", "16"}, "bytes run from macros"},
      // The same blink again and again: each ends the one before, and the
      // list keeps them all.
      {"blink storm", "\x0E" + times(bytes("3F 40 41 41 41"), 300), {"-w", "16", "-f", "svg"}, "blink processes"},
      // A point and a wait of 0.1 s, 3100 times over: a frame each.
      {"frame storm", times(bytes("0E 26 48 66 62 3D 5C 41"), 3100), {"-w", "64", "-a"}, "animation frames"},
      // 600 waits of 6.3 s: over an hour.
      {"wait storm", "\x0E" + times(bytes("3D 5C 7F"), 600) + bytes("26 48 66 62"), {"-w", "16", "-a"},
       "animation length"},
  };
  const std::string dir = testing_support::make_temp_dir();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool svg = std::find(c.args.begin(), c.args.end(), "svg") != c.args.end();
    const std::string out = dir + (svg ? "/out.svg" : "/out.png");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", out, "-"});
    const auto r = run_program(kProgram, args, c.code);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(std::string("reached the bound of ") + c.bound), std::string::npos) << r.err;
    if (svg) {
      expect_whole_svg(out);
    } else {
      expect_whole_png(read_file(out));
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(WorkBounds, AnOrdinaryPictureReachesNone) {
  const auto r = run_program(kProgram, {"-w", "64", "-a", "-o", "-", "-"}, kScreenSizedText + "X");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  expect_whole_png(r.out);
}

TEST(WorkBounds, LimitsAreListed) {
  const auto r = run_program(kProgram, {"--limits", "-w", "16"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("pixels painted: 40 full screens, 7680 pixels at 16 x 12\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("output bytes: 64 MB"), std::string::npos) << r.out;
}

}  // namespace
