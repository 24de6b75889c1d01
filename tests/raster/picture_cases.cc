/*
 * Keeps a table of short codes beside the pixels they must paint, and supplies the two steps that
 * use it. draw_case turns a row's bytes into a display list, draws that into a frame of colour
 * indices and pairs it with the final palette. expect_picture then resolves those indices to
 * colours and compares the pixels with the row's sets, its own check, or both. Rows count down
 * from the top, so a height b above the bottom edge is row 191 - b. The tables are fixed data; the
 * glyph cache that the caller hands in is the only state shared between cases.
 */
#include "tests/raster/picture_cases.h"

#include <gtest/gtest.h>

#include "render/render.h"
#include "tests/support/test_support.h"

namespace raster_testing {

using namespace render;
using namespace render::raster;

namespace {

// One-pixel-wide columns at the listed positions, over rows r0 to r1 with both ends included. The
// results are united in a set, so a column listed twice counts once.
inline PixelSet columns(std::initializer_list<int> cs, int r0, int r1) {
  PixelSet s;
  for (int c : cs) s = unite(s, block(c, c, r0, r1));
  return s;
}

// Cells c0.. of 8 columns in rows r0-r1: every pixel blue or white, some
// white in each cell.
inline void expect_text_cells(const Picture& p, int c0, int cells, int r0, int r1) {
  // The glyph's shape is left open, so a change of letterforms does not break a case: a cell
  // passes when it has no pixel other than white or blue and at least one white one. A cell of
  // bare background fails on the white count, and one whose background was never painted fails on
  // its black pixels.
  for (int k = 0; k < cells; ++k) {
    int white = 0;
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0 + 8 * k; c < c0 + 8 * k + 8; ++c) {
        const uint32_t v = p.at(c, r);
        EXPECT_TRUE(v == kWhite || v == kBlue) << c << "," << r;
        white += v == kWhite ? 1 : 0;
      }
    }
    EXPECT_GT(white, 0) << "cell at column " << c0 + 8 * k;
  }
}


// The filled triangle with corners (0, 0), (8, 0) and (0, 8), its edges included. Column c holds
// the heights b with b + c <= 8, so column 0 has nine pixels (rows 183-191), column 8 has only row
// 191, and the whole has 45.
inline PixelSet triangle8() {
  PixelSet s;
  for (int c = 0; c <= 8; ++c) {
    for (int b = 0; b + c <= 8; ++b) s.insert({c, 191 - b});
  }
  return s;
}

