// The terminal model's text cursor and drawing point: character and row
// steps, wraps and their absorbed CR LF, edges, fields and move attributes.
// Positions are in 1/8192 of the unit screen; normal text is 205 x 320.
#include <gtest/gtest.h>

#include <string_view>

#include "terminal/terminal.h"
#include "tests/support/test_support.h"
#include "tests/terminal/terminal_test_helpers.h"

namespace {

using pixterm::Point16;
using pixterm::TerminalModel;

using terminal_test::feed;

class TerminalCursor : public terminal_test::StartedModel {};

TEST(TerminalCursorWrap, CrLfAfterAWrapIsAbsorbed) {
  // From start-up the cursor is at (0, 8192): the first cell does not fit and
  // wraps to (0, 7872).
  struct Case {
    const char* bytes;
    Point16 cursor;
    bool wrap_pending;
  } cases[] = {
      {"41", {0, 7872}, true},
      {"41 0d", {0, 7872}, true},          // CR absorbed, the wrap still pending
      {"41 0d 0a", {0, 7872}, false},      // and the LF too
      {"41 0d 0d 0a", {0, 7872}, false},
      {"41 0a", {0, 7872}, false},         // LF absorbed, clears it
      {"41 0a 0a", {0, 7552}, false},      // LF CR loses only the LF
      {"41 0d 0a 0d 0a", {0, 7552}, false},
      {"41 0b", {0, 0}, false},            // APU is never absorbed; above the top row is the bottom
      {"41 41 0b", {205, 0}, false},
      {"41 1e", {0, 7872}, false},         // APH clears it
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    feed(t, c.bytes);
    EXPECT_EQ(t.cursor(), c.cursor) << c.bytes;
    EXPECT_EQ(t.drawing_point(), c.cursor) << c.bytes;
    EXPECT_EQ(t.wrap_pending(), c.wrap_pending) << c.bytes;
  }
}

TEST_F(TerminalCursor, RowHolds39Cells) {
  feed("1f 40 40");
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
  for (int i = 0; i < 38; ++i) feed("41");
  EXPECT_EQ(m.cursor(), (Point16{38 * 205, 7872}));  // the cell 7790-7995 fits
  EXPECT_FALSE(m.wrap_pending());
  feed("41");  // 7995 + 205 = 8200 does not
  EXPECT_EQ(m.cursor(), (Point16{0, 7552}));
  EXPECT_TRUE(m.wrap_pending());
  feed("0d 0a 41");
  EXPECT_EQ(m.cursor(), (Point16{205, 7552}));
  feed("09");  // APF is an advance
  EXPECT_EQ(m.cursor(), (Point16{410, 7552}));
}

TEST(TerminalCursorSpacing, SpacingAndRowCodes) {
  // From (0, 7872) after NSR: TEXT (cut short, so the size stays) then one
  // character or one line feed. Distances are (|s| x f + 2) div 4.
  struct Case {
    const char* bytes;
    Point16 cursor;
  } cases[] = {
      {"0e 22 50 0f 41", {256, 7872}},     // spacing 1: (205 x 5 + 2) / 4
      {"0e 22 60 0f 41", {308, 7872}},     // spacing 2: (205 x 6 + 2) / 4
      {"0e 22 70 0f 41", {205, 7872}},     // proportional, taken as 4
      {"0e 22 40 41 0f 0a", {0, 7472}},    // row 1: (320 x 5 + 2) / 4 = 400
      {"0e 22 40 42 0f 0a", {0, 7392}},    // row 2: 480
      {"0e 22 40 43 0f 0a", {0, 7232}},    // row 3: 640
      {"0e 22 50 43 0f 41 0a", {256, 7232}},
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    feed(t, "1f 40 40");
    feed(t, c.bytes);
    EXPECT_EQ(t.cursor(), c.cursor) << c.bytes;
  }
}

TEST(TerminalCursorSpacing, RotationTurnsTheStep) {
  struct Case {
    const char* bytes;
    int16_t step_x;
    int16_t step_y;
  } cases[] = {
      {"0e 22 40 0f", 205, 320},     {"0e 22 41 0f", -320, 205},
      {"0e 22 42 0f", -205, -320},   {"0e 22 43 0f", 320, -205},
      {"0e 22 41 0f 1b 4f", -640, 410},  // a later size keeps the rotation
      {"0e 22 43 0f 1b 4b", 257, -256},
      {"0e 22 40 40 7f 7f 7f 0f", 32, 32},  // the size (-32, -32) steps by its magnitude
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    feed(t, c.bytes);
    EXPECT_EQ(t.text_state().step_x, c.step_x) << c.bytes;
    EXPECT_EQ(t.text_state().step_y, c.step_y) << c.bytes;
  }
  TerminalModel t;
  t.terminal_init();
  feed(t, "0e 22 40 40 7f 7f 7f 0f");
  EXPECT_EQ(t.text_state().char_width, -32);
}

TEST(TerminalCursorPath, EachPathStepsWrapsAndReturns) {
  // From (0, 7872) after NSR: one character, a second, then CR.
  struct Case {
    const char* text;
    Point16 first, second, returned;
  } cases[] = {
      {"0e 22 40 0f", {205, 7872}, {410, 7872}, {0, 7872}},
      // Left: -205 leaves the screen; the line starts at the right edge
      // (8192 - 205) and the row step up (+320) leaves it too, so the wrap edge
      // is the bottom.
      {"0e 22 44 0f", {7987, 0}, {7782, 0}, {7987, 0}},
      // Up: 7872 + 320 leaves; the line starts at the bottom, the row steps
      // right by 205.
      {"0e 22 48 0f", {205, 0}, {205, 320}, {205, 0}},
      // Down: the line starts at the top, 8192 - 320.
      {"0e 22 4c 0f", {0, 7552}, {0, 7232}, {0, 7872}},
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    feed(t, "1f 40 40");
    feed(t, c.text);
    feed(t, "41");
    EXPECT_EQ(t.cursor(), c.first) << c.text;
    feed(t, "41");
    EXPECT_EQ(t.cursor(), c.second) << c.text;
    feed(t, "0d");
    EXPECT_EQ(t.cursor(), c.returned) << c.text;
  }
}

TEST_F(TerminalCursor, ApbOverTheStartOfALine) {
  feed("1f 40 41");  // NSR then one line feed: (0, 7552)
  EXPECT_EQ(m.cursor(), (Point16{0, 7552}));
  feed("08");  // the last cell of the row above
  EXPECT_EQ(m.cursor(), (Point16{7987, 7872}));
  EXPECT_TRUE(m.wrap_pending());
  feed("0d 0a");  // a wrap backwards absorbs CR LF too
  EXPECT_EQ(m.cursor(), (Point16{7987, 7872}));
  feed("08");
  EXPECT_EQ(m.cursor(), (Point16{7782, 7872}));
  EXPECT_EQ(m.text_state().path, 0);  // the path is flipped back

  feed("1f 40 40 08");  // on the top row the row above does not fit: bottom row
  EXPECT_EQ(m.cursor(), (Point16{7987, 0}));
  EXPECT_EQ(m.drawing_point(), (Point16{7987, 0}));
}

TEST(TerminalCursorMove, MoveAttributes) {
  // TEXT with move attribute a, a character (wraps from (0, 8192) to
  // (0, 7872)), PSETA (2048, 0), and one more character.
  struct Case {
    const char* text;
    Point16 char_cursor, char_dp, pset_cursor, pset_dp, last_cursor, last_dp;
  } cases[] = {
      // 0: both move together.
      {"0e 22 40 40 0f", {0, 7872}, {0, 7872}, {2048, 0}, {2048, 0}, {2253, 0}, {2253, 0}},
      // 1: text moves the drawing point, drawing leaves the cursor.
      {"0e 22 40 44 0f", {0, 7872}, {0, 7872}, {0, 7872}, {2048, 0}, {205, 7872}, {205, 7872}},
      // 2: drawing moves the cursor, text leaves the drawing point.
      {"0e 22 40 48 0f", {0, 7872}, {0, 0}, {2048, 0}, {2048, 0}, {2253, 0}, {2048, 0}},
      // 3: independent.
      {"0e 22 40 4c 0f", {0, 7872}, {0, 0}, {0, 7872}, {2048, 0}, {205, 7872}, {2048, 0}},
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    feed(t, c.text);
    feed(t, "41");
    EXPECT_EQ(t.cursor(), c.char_cursor) << c.text;
    EXPECT_EQ(t.drawing_point(), c.char_dp) << c.text;
    feed(t, "0e 24 48 40 40 0f");
    EXPECT_EQ(t.cursor(), c.pset_cursor) << c.text;
    EXPECT_EQ(t.drawing_point(), c.pset_dp) << c.text;
    feed(t, "41");
    EXPECT_EQ(t.cursor(), c.last_cursor) << c.text;
    EXPECT_EQ(t.drawing_point(), c.last_dp) << c.text;
  }
}

TEST_F(TerminalCursor, FieldBoundsWrapReturnAndBack) {
  feed("0e 38 49 40 40 49 40 40 0f");  // FIELD origin (2048, 2048), size (2048, 2048)
  EXPECT_EQ(m.field(), (pixterm::FieldBounds{2048, 4096, 2048, 4096}));
  EXPECT_EQ(m.cursor(), (Point16{2048, 2048}));
  for (int i = 0; i < 8; ++i) feed("41");
  EXPECT_EQ(m.cursor(), (Point16{3688, 2048}));  // 2048 + 8 x 205, the cell ends at 3893
  EXPECT_TRUE(m.inside_field());
  // The ninth would end at 4098: back to the field's left edge, and the row
  // below (1728) leaves the field, so to its top: 4096 - 320.
  feed("41");
  EXPECT_EQ(m.cursor(), (Point16{2048, 3776}));
  feed("0d 0a");
  EXPECT_EQ(m.cursor(), (Point16{2048, 3776}));
  feed("0a 41 41 0d");  // a line feed, two characters, CR to the field's left edge
  EXPECT_EQ(m.cursor(), (Point16{2048, 3456}));
  // APB at the field's line start: its right edge (4096 - 205) on the row above.
  feed("08");
  EXPECT_EQ(m.cursor(), (Point16{3891, 3776}));
}

TEST_F(TerminalCursor, EdgesFollowTheLastFieldTest) {
  feed("0e 38 49 40 40 49 40 40 0f 41");  // field 2048-4096 square; a character inside it
  ASSERT_TRUE(m.inside_field());
  feed("1c 20 20");  // APS to (0, 0) does not test the cell
  EXPECT_EQ(m.cursor(), (Point16{0, 0}));
  feed("1e");  // so home is still the field's: (2048, 4096 - 320)
  EXPECT_EQ(m.cursor(), (Point16{2048, 3776}));
  feed("1c 20 25 0d");  // (1025, 0) lies outside: CR goes to x = 0, not the field's 2048
  EXPECT_FALSE(m.inside_field());
  EXPECT_EQ(m.cursor(), (Point16{0, 0}));
  feed("1e");
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
}

TEST_F(TerminalCursor, RotatedTextInsideAField) {
  feed("0e 38 49 40 40 49 40 40 0f");  // field 2048-4096 square, cursor (2048, 2048)
  feed("0e 22 41 0f");                 // rotation 1: step (-320, 205)
  // The cell from (2048, 2048) reaches back to 1728, outside the field: the
  // screen bounds apply, and path right moves x by |step_x| = 320.
  feed("41");
  EXPECT_FALSE(m.inside_field());
  EXPECT_EQ(m.cursor(), (Point16{2368, 2048}));
  feed("41");  // now the cell 2048-2368 lies inside
  EXPECT_TRUE(m.inside_field());
  EXPECT_EQ(m.cursor(), (Point16{2688, 2048}));
  feed("0d");  // left edge with a negative step: 2048 + 320
  EXPECT_EQ(m.cursor(), (Point16{2368, 2048}));
}

TEST_F(TerminalCursor, TextResetHomesWithThePreviousStep) {
  feed("0e 22 42 0f");  // rotation 2: step (-205, -320)
  feed("0e 20 40 41 0f");  // RESET of the text only
  // Left edge 0 + 205 for the negative step_x; top 8192 as step_y is negative.
  EXPECT_EQ(m.cursor(), (Point16{205, 8192}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 0}));
  EXPECT_EQ(m.text_state().rotation, 0);
  EXPECT_EQ(m.text_state().step_x, 205);
  EXPECT_EQ(m.text_state().step_y, 320);
}

