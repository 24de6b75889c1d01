// The colour map and modes, SET COLOR and SELECT COLOR, blink processes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/colour.h"
#include "render_test_helpers.h"

namespace {

using render::MapColour;
using render::Rgb8;
using render_test::ops_of;
using render_test::render_hex;

// The one place the tests spell the default map out: every other test takes
// it from default_colour_map.
TEST(Colour, DefaultMapAndOutputValues) {
  const render::ColourMap m = render::default_colour_map();
  const Rgb8 rows[16] = {{0, 0, 0},     {36, 36, 36},   {73, 73, 73},   {109, 109, 109}, {146, 146, 146}, {182, 182, 182},
                         {219, 219, 219}, {255, 255, 255}, {0, 0, 255},    {182, 0, 255},   {255, 0, 146},   {255, 73, 0},
                         {255, 255, 0}, {73, 255, 0},   {0, 255, 146},  {0, 182, 255}};
  for (size_t i = 0; i < 16; ++i) {
    EXPECT_EQ(render::to_rgb8(m[i]), rows[i]) << i;
    EXPECT_FALSE(m[i].transparent) << i;
  }
  EXPECT_EQ(render::to_rgb8(MapColour{7, 7, 7, true}), (Rgb8{0, 0, 0}));
}

TEST(Colour, AddressOrderAndValues) {
  std::vector<int> order;
  for (int a = 0; a >= 0; a = render::next_map_address(a)) order.push_back(a);
  EXPECT_EQ(order, (std::vector<int>{0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}));
  const uint8_t red[] = {0x52, 0x50, 0x40}, white[] = {0x7F, 0x78, 0x40}, grey[] = {0x47, 0x78, 0x40};
  EXPECT_EQ(render::colour_value(red, 3, 3), (MapColour{0, 7, 0, false}));
  EXPECT_EQ(render::colour_value(white, 3, 3), (MapColour{7, 7, 7, false}));
  EXPECT_EQ(render::colour_value(grey, 3, 3), (MapColour{3, 3, 3, false}));
  EXPECT_EQ(render::colour_value(red, 2, 3), (MapColour{0, 7, 0, false}));  // a short operand
  // One byte: two bits a primary, the largest value full.
  const uint8_t two_bits[] = {0x6C};  // G 11, R 00, B 10
  EXPECT_EQ(render::colour_value(two_bits, 1, 1), (MapColour{7, 0, 5, false}));
}

std::vector<int> stamp_indices(const render::DisplayList& list) {
  std::vector<int> out;
  for (const render::Stamp& s : ops_of<render::Stamp>(list)) out.push_back(s.index);
  return out;
}

TEST(Colour, ModeZeroFindsOrTakesEntries) {
  // Red (new: entry 1), red again, blue (the default's 8), grey 3 (entry 3),
  // the transparent colour (an entry of its own, 2), black (entry 0, not 2).
  const render::DisplayList list = render_hex(
      "0E 3C 52 50 40 27 40 40 40 3C 52 50 40 27 40 40 40 3C 49 48 40 27 40 40 40 "
      "3C 47 78 40 27 40 40 40 3C 27 40 40 40 3C 40 40 40 27 40 40 40");
  EXPECT_EQ(stamp_indices(list), (std::vector<int>{1, 1, 8, 3, 2, 0}));
  EXPECT_TRUE(list.final_map[2].transparent);
  EXPECT_EQ(list.final_map[1], (MapColour{0, 7, 0, false}));
  // Two values in one SET COLOR: each is a SET COLOR of its own, so blue
  // (the default's 8) draws and no entry after red's is written.
  const render::DisplayList two = render_hex("0E 3C 52 50 40 49 48 40 27 40 40 40");
  EXPECT_EQ(stamp_indices(two), (std::vector<int>{8}));
  EXPECT_EQ(two.final_map[9], render::default_colour_map()[9]);
}

TEST(Colour, ModeOneWritesEntriesInTheStandardOrder) {
  const render::DisplayList list = render_hex("0E 3E 40 3C 52 50 40 49 48 40 7F 78 40");
  EXPECT_EQ(list.final_map[0], (MapColour{0, 7, 0, false}));
  EXPECT_EQ(list.final_map[8], (MapColour{0, 0, 7, false}));
  EXPECT_EQ(list.final_map[4], (MapColour{7, 7, 7, false}));
  const auto changes = ops_of<render::MapChange>(list);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[1].entry, 8);
}