// A row gives a name, the code in hex, the expected colours and a check of its own. An empty {} in
// the colours slot skips the colour comparison, while a function returning an empty map demands a
// black picture, as EmptyFileIsBlack does. The names become parameter names in GoogleTest, so they
// must be unique across both tables and use only letters, digits and underscores.
const PictureCase kCases[] = {
    // Drawing
    {"FilledRectangleTakesAFreeEntryForRed", "0E 3C 52 50 40 33 40 40 40 51 44 40",
     [] { return std::map<uint32_t, PixelSet>{{kRed, block(0, 128, 95, 191)}}; },
     [](const Picture& p) { EXPECT_EQ(p.frame.at(0, 191), 1); }},
    {"EightBitCodingReachesThePdiSetInGr", "BC D2 D0 C0 B3 C0 C0 C0 D1 C4 C0",
     [] { return std::map<uint32_t, PixelSet>{{kRed, block(0, 128, 95, 191)}}; }, {}},
    {"OutlinedRectangle", "0E 32 40 49 52 40 51 62",
     [] {
       // Horizontal edges at heights 10 and 20 (rows 181 and 171) and vertical edges at columns 10
       // and 30. The inside is not named, so paint there fails the case.
       return std::map<uint32_t, PixelSet>{
           {kWhite, unite(unite(block(10, 30, 181, 181), block(10, 30, 171, 171)), columns({10, 30}, 171, 181))}};
     }, {}},
    {"OnePoint", "0E 26 48 66 62", [] { return std::map<uint32_t, PixelSet>{{kWhite, {{100, 141}}}}; }, {}},
    {"PelHangsRightAndUp", "0E 21 48 40 40 5A 26 48 66 62",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(100, 102, 140, 141)}}; }, {}},
    {"NegativePelHangsLeftAndDown", "0E 21 48 7F 7F 6E 26 48 66 62",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(98, 100, 141, 142)}}; }, {}},
    {"SetLine", "0E 2A 41 4C 54 41 54 64", [] { return std::map<uint32_t, PixelSet>{{kWhite, block(10, 20, 91, 91)}}; }, {}},
    {"LineFromTheStartDrawingPoint", "0E 28 40 40 62",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, {{0, 191}, {1, 190}, {2, 190}, {3, 189}, {4, 189}}}}; }, {}},
    {"DottedLineWithATwoPixelPel", "0E 21 48 40 40 52 23 41 2A 41 44 44 41 54 64",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, columns({0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21}, 90, 91)}}; }, {}},
    {"DashedTextureWithTheZeroPelIsSolid", "0E 23 42 2A 41 4C 54 41 54 64",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(10, 20, 91, 91)}}; }, {}},
    {"FilledTriangle", "0E 37 40 40 40 40 48 40 78 79 40",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, triangle8()}}; }, {}},
    {"EvenOddSquareTracedTwiceIsOnlyItsOutline",
     "0E 37 40 40 40 40 48 40 40 41 40 78 78 40 47 47 40 40 48 40 40 41 40 78 78 40",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, minus(block(0, 8, 183, 191), block(1, 7, 184, 190))}}; }, {}},
    {"CircleFromItsDiameter", "0E 2E 49 64 64 40 42 44", {},
     [](const Picture& p) {
       // The exact ring is left open. The box around centre (100, 81) and radius 10 bounds it, its
       // four extreme points must be lit, and the centre must stay black, which tells an outline
       // from a filled disc.
       EXPECT_TRUE(minus(p.lit(), block(90, 110, 71, 91)).empty());
       for (const Pixel& q : PixelSet{{100, 91}, {110, 81}, {100, 71}, {90, 81}}) EXPECT_EQ(p.at(q.first, q.second), kWhite);
       EXPECT_EQ(p.at(100, 81), 0u);
     }},
    {"FilledArcIsTheHalfDiscAndItsChord", "0E 2F 49 64 64 40 49 52 78 71 72", {},
     [](const Picture& p) {
       // The box holds only the right half, from the chord at column 100 to the arc's far point at
       // column 110. The full chord must be lit from row 71 to row 91, and (105, 81) shows that
       // the inside is filled. The two black points at columns 99 and 111 pin both limits at
       // mid-height.
       EXPECT_TRUE(minus(p.lit(), block(100, 110, 71, 91)).empty());
       for (int r = 71; r <= 91; ++r) EXPECT_EQ(p.at(100, r), kWhite) << r;
       EXPECT_EQ(p.at(105, 81), kWhite);
       EXPECT_EQ(p.at(99, 81), 0u);
       EXPECT_EQ(p.at(111, 81), 0u);
     }},
    {"RectanglesAlongOneBaseline", "0E 24 40 49 52 31 40 40 64 40 41 60",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, unite(block(10, 14, 177, 181), block(14, 18, 173, 181))}}; }, {}},
    {"HighlightRepaintsTheOutlineBlack", "0E 23 44 33 40 40 40 40 49 40",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(1, 7, 184, 190)}}; }, {}},
    {"VerticalHatching", "0E 21 48 40 40 49 23 48 33 40 40 40 40 40 7B",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, columns({0, 2, 4, 6}, 188, 191)}}; }, {}},
    // A rectangle of size (255, 31) from the origin with pel (4, 4), so that
    // it covers columns 0-255 and y 0-1120 (bottom rows 0-34), hatched
    // across: on where y / 128 is even, bands of four rows.
    {"HorizontalHatching", "0E 21 48 40 40 64 23 50 33 40 40 40 58 7B 7F",
     [] {
       // Here b counts rows up from the bottom and b / 4 numbers the band: rows 0-3 are on, 4-7
       // off, 8-11 on. Rows 32-34 are band 8, so they are on, but only three high because the
       // rectangle ends there.
       PixelSet on;
       for (int b = 0; b <= 34; ++b) {
         if ((b / 4) % 2 == 0) on = unite(on, block(0, 255, 191 - b, 191 - b));
       }
       return std::map<uint32_t, PixelSet>{{kWhite, on}};
     }, {}},
    {"IncrementalPointDepositsColourMapAddresses", "0E 3E 5C 38 40 40 40 40 40 62 39 44 63 47 60 71 78 70",
     [] {
       // The colours run blue, yellow, white and repeat without a break where the row ends. The
       // bottom row reads blue, yellow, white, blue, and the row above it carries on from the left
       // with yellow, white, blue, yellow.
       return std::map<uint32_t, PixelSet>{{kBlue, {{0, 191}, {3, 191}, {2, 190}}},
                                           {kYellow, {{1, 191}, {0, 190}, {3, 190}}},
                                           {kWhite, {{2, 191}, {1, 190}}}};
     }, {}},
    {"IncrementalLineMovesAndDrawFlag", "0E 24 40 49 52 3A 40 40 49 57 41",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, {{10, 181}, {11, 181}, {12, 181}, {13, 180}}}}; }, {}},
    {"ResetWithoutFlagsLeavesTheDrawingPoint", "0E 24 40 76 52 20 40 40 27 40 40 49",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, {{51, 140}}}}; }, {}},
    // Colour
    {"MapChangeAfterDrawingRecoloursIt", "0E 3E 4C 33 40 40 40 40 49 40 3C 52 50 40",
     [] { return std::map<uint32_t, PixelSet>{{kRed, block(0, 8, 183, 191)}}; }, {}},
    {"ResetClearsToTheDrawingColour", "0E 3C 49 48 40 20 50 40",
     [] { return std::map<uint32_t, PixelSet>{{kBlue, block(0, 255, 0, 191)}}; }, {}},
    {"ClearInModeTwoTakesTheBackground", "0E 3E 5C 60 0C",
     [] { return std::map<uint32_t, PixelSet>{{kBlue, block(0, 255, 0, 191)}}; }, {}},
    {"BlinkStartDrawsWithAFreshEntry", "0E 3C 52 50 40 1B 4E 33 40 40 40 40 49 40",
     [] { return std::map<uint32_t, PixelSet>{{kRed, block(0, 8, 183, 191)}}; },
     {}},
    {"EmptyFileIsBlack", "", [] { return std::map<uint32_t, PixelSet>{}; }, {}},
    // Text
    {"SpaceInModeTwoPaintsTheBackground", "0E 22 40 40 40 49 44 3E 5C 60 0F 1C 22 23 20",
     [] { return std::map<uint32_t, PixelSet>{{kBlue, block(24, 31, 156, 167)}}; }, {}},
    {"MosaicElements", "0E 22 40 40 40 49 44 0F 1C 20 20 1D 61",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, unite(block(0, 3, 180, 183), block(4, 7, 188, 191))}}; }, {}},
    {"SeparatedMosaic", "0E 21 48 40 40 49 22 40 40 40 49 44 0F 1B 59 1C 20 20 1D 7F",
     [] {
       // An 8 x 12 cell has six slots of 4 x 4 pixels. Each slot paints 3 x 3 and leaves its right
       // column and top row black: the lowest left one spans columns 0-3 and rows 188-191 but
       // paints columns 0-2 and rows 189-191.
       PixelSet s;
       for (int r0 : {181, 185, 189}) s = unite(s, unite(block(0, 2, r0, r0 + 2), block(4, 6, r0, r0 + 2)));
       return std::map<uint32_t, PixelSet>{{kWhite, s}};
     }, {}},
    {"RotatedMosaic", "0E 22 41 40 40 49 44 0F 1C 20 23 1D 21",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(12, 15, 188, 191)}}; }, {}},
    {"UnderlinedSpace", "0E 22 40 40 40 49 44 0F 1B 59 1C 20 20 20",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(0, 7, 191, 191)}}; }, {}},
    {"ReverseVideoLeavesTheUnderlineUnpainted", "0E 22 40 40 40 49 44 0F 1B 59 1B 48 1C 20 20 20",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(0, 7, 180, 190)}}; }, {}},
    {"MediumCellSize", "0E 3E 5C 60 0F 1B 4B 1C 21 21 20",
     [] { return std::map<uint32_t, PixelSet>{{kBlue, block(8, 15, 168, 179)}}; }, {}},
    {"AccentComposesWithItsLetter", "0E 22 40 40 40 49 44 3E 5C 60 0F 1C 20 20 19 42 65 78", {},
     [](const Picture& p) {
       // Accent and letter must share a cell. With the letter after them that makes two cells,
       // columns 0-15, so an accent that took a cell of its own would put paint past column 15.
       expect_text_cells(p, 0, 2, 180, 191);
       EXPECT_TRUE(minus(p.lit(), block(0, 15, 180, 191)).empty());
     }},
    {"KanjiTakesOneCell", "0E 22 40 40 40 49 44 3E 5C 60 0F 1C 20 20 1B 24 2B 42 1B 6F 30 21 0F 41", {},
     [](const Picture& p) {
       // Two cells again, the kanji and the letter after it. A kanji two cells wide would push
       // that letter out to columns 16-23 and fail the second check.
       expect_text_cells(p, 0, 2, 180, 191);
       EXPECT_TRUE(minus(p.lit(), block(0, 15, 180, 191)).empty());
     }},
    {"DrcsPatternIsScaledToTheCell",
     "0E 22 40 40 40 49 44 0F 1B 43 41 0E 33 40 40 40 4B 57 47 1B 45 0F 1C 20 20 1B 2F 7B 1B 6F 41",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(0, 3, 180, 191)}}; }, {}},
    {"MacroStoredThenCalledTwice", "1B 40 21 0E 31 40 41 60 1B 45 0E 24 40 49 52 1B 2E 7A 19 21 19 21",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(10, 18, 173, 181)}}; }, {}},
    // Positions of the standard terminal
    {"ResetSequenceLandsInTheTopLeftCell",
     "18 1F 0E 20 7B 7F 1B 28 42 1B 2D 57 3E 5C 40 38 40 40 40 5B 78 78 24 43 40 40 0A 0F 0E 3E 5C 60 0F 20",
     [] { return std::map<uint32_t, PixelSet>{{kBlue, block(0, 5, 0, 9)}}; }, {}},
    {"NsrRowThenColumnFromTheTop", "1F 42 48 1B 48 20",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(51, 56, 20, 29)}}; }, {}},
    {"TextAfterClearInTheTopLeftCell", "0C 41", {},
     [](const Picture& p) {
       // The set must be tested for content first, because an empty one would pass both checks
       // below. The cell is 6 x 10 pixels at the top left, and the last check allows white alone.
       const PixelSet on = p.lit();
       EXPECT_FALSE(on.empty());
       EXPECT_TRUE(minus(on, block(0, 5, 0, 9)).empty()) << describe(on);
       EXPECT_EQ(p.of(kWhite), on);
     }},
    {"ReversedSpaceAfterClear", "0C 1B 48 20", [] { return std::map<uint32_t, PixelSet>{{kWhite, block(0, 5, 0, 9)}}; }, {}},
    {"FortyFirstCellWrapsToTheTopRow", "1B 48 1C 20 20 20 1B 46 68",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, unite(block(0, 254, 182, 191), block(0, 5, 0, 9))}}; }, {}},
    {"NsrRowBelowTheDisplayIsClamped", "1F 54 40 1B 48 20",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(0, 5, 182, 191)}}; }, {}},
    {"ScrollAtTheBottomRow", "1B 48 1C 20 20 20 1B 57 0A 20",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, unite(block(0, 5, 172, 181), block(6, 12, 182, 191))}}; }, {}},
    {"WordWrapMovesAWholeWord", "0E 22 40 40 40 49 44 3E 5C 60 0F 1B 55 1C 2F 3C 41 42 20 43 44 45 46 0D", {},
     [](const Picture& p) {
       // Cells are 8 columns wide, so columns 224-239 are the two letters before the space. The
       // space keeps its place at columns 240-247 as plain blue, and the four-letter word starts
       // the next row down at column 0.
       expect_text_cells(p, 224, 2, 0, 11);
       EXPECT_EQ(p.of(kBlue).count({240, 5}), 1u);
       // Columns 248-255 of the top row are left out on purpose: one cell was still free there,
       // and a word broken across the rows would have left its first letter in it.
       PixelSet text = unite(block(224, 247, 0, 11), block(0, 31, 12, 23));
       EXPECT_TRUE(minus(p.lit(), text).empty());
       for (const Pixel& q : block(240, 247, 0, 11)) EXPECT_EQ(p.at(q.first, q.second), kBlue);
       expect_text_cells(p, 0, 4, 12, 23);
     }},
    {"DelDoesNothing", "1B 48 1C 20 20 20 7F 20",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(0, 12, 182, 191)}}; }, {}},
    {"IncrementalLineEndsAtItsLastPoint", "0E 24 40 49 52 3A 40 40 49 57 41 27 40 40 40",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, {{10, 181}, {11, 181}, {12, 181}, {13, 180}, {14, 180}}}}; }, {}},
    {"TextResetTakesTheDrawingPointHome", "0E 24 40 49 52 20 40 41 27 40 40 40",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, {{0, 9}}}}; }, {}},
};