TEST_F(TerminalCursor, ScaledDistanceIsComputedWide) {
  // TEXT: row spacing 3 (factor 8), size (256, 4096).
  feed("0e 22 40 43 42 48 40 0f");
  ASSERT_EQ(m.text_state().step_y, 4096);
  ASSERT_EQ(m.text_state().row_factor, 8);
  feed("1c 22 20");  // row 2: (0, 8192)
  EXPECT_EQ(m.cursor(), (Point16{0, 8192}));
  // (4096 x 8 + 2) div 4 = 8192, so the line feed lands on (0, 0), which
  // fits. In 16 bits the product would have wrapped and sent it up.
  feed("0a");
  EXPECT_EQ(m.cursor(), (Point16{0, 0}));
}

TEST_F(TerminalCursor, PositionsKeepTheirLow16Bits) {
  // PSETA (-8192, -8192), then PSETR by (-8192, -8192) four times:
  // -40960 keeps its low bits as 24576.
  feed("0e 24 64 40 40 25 64 40 40 64 40 40 64 40 40 64 40 40");
  EXPECT_EQ(m.current_position(), (Point16{24576, 24576}));
  EXPECT_EQ(m.drawing_point(), (Point16{24576, 24576}));
  EXPECT_EQ(m.cursor(), (Point16{24576, 24576}));
  // A character out there wraps to the left edge and, as the row below is off
  // the screen too, to the top row.
  feed("0f 41");
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
  feed("1b 4f 1c 7f 20");  // double size, APS row 95: 95 x 640 = 60800
  EXPECT_EQ(m.cursor(), (Point16{0, 60800 - 65536}));
}

}  // namespace
