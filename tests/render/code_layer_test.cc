// The code layer: dropped codes, macros and their limits, REPEAT, the
// DRCS and texture definitions, the end of the input.
#include <gtest/gtest.h>

#include <string>

#include "render/code_layer.h"
#include "render_test_helpers.h"

namespace {

using render::CellContent;
using render::DisplayList;
using render_test::ops_of;
using render_test::render_hex;

// POINTR (1/256, 0) and (0, 1/256).
constexpr const char* kStepRight = "27 40 40 48";
// G2 := the macro set (a 96-set), so that SS2 reaches it.
constexpr const char* kMacrosInG2 = "1B 2E 7A";

std::vector<int32_t> stamp_xs(const DisplayList& list) {
  std::vector<int32_t> xs;
  for (const render::Stamp& s : ops_of<render::Stamp>(list)) xs.push_back(s.at.x);
  return xs;
}

TEST(CodeLayer, DroppedCodesHideNothingInsideACommand) {
  const DisplayList plain = render_hex("0E 2A 41 4C 54 41 54 64");
  const DisplayList spread = render_hex("0E 2A 00 41 4C 11 54 41 05 54 16 64");
  const auto a = ops_of<render::Segment>(plain), b = ops_of<render::Segment>(spread);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].from, b[0].from);
  EXPECT_EQ(a[0].to, b[0].to);
}

TEST(CodeLayer, MacroKinds) {
  struct Case {
    const char* define;  // the DEF control's final
    std::vector<int32_t> xs;
  };
  // DEF MACRO stores only; DEFP MACRO runs as it is defined and when called;
  // a call of a transmit macro does nothing.
  const Case cases[] = {{"40", {32}}, {"41", {32, 64}}, {"42", {}}};
  for (const Case& c : cases) {
    const std::string code =
        std::string("1B ") + c.define + " 21 0E " + kStepRight + " 1B 45 " + kMacrosInG2 + " 19 21";
    EXPECT_EQ(stamp_xs(render_hex(code)), c.xs) << c.define;
  }
}

TEST(CodeLayer, CanEndsTheRunningMacros) {
  // The body stamps, cancels, and would stamp again; the file goes on after
  // the call with the shift the body made.
  const std::string code = std::string("1B 40 21 0E ") + kStepRight + " 18 " + kStepRight + " 1B 45 " + kMacrosInG2 +
                           " 19 21 " + kStepRight;
  EXPECT_EQ(stamp_xs(render_hex(code)), (std::vector<int32_t>{32, 64}));
}

TEST(CodeLayer, ResetDeletesMacros) {
  const std::string define = std::string("1B 40 21 0E ") + kStepRight + " 1B 45 " + kMacrosInG2;
  EXPECT_EQ(stamp_xs(render_hex(define + " 0E 20 40 40 19 21")).size(), 1u);
  EXPECT_TRUE(stamp_xs(render_hex(define + " 0E 20 40 50 19 21")).empty());
  // A RESET inside a body deletes the macro that runs: the body runs to its
  // end all the same, and a second call finds nothing.
  const std::string resets = std::string("1B 40 21 0E 20 40 50 ") + kStepRight + " 1B 45 " + kMacrosInG2 + " 19 21 19 21";
  EXPECT_EQ(stamp_xs(render_hex(resets)), (std::vector<int32_t>{32}));
}

// A chain of n macros, each calling the next, the last one stamping.
std::string macro_chain(int n) {
  std::string code = kMacrosInG2;
  char buf[32];
  for (int i = 0; i < n; ++i) {
    const int name = 0x21 + i;
    if (i + 1 < n) {
      std::snprintf(buf, sizeof buf, " 1B 40 %02X 19 %02X 1B 45", name, name + 1);
      code += buf;
    } else {
      std::snprintf(buf, sizeof buf, " 1B 40 %02X 0E ", name);
      code += buf;
      code += kStepRight;
      code += " 1B 45";
    }
  }
  return code + " 19 21";
}

TEST(CodeLayer, CallsNestSixteenDeep) {
  EXPECT_EQ(stamp_xs(render_hex(macro_chain(16))).size(), 1u);
  EXPECT_TRUE(stamp_xs(render_hex(macro_chain(17))).empty());
}

TEST(CodeLayer, SelfCallingMacrosEnd) {
  // Each run stamps and calls itself twice; the depth and work limits stop
  // it, and a DEFP macro calling itself while defined does nothing.
  const std::string code = std::string(kMacrosInG2) + " 1B 40 21 0E " + kStepRight + " 19 21 19 21 1B 45 19 21";
  const DisplayList list = render_hex(code);
  EXPECT_GT(list.ops.size(), 16u);
  EXPECT_LE(list.ops.size(), render::CodeLayer::kMaxWork);
  const std::string defp = std::string(kMacrosInG2) + " 1B 41 21 0E " + kStepRight + " 19 21 1B 45";
  EXPECT_EQ(stamp_xs(render_hex(defp)).size(), 1u);
}