// Edge rules beyond the checks, each worked by hand the same way.
const PictureCase kEdgeCases[] = {
    // The display turned white; SCROLL ON; APU on the top row moves the
    // picture down 320 units (rows 0-9 black, the bottom ten rows lost); 18
    // APDs reach the bottom row and the 19th moves the picture up 256 (rows
    // 0-1 take the black rows 8-9, the bottom eight rows black). Added up,
    // the shifts would have brought the lost rows back.
    {"ScrollsBothWaysLoseWhatLeftTheBounds", "0E 20 50 40 0F 1B 57 0B 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(0, 255, 2, 183)}}; }, {}},
    // A filled rectangle of no area, (10, 10) size (0, 10), with highlight:
    // its area is its outline, which the highlight repaints black.
    {"FilledRectangleOfNoAreaTakesTheHighlight", "0E 23 44 24 40 49 52 31 40 41 42",
     [] { return std::map<uint32_t, PixelSet>{}; }, {}},
    // A filled polygon of no area, (10, 10) to (20, 10), in mode 2 with
    // vertical hatching and pel (1, 1): its outline is the area, on at the
    // even columns, the background (blue) at the odd ones.
    {"FilledPolygonOfNoAreaTakesTheFillPattern", "0E 21 48 40 40 49 3E 5C 60 23 48 24 40 49 52 35 40 48 50",
     [] {
       // Height 10 is row 181. Both ends, columns 10 and 20, are even and so white, which leaves
       // six white pixels and five blue ones.
       return std::map<uint32_t, PixelSet>{{kWhite, columns({10, 12, 14, 16, 18, 20}, 181, 181)},
                                           {kBlue, columns({11, 13, 15, 17, 19}, 181, 181)}};
     }, {}},
    // DRCS code 0x20 defined as in the DRCS check: the DRCS set is a
    // 96-set, so its 0x20 shows the pattern, not SPACE.
    {"DrcsCodeTwentyIsACharacterOfItsOwn",
     "0E 22 40 40 40 49 44 0F 1B 43 20 0E 33 40 40 40 4B 57 47 1B 45 0F 1C 20 20 1B 2F 7B 1B 6F 20",
     [] { return std::map<uint32_t, PixelSet>{{kWhite, block(0, 3, 180, 191)}}; }, {}},
};

}  // namespace