TEST(Colour, SelectColour) {
  // Two equal addresses: mode 2 with that background, the drawing index kept.
  const auto equal = ops_of<render::Cell>(render_hex("0E 3E 4C 4C 0F 20"));
  ASSERT_EQ(equal.size(), 1u);
  EXPECT_EQ(equal[0].pattern, 7);
  EXPECT_EQ(equal[0].ground, 3);
  const auto two = ops_of<render::Cell>(render_hex("0E 3E 5C 60 0F 1B 48 20"));
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].pattern, 8);  // reverse video in mode 2: the pattern takes the background
  EXPECT_EQ(two[0].ground, 7);
  // Back to mode 0: no ground.
  const auto zero = ops_of<render::Cell>(render_hex("0E 3E 5C 60 3E 0F 20"));
  ASSERT_EQ(zero.size(), 1u);
  EXPECT_EQ(zero[0].ground, render::kNone);
}

TEST(Colour, TransparentAndReset) {
  const render::DisplayList t = render_hex("0E 3E 50 3C");
  EXPECT_TRUE(t.final_map[4].transparent);
  // RESET's colour field restores the default map, recorded as changes.
  const render::DisplayList r = render_hex("0E 3E 40 3C 52 50 40 20 42 40");
  EXPECT_EQ(r.final_map, render::default_colour_map());
  const auto changes = ops_of<render::MapChange>(r);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].entry, 0);
  EXPECT_EQ(changes[1].colour, (MapColour{0, 0, 0, false}));
}

// RESET acts on the bytes there are: 0x48 clears the screen to entry 0, and
// a second byte 0x42 ends the blink processes. Cut short after its first
// byte (by a byte of another set, by TEXTURE, by the end of the input), the
// missing byte counts as 0x40: the clear happens, the blink runs on.
TEST(Colour, ResetFromItsTwoBytesOrTheFirst) {
  struct Case {
    const char* reset;
    size_t clears;
    bool blink_runs;
  };
  const Case cases[] = {
      {"20 48 42", 1, false}, {"20 48 0F", 1, true}, {"20 48 23", 1, true},
      {"20 48", 1, true},     {"20 0F", 0, true},
  };
  for (const Case& c : cases) {
    const render::DisplayList list = render_hex(std::string("0E 3F 40 45 45 40 ") + c.reset);
    const auto clears = ops_of<render::Clear>(list);
    ASSERT_EQ(clears.size(), c.clears) << c.reset;
    if (c.clears > 0) {
      EXPECT_EQ(clears[0].index, 0) << c.reset;
    }
    ASSERT_EQ(list.blinks.size(), 1u) << c.reset;
    EXPECT_EQ(std::isinf(list.blinks[0].end), c.blink_runs) << c.reset;
  }
}

TEST(Colour, BlinkProcesses) {
  // BLINK with two groups: entry 7 towards 0, 0.5 s each way, at once; entry
  // 15 (the next address) towards 8, 1 s each way, 0.3 s after the first's
  // latest ON start.
  const render::DisplayList list = render_hex("0E 3F 40 45 45 40 60 4A 4A 43");
  ASSERT_EQ(list.blinks.size(), 2u);
  const render::BlinkProcess& a = list.blinks[0];
  const render::BlinkProcess& b = list.blinks[1];
  EXPECT_EQ(a.from, 7);
  EXPECT_EQ(a.to, 0);
  EXPECT_EQ(a.on_tenths, 5);
  EXPECT_TRUE(std::isinf(a.end));
  EXPECT_EQ(b.from, 15);
  EXPECT_EQ(b.to, 8);
  EXPECT_EQ(b.on_tenths, 10);
  EXPECT_NEAR(b.start, a.start + 0.3, 1e-9);
  // An interval of 0 ends the process on that pair; BLINK with no operand
  // ends those of the drawing index.
  const render::DisplayList ended = render_hex("0E 3F 40 45 45 40 3F 40 40 40");
  ASSERT_EQ(ended.blinks.size(), 1u);
  EXPECT_FALSE(std::isinf(ended.blinks[0].end));
  const render::DisplayList none = render_hex("0E 3F 40 45 45 40 3F");
  EXPECT_FALSE(std::isinf(none.blinks[0].end));
}

TEST(Colour, BlinkStartAndStop) {
  // Mode 0: the drawing colour moves to a fresh entry, which blinks to black.
  const render::DisplayList list = render_hex("1B 4E 41 1B 5E 42");
  ASSERT_EQ(list.blinks.size(), 1u);
  EXPECT_EQ(list.blinks[0].from, 1);
  EXPECT_EQ(list.blinks[0].to, 0);
  EXPECT_EQ(list.final_map[1], (MapColour{7, 7, 7, false}));
  EXPECT_NEAR(list.blinks[0].end, 4 / 120.0, 1e-9);
  const auto cells = ops_of<render::Cell>(list);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].pattern, 1);  // drawn with the blinking entry
}

}  // namespace