std::vector<render::Cell> cells(const DisplayList& list) { return ops_of<render::Cell>(list); }

TEST(CodeLayer, Repeat) {
  struct Case {
    const char* bytes;
    size_t cells;
  };
  const Case cases[] = {
      {"41 1B 46 43", 4},      // 'A' and three more
      {"41 86 C3", 4},         // the same in 8-bit coding
      {"41 1B 46 30", 2},      // a count byte out of range is executed: '0'
      {"41 1B 46 40", 1},      // a count of none: the byte is taken
      {"41 1B 46 41", 2},      // one more
      {"41 1B 46 3F", 2},      // below the counts: '?' is drawn
      {"1B 46 43", 0},         // nothing to repeat
      {"41 7F 1B 46 43", 1},   // DEL clears the character
      {"41 1B 47", 40},        // to the end of the line: columns 0-39
      {"1B 24 42 30 21 1B 46 42", 3},  // a kanji, whole
  };
  for (const Case& c : cases) EXPECT_EQ(cells(render_hex(c.bytes)).size(), c.cells) << c.bytes;
  const auto k = cells(render_hex("1B 24 42 30 21 1B 46 42"));
  ASSERT_EQ(k.size(), 3u);
  EXPECT_EQ(k[2].geometry.origin.x, 2 * 204);
}

TEST(CodeLayer, DrcsDefinitions) {
  // 0x41 gets the body's rectangle, 0x42 (the next code, no name byte) none:
  // it stays undefined. The body draws nothing on the display, and the
  // drawing point is back at the origin afterwards.
  const DisplayList list = render_hex(
      "0E 22 40 40 40 49 44 0F 1B 43 41 0E 33 40 40 40 4B 57 47 1B 43 1B 45 "
      "0E 27 40 40 48 0F 1C 20 20 1B 2F 7B 1B 6F 41 42");
  const auto c = cells(list);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].content, CellContent::Drcs);
  EXPECT_EQ(c[1].content, CellContent::Space);
  ASSERT_LT(c[0].grid, list.grids.size());
  const render::Grid& g = list.grids[c[0].grid];
  EXPECT_EQ(g.width, 8);
  EXPECT_EQ(g.height, 12);
  EXPECT_TRUE(g.on(0, 0) && g.on(3, 11));
  EXPECT_FALSE(g.on(4, 0) || g.on(7, 11));
  EXPECT_TRUE(ops_of<render::Area>(list).empty());
  const auto s = ops_of<render::Stamp>(list);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].at, (render::Point{32, 0}));
}

TEST(CodeLayer, MaskDefinitionAndFill) {
  // Mask A: the left half of a 16 x 16 buffer over the default mask size;
  // then a rectangle filled with it.
  const DisplayList list = render_hex(
      "1B 44 41 0E 33 40 40 40 4B 57 47 1B 45 "
      "23 60 33 40 40 40 49 40 40");
  const auto areas = ops_of<render::Area>(list);
  ASSERT_EQ(areas.size(), 1u);
  const render::Fill& f = areas[0].fill;
  EXPECT_EQ(f.pattern, render::FillPattern::Mask);
  EXPECT_EQ(f.mask_size, (render::Pel{204, 320}));
  ASSERT_LT(f.grid, list.grids.size());
  const render::Grid& g = list.grids[f.grid];
  EXPECT_EQ(g.width, 16);
  EXPECT_TRUE(g.on(0, 0) && g.on(7, 15));
  EXPECT_FALSE(g.on(8, 0) || g.on(15, 15));
}

TEST(CodeLayer, UnfinishedDefinitionsComplete) {
  // A DRCS body cut by the end of the file keeps what it drew; a figure cut
  // off is drawn with what it has.
  const DisplayList drcs = render_hex("1B 43 41 0E 33 40 40 40 4B 57 47");
  EXPECT_EQ(drcs.grids.size(), 1u);
  const DisplayList figure = render_hex("0E 37 40 40 40 40 48 40 78 79 40");
  EXPECT_EQ(ops_of<render::Area>(figure).size(), 1u);
}

}  // namespace

namespace {

TEST(CodeLayer, RepeatUnderWordWrap) {
  // The word "AB" is held until the REPEAT ends it; then B is repeated twice.
  const auto c = ops_of<render::Cell>(render_hex("1B 55 41 42 1B 46 42"));
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[3].geometry.origin.x, 3 * 204);
}

}  // namespace
