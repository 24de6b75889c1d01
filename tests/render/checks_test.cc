// Whole pictures, drawn from the display list onto a 256 x 192 grid: the
// expected pixels are worked out by hand from the terminal's rules.
#include <gtest/gtest.h>

#include <functional>

#include "render_test_helpers.h"

namespace {

using render_test::kBlack;
using render_test::kBlue;
using render_test::kRed;
using render_test::kWhite;
using render_test::kYellow;
using render_test::Picture;

// One picture to draw and judge: hex bytes go in, and the check runs on the finished picture. The
// name becomes part of the test's name, so it may hold only letters, digits and underscores and
// must be unique within its table.
struct PictureCase {
  const char* name;
  const char* bytes;
  std::function<void(const Picture&)> check;
};

// Both bounds are inclusive, columns first, and rows count down from the top. It says nothing
// about pixels outside the block, which is why many cases also compare the total from lit().
void expect_block(const Picture& p, int c0, int c1, int r0, int r1, render::Rgb8 colour) {
  EXPECT_TRUE(p.block_is(c0, c1, r0, r1, colour)) << "columns " << c0 << "-" << c1 << " rows " << r0 << "-" << r1;
}

// These cases run on the 256 x 192 grid, and their coordinates hold only there. A total from lit()
// counts every pixel that is not black, so blue or red ones count as well as white.
const PictureCase kCases[] = {
    {"FilledRectangleTakesAFreeEntry", "0E 3C 52 50 40 33 40 40 40 51 44 40",
     [](const Picture& p) {
       // Both edges are painted: columns 0-128 are 129 and rows 95-191 are 97, and 129 x 97 =
       // 12513.
       EXPECT_EQ(p.lit(), 12513);
       expect_block(p, 0, 128, 95, 191, kRed);
       EXPECT_EQ(p.index(0, 191), 1);
     }},
    {"EightBitCoding", "BC D2 D0 C0 B3 C0 C0 C0 D1 C4 C0",
     [](const Picture& p) {
       // The bytes are those of the case above with the high bit set and without the leading 0E,
       // so the picture must be the same.
       EXPECT_EQ(p.lit(), 12513);
       expect_block(p, 0, 128, 95, 191, kRed);
     }},
    {"OutlinedRectangle", "0E 32 40 49 52 40 51 62",
     [](const Picture& p) {
       // Two sides of 21 pixels and two of 9 between them: 42 + 18 = 60, with no corner counted
       // twice.
       EXPECT_EQ(p.lit(), 60);
       expect_block(p, 10, 30, 181, 181, kWhite);
       expect_block(p, 10, 30, 171, 171, kWhite);
       expect_block(p, 10, 10, 171, 181, kWhite);
       expect_block(p, 11, 29, 172, 180, kBlack);
     }},
    {"OnePoint", "0E 26 48 66 62",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 1);
       EXPECT_TRUE(p.white(100, 141));
     }},
    {"PelHangsRightAndUp", "0E 21 48 40 40 5A 26 48 66 62",
     [](const Picture& p) {
       // Same point as in OnePoint, (100, 141), now the lower left corner of a brush 3 wide and 2
       // high.
       EXPECT_EQ(p.lit(), 6);
       expect_block(p, 100, 102, 140, 141, kWhite);
     }},
    {"PelHangsLeftAndDown", "0E 21 48 7F 7F 6E 26 48 66 62",
     [](const Picture& p) {
       // Here (100, 141) is the upper right corner of the brush, so the block reaches column 98
       // and row 142.
       EXPECT_EQ(p.lit(), 6);
       expect_block(p, 98, 100, 141, 142, kWhite);
     }},
    {"SetLine", "0E 2A 41 4C 54 41 54 64",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 11);
       expect_block(p, 10, 20, 91, 91, kWhite);
     }},
    {"LineSteps", "0E 28 40 40 62",
     [](const Picture& p) {
       // The rise of 2 over 4 columns is rounded by floor((4t + 4) / 8), which gives 0, 1, 1, 2, 2
       // rows for t = 0 to 4.
       EXPECT_EQ(p.lit(), 5);
       for (auto [c, r] : {std::pair{0, 191}, {1, 190}, {2, 190}, {3, 189}, {4, 189}}) EXPECT_TRUE(p.white(c, r));
     }},
    {"DottedLineWithAPel", "0E 21 48 40 40 52 23 41 2A 41 44 44 41 54 64",
     [](const Picture& p) {
       // Six stamps of 2 x 2 pixels, starting at columns 0, 4, 8, 12, 16 and 20, make 24.
       EXPECT_EQ(p.lit(), 24);
       for (int c : {0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21}) expect_block(p, c, c, 90, 91, kWhite);
     }},
    {"DashedWithTheZeroPelIsSolid", "0E 23 42 2A 41 4C 54 41 54 64",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 11);
       expect_block(p, 10, 20, 91, 91, kWhite);
     }},
    {"FilledTriangle", "0E 37 40 40 40 40 48 40 78 79 40",
     [](const Picture& p) {
       // Column c holds 9 - c pixels, slanted edge included: 9 + 8 + ... + 1 = 45.
       EXPECT_EQ(p.lit(), 45);
       for (int c = 0; c <= 8; ++c) {
         for (int b = 0; b <= 8 - c; ++b) EXPECT_TRUE(p.white(c, 191 - b));
       }
     }},
    {"EvenOddSquareTracedTwice",
     "0E 37 40 40 40 40 48 40 40 41 40 78 78 40 47 47 40 40 48 40 40 41 40 78 78 40",
     [](const Picture& p) {
       // Tracing the square twice cancels its inside under the even-odd rule, but the outline is
       // still painted: 81 - 49 = 32.
       EXPECT_EQ(p.lit(), 32);
       expect_block(p, 1, 7, 184, 190, kBlack);
     }},
    {"CircleByItsDiameter", "0E 2E 49 64 64 40 42 44",
     [](const Picture& p) {
       // No total is checked, since the curve is approximated. The bounding box, the four extremes
       // and the dark centre pin it down instead.
       EXPECT_TRUE(p.lit_within(90, 110, 71, 91));
       for (auto [c, r] : {std::pair{100, 91}, {110, 81}, {100, 71}, {90, 81}}) EXPECT_TRUE(p.white(c, r));
       EXPECT_FALSE(p.white(100, 81));
     }},
    {"FilledArcHalfDisc", "0E 2F 49 64 64 40 49 52 78 71 72",
     [](const Picture& p) {
       EXPECT_TRUE(p.lit_within(100, 110, 71, 91));
       // Column 100 is the chord, lit from end to end because the area is closed along it; (105,
       // 81) shows that the inside is filled.
       expect_block(p, 100, 100, 71, 91, kWhite);
       EXPECT_TRUE(p.white(105, 81));
     }},
    {"RectanglesAlongOneBaseline", "0E 24 40 49 52 31 40 40 64 40 41 60",
     [](const Picture& p) {
       // The second rectangle starts on the last column of the first, so column 14 is shared over
       // 5 rows: 25 + 45 - 5 = 65.
       EXPECT_EQ(p.lit(), 65);
       expect_block(p, 10, 14, 177, 181, kWhite);
       expect_block(p, 14, 18, 173, 181, kWhite);
     }},
    {"Highlight", "0E 23 44 33 40 40 40 40 49 40",
     [](const Picture& p) {
       // The 9 x 9 rectangle is filled first, then its outline is repainted black, which leaves 7
       // x 7 = 49 white pixels.
       EXPECT_EQ(p.lit(), 49);
       expect_block(p, 1, 7, 184, 190, kWhite);
     }},
    {"VerticalHatching", "0E 21 48 40 40 49 23 48 33 40 40 40 40 40 7B",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 16);
       for (int c : {0, 2, 4, 6}) expect_block(p, c, c, 188, 191, kWhite);
     }},
    {"IncrementalPoint", "0E 3E 5C 38 40 40 40 40 40 62 39 44 63 47 60 71 78 70",
     [](const Picture& p) {
       // The colours run blue, yellow, white in a cycle that does not restart with the row: row
       // 191 ends on blue, so row 190 begins with yellow.
       const render::Rgb8 row191[] = {kBlue, kYellow, kWhite, kBlue};
       const render::Rgb8 row190[] = {kYellow, kWhite, kBlue, kYellow};
       for (int c = 0; c < 4; ++c) {
         EXPECT_EQ(p.colour(c, 191), row191[c]) << c;
         EXPECT_EQ(p.colour(c, 190), row190[c]) << c;
       }
       EXPECT_EQ(p.lit(), 8);
     }},
    {"IncrementalLine", "0E 24 40 49 52 3A 40 40 49 57 41",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 4);
       for (auto [c, r] : {std::pair{10, 181}, {11, 181}, {12, 181}, {13, 180}}) EXPECT_TRUE(p.white(c, r));
     }},
    {"ResetWithoutFlagsLeavesTheDrawingPoint", "0E 24 40 76 52 20 40 40 27 40 40 49",
     [](const Picture& p) {
       // The point after the reset is given relative to the drawing point, so it lands here only
       // if the reset did not move that point.
       EXPECT_EQ(p.lit(), 1);
       EXPECT_TRUE(p.white(51, 140));
     }},
    {"MapChangedAfterDrawing", "0E 3E 4C 33 40 40 40 40 49 40 3C 52 50 40",
     [](const Picture& p) {
       // The colour is set after the rectangle is painted, yet the rectangle turns red: pixels
       // hold map indices, and the map as it stands at the end gives their colours.
       EXPECT_EQ(p.lit(), 81);
       expect_block(p, 0, 8, 183, 191, kRed);
     }},
    {"ResetClearsToTheDrawingColour", "0E 3C 49 48 40 20 50 40",
     [](const Picture& p) { expect_block(p, 0, 255, 0, 191, kBlue); }},
    {"ClearInModeTwo", "0E 3E 5C 60 0C", [](const Picture& p) { expect_block(p, 0, 255, 0, 191, kBlue); }},
    {"BlinkStartCopiesTheColour", "0E 3C 52 50 40 1B 4E 33 40 40 40 40 49 40",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 81);
       expect_block(p, 0, 8, 183, 191, kRed);
       // The same colour bytes give entry 1 in FilledRectangleTakesAFreeEntry. Index 2 shows that
       // the blink start moved drawing to another entry, which must carry the red over.
       EXPECT_EQ(p.index(0, 191), 2);
     }},
    {"EmptyFile", "", [](const Picture& p) { EXPECT_EQ(p.lit(), 0); }},
    {"SpaceInModeTwo", "0E 22 40 40 40 49 44 3E 5C 60 0F 1C 22 23 20",
     [](const Picture& p) {
       // A cell is 8 x 12 = 96 pixels. The cursor bytes less 0x20 are row 2 and column 3: column 3
       // x 8 = 24, and two cells up from the bottom ends at row 191 - 24 = 167.
       EXPECT_EQ(p.lit(), 96);
       expect_block(p, 24, 31, 156, 167, kBlue);
     }},
    {"Mosaic", "0E 22 40 40 40 49 44 0F 1C 20 20 1D 61",
     [](const Picture& p) {
       // Two elements of 4 x 4 pixels, at the upper left and lower right of the cell.
       EXPECT_EQ(p.lit(), 32);
       expect_block(p, 0, 3, 180, 183, kWhite);
       expect_block(p, 4, 7, 188, 191, kWhite);
     }},
    {"SeparatedMosaic", "0E 21 48 40 40 49 22 40 40 40 49 44 0F 1B 59 1C 20 20 1D 7F",
     [](const Picture& p) {
       // All six elements are on, and each gives up its right column and top row to the gap: 6 x 3
       // x 3 = 54.
       EXPECT_EQ(p.lit(), 54);
       for (int r0 : {181, 185, 189}) {
         expect_block(p, 0, 2, r0, r0 + 2, kWhite);
         expect_block(p, 4, 6, r0, r0 + 2, kWhite);
       }
     }},
    {"RotatedMosaic", "0E 22 41 40 40 49 44 0F 1C 20 23 1D 21",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 16);
       expect_block(p, 12, 15, 188, 191, kWhite);
     }},
    {"UnderlinedSpace", "0E 22 40 40 40 49 44 0F 1B 59 1C 20 20 20",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 8);
       expect_block(p, 0, 7, 191, 191, kWhite);
     }},
    {"ReverseAndUnderline", "0E 22 40 40 40 49 44 0F 1B 59 1B 48 1C 20 20 20",
     [](const Picture& p) {
       // Reverse lights the 96 pixels of the cell, and the underline is reversed too, so row 191
       // stays dark: 96 - 8 = 88.
       EXPECT_EQ(p.lit(), 88);
       expect_block(p, 0, 7, 180, 190, kWhite);
     }},
    {"MediumCell", "0E 3E 5C 60 0F 1B 4B 1C 21 21 20",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 96);
       expect_block(p, 8, 15, 168, 179, kBlue);
     }},
    {"AccentTakesNoCell", "0E 22 40 40 40 49 44 3E 5C 60 0F 1C 20 20 19 42 65 78",
     [](const Picture& p) { EXPECT_TRUE(p.lit_within(0, 15, 180, 191)); }},
    {"DrcsLeftHalf", "0E 22 40 40 40 49 44 0F 1B 43 41 0E 33 40 40 40 4B 57 47 1B 45 0F 1C 20 20 1B 2F 7B 1B 6F 41",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 48);
       expect_block(p, 0, 3, 180, 191, kWhite);
     }},
    {"MacroCalledTwice", "1B 40 21 0E 31 40 41 60 1B 45 0E 24 40 49 52 1B 2E 7A 19 21 19 21",
     [](const Picture& p) {
       // Each call paints 5 columns by 9 rows and leaves the drawing point where the next one
       // starts. The calls share column 14, so 45 + 45 - 9 = 81.
       EXPECT_EQ(p.lit(), 81);
       expect_block(p, 10, 18, 173, 181, kWhite);
     }},
    {"ResetSequenceThenSpace",
     "18 1F 0E 20 7B 7F 1B 28 42 1B 2D 57 3E 5C 40 38 40 40 40 5B 78 78 24 43 40 40 0A 0F 0E 3E 5C 60 0F 20",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 60);
       expect_block(p, 0, 5, 0, 9, kBlue);
     }},
    {"NsrCursorBytes", "1F 42 48 1B 48 20",
     [](const Picture& p) {
       // Column 0x48 - 0x40 = 8 starts at 8 x 204 = 1632 units, which at 32 units a pixel is
       // column 51. Row 2 of 10 pixels starts at row 20.
       EXPECT_EQ(p.lit(), 60);
       expect_block(p, 51, 56, 20, 29, kWhite);
     }},
    {"ClearThenReversedSpace", "0C 1B 48 20",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 60);
       expect_block(p, 0, 5, 0, 9, kWhite);
     }},
    {"RepeatWrapsAtTheRightEdge", "1B 48 1C 20 20 20 1B 46 68",
     [](const Picture& p) {
       // One space and 40 repeats make 41 cells. Forty of them span 40 x 204 = 8160 units, or 255
       // columns, so column 255 stays dark; the last cell wraps from the bottom row to the top
       // one: 2550 + 60 = 2610.
       EXPECT_EQ(p.lit(), 2610);
       expect_block(p, 0, 254, 182, 191, kWhite);
       expect_block(p, 0, 5, 0, 9, kWhite);
     }},
    {"NsrRowBelowTheDisplay", "1F 54 40 1B 48 20",
     [](const Picture& p) {
       // The row byte points past the bottom of the display, and the cell is painted on the lowest
       // row instead.
       EXPECT_EQ(p.lit(), 60);
       expect_block(p, 0, 5, 182, 191, kWhite);
     }},
    {"ScrollAtTheBottomRow", "1B 48 1C 20 20 20 1B 57 0A 20",
     [](const Picture& p) {
       // The first cell moves up by 10 rows with the scroll. The second covers 7 columns, not 6,
       // because cells are 6.375 pixels wide: 60 + 70 = 130.
       EXPECT_EQ(p.lit(), 130);
       expect_block(p, 0, 5, 172, 181, kWhite);
       expect_block(p, 6, 12, 182, 191, kWhite);
     }},
    {"WordWrap", "0E 22 40 40 40 49 44 3E 5C 60 0F 1B 55 1C 2F 3C 41 42 20 43 44 45 46 0D",
     [](const Picture& p) {
       // The space after "AB" fills column 30 of the line. Only column 31 is left, too little for
       // the four letters that follow, so the word moves whole to the next line and columns
       // 248-255 stay black.
       expect_block(p, 240, 247, 0, 11, kBlue);
       expect_block(p, 248, 255, 0, 11, kBlack);
       EXPECT_TRUE(p.lit_within(0, 255, 0, 23));
     }},
    {"DelDoesNothing", "1B 48 1C 20 20 20 7F 20",
     [](const Picture& p) {
       // The second space follows the first directly, so DEL neither advances the cursor nor wipes
       // the cell before it.
       EXPECT_EQ(p.lit(), 130);
       expect_block(p, 0, 12, 182, 191, kWhite);
     }},
    {"IncrementalLineEndsAtItsLastPoint", "0E 24 40 49 52 3A 40 40 49 57 41 27 40 40 40",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 5);
       // The bytes of IncrementalLine plus a final point. The one extra pixel shows where the line
       // left the drawing point, one step beyond the last pixel it painted.
       EXPECT_TRUE(p.white(14, 180));
     }},
    {"ResetTextHomesTheDrawingPoint", "0E 24 40 49 52 20 40 41 27 40 40 40",
     [](const Picture& p) {
       EXPECT_EQ(p.lit(), 1);
       // Home is the lower left corner of the first character cell, rows 0-9, hence row 9 and not
       // row 0.
       EXPECT_TRUE(p.white(0, 9));
     }},
};

