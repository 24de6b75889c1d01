// The terminal profiles, each a whole picture at 256 x 192 drawn from the
// start state of one profile; the lit pixels are worked out by hand from the
// profile's display height, colour map and text rules. Every pixel not named
// is black.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "render_test_helpers.h"

namespace {

using pixterm::ProfileId;
using render_test::Picture;

// Columns c0-c1, rows r0-r1 (from the top), inclusive.
struct Block {
  int c0, c1, r0, r1;
};

struct Expected {
  ProfileId profile;
  std::vector<Block> lit;  // one colour over all of them
  render::Rgb8 colour{255, 255, 255};
  int entry = -1;  // the map entry that painted them, when it matters
};

struct ProfileCase {
  const char* name;
  const char* bytes;
  std::vector<Expected> expected;
};

render::DisplayList draw(const char* bytes, ProfileId profile) {
  return render_test::render_hex(bytes, {.width = 256, .height = 192, .profile = profile});
}

const char* name_of(ProfileId id) { return pixterm::profile(id).name.data(); }

// Exactly the blocks are lit, all in the colour.
void expect_picture(const Picture& p, const Expected& e) {
  int area = 0;
  for (const Block& b : e.lit) {
    area += (b.c1 - b.c0 + 1) * (b.r1 - b.r0 + 1);
    EXPECT_TRUE(p.block_is(b.c0, b.c1, b.r0, b.r1, e.colour))
        << name_of(e.profile) << ": columns " << b.c0 << "-" << b.c1 << ", rows " << b.r0 << "-" << b.r1;
  }
  EXPECT_EQ(p.lit(), area) << name_of(e.profile);
  if (e.entry >= 0 && !e.lit.empty()) {
    EXPECT_EQ(p.index(e.lit[0].c0, e.lit[0].r0), e.entry) << name_of(e.profile);
  }
}

class Profiles : public testing::TestWithParam<ProfileCase> {};

TEST_P(Profiles, DrawWhatTheirTerminalShows) {
  for (const Expected& e : GetParam().expected) expect_picture(Picture(draw(GetParam().bytes, e.profile)), e);
}

constexpr render::Rgb8 kRed{255, 0, 0};
constexpr render::Rgb8 kBlue{0, 0, 255};

// The display height: 6400 units (y 0-0.78125) shown, 33 1/3 units a pixel
// row at 192 rows, the home, the default grid and NSR's rows with it; the
// standard's letter shows 6144, 32 units a row.
const ProfileCase kDisplayHeight[] = {
    // POINT (0, 199), (0, 192), (0, 191): the row of b/256 is 191 - floor(0.96 b).
    {"PointsNearTheTop", "0E 26 43 40 47 26 43 40 40 26 42 47 47",
     {{ProfileId::Standard, {{0, 0, 0, 0}, {0, 0, 7, 7}, {0, 0, 8, 8}}}, {ProfileId::Strict, {{0, 0, 0, 0}}}}},
    // PSET (0, 185), two reversed SPACEs: the cell y 5920-6240 fits below
    // 6400 (centres of bottom rows 178-186); under 6144 the second wraps.
    {"CellNearTheTop", "0E 24 42 47 41 0F 1B 48 20 20",
     {{ProfileId::Standard, {{0, 12, 5, 13}}}, {ProfileId::Strict, {{0, 5, 0, 16}}}}},
    // CS, 19 APD, a reversed SPACE: row 19 of 20 is y 0; 19.2 rows wrap to row 0.
    {"TwentiethRow", "0C 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 1B 48 20",
     {{ProfileId::Standard, {{0, 5, 182, 191}}}, {ProfileId::Strict, {{0, 5, 0, 9}}}}},
    // NSR row 18, column 1: y = D - 19 x 320.
    {"NsrRowFromTheTop", "1F 52 41 1B 48 20",
     {{ProfileId::Standard, {{6, 12, 173, 181}}}, {ProfileId::Strict, {{6, 12, 180, 189}}}}},
    // The assembler's reset sequence, a blue background and SPACE: the reset
    // homes to the top row, but the sequence's PSETA (0, 3/4) and APD then
    // put the cell at (0, 5824) whatever the height: rows 8-16 of 6400.
    {"AssemblersResetSequence",
     "18 1F 0E 20 7B 7F 1B 28 42 1B 2D 57 3E 5C 40 38 40 40 40 5B 78 78 24 43 40 40 0A 0F 0E 3E 5C 60 0F 20",
     {{ProfileId::Standard, {{0, 5, 8, 16}}, kBlue}, {ProfileId::Strict, {{0, 5, 0, 9}}, kBlue}}},
    // APS row 1, column 0: y 320, counted from the bottom, the row of NSR
    // row 18 above when 20 rows fit; under 6144 the rows do not register.
    {"ApsRowFromTheBottom", "1C 21 20 1B 48 20",
     {{ProfileId::Standard, {{0, 5, 173, 181}}}, {ProfileId::Strict, {{0, 5, 172, 181}}}}},
};

// Colour: the fixed palette of 8-bit levels, which SET COLOR never writes;
// in mode 0 the entry nearest the value (least sum of squared 8-bit
// differences, the lower entry on a tie) is drawn with. A RECTF from (0, 0)
// of (128, 96) lights columns 0-128 and rows 99-191 (96/256 is bottom row 92).
constexpr render::Rgb8 kDarkRed{170, 0, 0};
constexpr render::Rgb8 kDarkBlue{0, 0, 170};
constexpr render::Rgb8 kBrown{170, 85, 0};
const std::vector<Block> kLit{{0, 128, 99, 191}};

const ProfileCase kColour[] = {
    // Mode-0 blue: entry 8 holds it; (0, 0, 170) is 85 away, (85, 85, 255) 85 on two primaries.
    {"ModeZeroBlue", "0E 3C 49 48 40 33 40 40 40 51 44 40",
     {{ProfileId::Standard, kLit, kBlue, 8}, {ProfileId::Prodigy, kLit, kDarkBlue, 3}}},
    // SELECT COLOR 3, RECTF, SET COLOR red: the standard's map takes it, the palette does not.
    {"SetColourAfterDrawing", "0E 3E 4C 33 40 40 40 51 44 40 3C 52 50 40",
     {{ProfileId::Standard, kLit, kRed, 3}, {ProfileId::Prodigy, kLit, kDarkBlue, 3}}},
    // Mode-0 (255, 73, 0), the standard's entry 11: brown (170, 85, 0) and
    // light red (255, 85, 85) are both 5329 + 144 + 144 away.
    {"ModeZeroTieTakesTheLowerEntry", "0E 3C 56 50 40 33 40 40 40 51 44 40",
     {{ProfileId::Standard, kLit, {255, 73, 0}, 11}, {ProfileId::Prodigy, kLit, kBrown, 5}}},
    // Mode-0 blue, then SET COLOR without an operand: the transparent
    // colour, black under the standard; entry 0 of the palette.
    {"ModeZeroWithoutOperand", "0E 3C 49 48 40 3C 33 40 40 40 51 44 40",
     {{ProfileId::Standard, {}}, {ProfileId::Prodigy, {}}}},
    // Mode-0 red, BLINK START, a square of (8, 8): the standard draws with a
    // fresh copy of the red in entry 2; the palette has no free entry and
    // blinks entry 1 itself.
    {"BlinkStartInModeZero", "0E 3C 52 50 40 1B 4E 33 40 40 40 40 49 40",
     {{ProfileId::Standard, {{0, 8, 184, 191}}, kRed, 2}, {ProfileId::Prodigy, {{0, 8, 184, 191}}, kDarkRed, 1}}},
    // SELECT COLOR 3, SET COLOR red (mode 1), RESET's colour field 2 (mode 1,
    // entry 3 kept): the start map is back, the standard's grey or the palette's blue.
    {"ResetRestoresTheStartMap", "0E 3E 4C 3C 52 50 40 20 44 40 33 40 40 40 51 44 40",
     {{ProfileId::Standard, kLit, {109, 109, 109}, 3}, {ProfileId::Prodigy, kLit, kDarkBlue, 3}}},
};

// REPEAT keeps its character across the cursor moves APB, APF, APD, APU and
// APR, under every profile.
const std::vector<Block> kRepeatBlock{{0, 31, 0, 9}, {0, 24, 10, 18}};
const std::vector<Block> kRepeatAfterMoves{{0, 5, 0, 9}, {13, 24, 0, 9}};
const ProfileCase kRepeat[] = {
    // Reversed SPACE, REPEAT 4, APR, APD, REPEAT 4: five cells on the top
    // row (x 0-1020), four below it (x 0-816, y 5760-6080).
    {"AcrossReturnAndLineFeed", "1B 48 20 1B 46 44 0D 0A 1B 46 44",
     {{ProfileId::Standard, kRepeatBlock}, {ProfileId::Prodigy, kRepeatBlock}}},
    // Reversed SPACE, APF, APF, APB, APD, APU, REPEAT 2: cells 0, 2 and 3.
    {"AcrossEveryCursorMove", "1B 48 20 09 09 08 0A 0B 1B 46 42",
     {{ProfileId::Standard, kRepeatAfterMoves}, {ProfileId::Prodigy, kRepeatAfterMoves}}},
    // Any other byte still clears it: after CS the REPEAT draws nothing.
    {"NotAcrossAClear", "1B 48 20 0C 1B 46 44", {{ProfileId::Standard, {}}, {ProfileId::Prodigy, {}}}},
};

INSTANTIATE_TEST_SUITE_P(DisplayHeight, Profiles, testing::ValuesIn(kDisplayHeight),
                         [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Colour, Profiles, testing::ValuesIn(kColour),
                         [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Repeat, Profiles, testing::ValuesIn(kRepeat),
                         [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

// Proportional advance: TEXT proportional with a 6/256 x 10/256 cell (192 x
// 320 units), two characters, then a reversed SPACE in entry 8 whose cell
// (six columns, rows 0-9) marks where the two left the cursor.
//   prodigy: 32 x round((AW + 2) 6 / 8) units: AW 0 -> 64, 3 -> 128, 4 -> 160, 5 -> 160, 6 -> 192.
//   standard: 192 x a / 16 for the a/16 of the monospaced face: i, l 14 (168),
//     A, M, W 16 (192), B, Q 15 (180), '"' 10 (120); the column is the first
//     whose centre 32 c + 16 is at or after the cursor.
//   strict: two cells.
TEST(ProportionalAdvance, MovesTheCursorByTheGlyphs) {
  struct Case {
    const char* chars;
    int prodigy, standard, strict;
  };
  const Case cases[] = {
      {"69 6C", 4, 10, 12},   // "il": 1.5 rounds up to 2; 336
      {"41 42", 10, 12, 12},  // "AB": 4.5 rounds up to 5; 372
      {"22 51", 9, 9, 12},    // '"Q': 4 + 5; 300
      {"4D 57", 12, 12, 12},  // "MW": a cell each
      {"69 1B 46 41", 4, 10, 12},  // "i" and a REPEAT of it once: as "il"
  };
  for (const Case& c : cases) {
    const std::string bytes = std::string("0E 22 70 40 40 41 72 0F ") + c.chars + " 0E 3E 60 0F 1B 48 20";
    for (const auto& [profile, column, colour] :
         {std::tuple{ProfileId::Prodigy, c.prodigy, render::Rgb8{85, 85, 255}},
          std::tuple{ProfileId::Standard, c.standard, kBlue}, std::tuple{ProfileId::Strict, c.strict, kBlue}}) {
      const Picture p(draw(bytes.c_str(), profile));
      int marked = 0;
      for (int r = 0; r < 192; ++r) {
        for (int col = 0; col < 256; ++col) marked += p.colour(col, r) == colour;
      }
      EXPECT_EQ(marked, 60) << c.chars << " " << name_of(profile);
      EXPECT_TRUE(p.block_is(column, column + 5, 0, 9, colour)) << c.chars << " " << name_of(profile);
    }
  }
}

}  // namespace

namespace {

// Under word wrap a proportional word is a line long by the width of its
// characters, not by their count in cells: 50 'i' of 64 units (a 6/256 cell
// under prodigy) are 3200 units, less than the 8000 a line leaves the last
// cell, so the word is whole. From APS row 10, column 26 (x 4992) it does
// not fit, and goes whole to the row below (y 2880-3200, rows 96-105); by
// cells it would have been cut after 1 + 8000 / 192 = 42 characters, which
// fit on row 10 (rows 86-95).
// A word of 40 'i' (2560 units) fits the 3200 the row has left from there,
// by width, and stays on row 10; by cells (7680) it would have gone down.
TEST(ProportionalAdvance, AWordIsALineLongByItsWidth) {
  for (const auto& [count, top, bottom] : {std::tuple{50, 96, 105}, std::tuple{40, 86, 95}}) {
    std::string bytes = "0E 22 70 40 40 41 72 0F 1B 55 1C 2A 3A";
    for (int i = 0; i < count; ++i) bytes += " 69";
    bytes += " 0D";
    const Picture p(draw(bytes.c_str(), ProfileId::Prodigy));
    EXPECT_GT(p.lit(), 0) << count;
    EXPECT_TRUE(p.lit_within(0, 255, top, bottom)) << count;
  }
}

}  // namespace