const std::vector<PictureCase>& picture_cases() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // The rows hold std::function objects and are set up at run time, so the first call must come
  // after this file's own statics exist.
  static const std::vector<PictureCase> all = [] {
    std::vector<PictureCase> v(std::begin(kCases), std::end(kCases));
    v.insert(v.end(), std::begin(kEdgeCases), std::end(kEdgeCases));
    return v;
  }();
  return all;
}

// The cache serves both the buffer rasteriser and the final drawing. A caller can pass the same
// one for case after case.
Picture draw_case(const PictureCase& k, GlyphCache& glyphs) {
  const std::string bytes = testing_support::bytes(k.bytes);
  BufferRasteriser buffers(glyphs);
  RenderOptions options;
  // The size must agree with the one given to draw_picture below and with the loops of Picture::of
  // and Picture::lit, which run over 256 x 192 pixels.
  options.width = 256;
  options.height = 192;
  // The options hold a bare pointer, so the rasteriser has to outlive the render_code call. The
  // same goes for the byte string, which the span only views.
  options.buffers = &buffers;
  options.profile = pixterm::ProfileId::Strict;  // the standard's letter: 32 x 32 units a pixel
  const DisplayList list = render_code(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), options);
  // The frame stores indices and the palette comes from the map at the end of the code. That is
  // why a map change after drawing recolours pixels already there, as
  // MapChangeAfterDrawingRecoloursIt expects.
  return Picture{draw_picture(list, glyphs, 256, 192), palette_of(list.final_map)};
}

void expect_picture(const Picture& p, const PictureCase& k) {
  // Either function may be empty, and calling an empty std::function throws, so both are tested
  // first. A row needs at least one of them to check anything.
  if (k.check) k.check(p);
  if (!k.colours) return;
  // Collects the pixels of the named colours so that whatever is lit beyond them can be found at
  // the end. With an empty map it stays empty, and any lit pixel fails.
  PixelSet named;
  for (const auto& [colour, pixels] : k.colours()) {
    const PixelSet got = p.of(colour);
    // The sets must match exactly, and the message lists the differences both ways. EXPECT rather
    // than ASSERT lets the remaining colours be reported too.
    EXPECT_EQ(got, pixels) << std::hex << colour << std::dec << ": " << describe(minus(got, pixels)) << " extra, "
                           << describe(minus(pixels, got)) << " missing";
    named = unite(named, pixels);
  }
  const PixelSet rest = minus(p.lit(), named);
  EXPECT_TRUE(rest.empty()) << "not black: " << describe(rest);
}

}  // namespace raster_testing