// Edge rules beyond the checks.
const PictureCase kEdgeCases[] = {
    // SCROLL ON; APU on the top row moves the white display down 10 rows,
    // and from the bottom row the 19th APD moves it up 8: the ten rows lost
    // below stay lost, rows 0-1 take the black rows 8-9.
    {"ScrollsBothWaysLoseWhatLeftTheBounds", "0E 20 50 40 0F 1B 57 0B 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A",
     [](const Picture& p) {
       // The white covers rows 10-191 after the first scroll and rows 2-183 after the second,
       // which is 182 rows. Had the lost rows come back, the count would be higher.
       EXPECT_EQ(p.lit(), 256 * 182);
       expect_block(p, 0, 255, 2, 183, kWhite);
     }},
    // A filled rectangle of no area with highlight: the highlight repaints
    // its outline, which is all of it, black.
    {"FilledRectangleOfNoAreaTakesTheHighlight", "0E 23 44 24 40 49 52 31 40 41 42",
     [](const Picture& p) { EXPECT_EQ(p.lit(), 0); }},
    // A filled polygon of no area in mode 2 with vertical hatching, pel (1, 1):
    // white at the even columns 10-20 of row 181, blue at the odd ones.
    {"FilledPolygonOfNoAreaTakesTheFillPattern", "0E 21 48 40 40 49 3E 5C 60 23 48 24 40 49 52 35 40 48 50",
     [](const Picture& p) {
       // Blue ground pixels count as lit, so the total is the full run of columns 10-20.
       EXPECT_EQ(p.lit(), 11);
       for (int c = 10; c <= 20; ++c) expect_block(p, c, c, 181, 181, c % 2 == 0 ? kWhite : kBlue);
     }},
    // DRCS code 0x20 of the 96-set DRCS is a character: the left half of its
    // buffer, as in the DRCS check.
    {"DrcsCodeTwentyIsACharacterOfItsOwn",
     "0E 22 40 40 40 49 44 0F 1B 43 20 0E 33 40 40 40 4B 57 47 1B 45 0F 1C 20 20 1B 2F 7B 1B 6F 20",
     [](const Picture& p) {
       // Half of an 8 x 12 cell. Read as an ordinary space, the code would leave the cell dark.
       EXPECT_EQ(p.lit(), 48);
       expect_block(p, 0, 3, 180, 191, kWhite);
     }},
};

// Both tables run through this one suite, so a new case needs only a new table entry.
class Pictures : public testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, DrawAsTheTerminalShowsThem) {
  const PictureCase& c = GetParam();
  const render::DisplayList list = render_test::render_hex(c.bytes, {.width = 256, .height = 192, .profile = pixterm::ProfileId::Strict});
  c.check(Picture(list));
}

INSTANTIATE_TEST_SUITE_P(Checks, Pictures, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });
// The separate prefix keeps these names apart from those of the first table, so a name would have
// to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(EdgeRules, Pictures, testing::ValuesIn(kEdgeCases),
                         [](const testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
