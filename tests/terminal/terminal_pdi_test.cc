// The terminal model's PDI decoding: operands, DOMAIN, TEXT, RESET, points,
// lines, rectangles, figures and fields. With the default length an operand
// byte carries weights 2048, 256 and 32 per coordinate (units of 1/8192).
#include <gtest/gtest.h>

#include <string_view>

#include "terminal/terminal.h"
#include "tests/support/test_support.h"
#include "tests/terminal/terminal_test_helpers.h"

namespace {

using pixterm::DispatchState;
using pixterm::FieldBounds;
using pixterm::Point16;
using pixterm::TerminalModel;

using terminal_test::feed;

class TerminalPdi : public terminal_test::StartedModel {};

TEST(TerminalPdiOperands, DecodeThroughPseta) {
  struct Case {
    const char* operand;
    Point16 point;
  } cases[] = {
      {"48 40 40", {2048, 0}},    {"40 48 40", {256, 0}},      {"40 40 41", {0, 32}},
      {"7f 7f 7f", {-32, -32}},   {"44 40 40", {0, -8192}},    {"5b 78 78", {8160, 6144}},
      {"60", {-8192, 0}},         // cut short by the SI that follows
      {"60 24", {-8192, 0}},      // cut short by the next opcode
      {"48 49", {2304, 256}},     // two bytes of three
      {"3f", {0, 0}},             // no operand at all: PSETA took the drawing point
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    feed(t, "0e 24");
    feed(t, c.operand);
    feed(t, "0f");
    EXPECT_EQ(t.current_position(), c.point) << c.operand;
    EXPECT_EQ(t.drawing_point(), c.point) << c.operand;
  }
}

TEST_F(TerminalPdi, LongerDomainsReadMoreBytes) {
  // DOMAIN 0x50: multi-values of 5 bytes. X digits 0 0 6 3 2 and Y digits
  // 0 1 2 0 0 give 820 / 4 = 205 and 1280 / 4 = 320.
  feed("0e 21 50");
  EXPECT_EQ(m.multi_value_length(), 5);
  EXPECT_EQ(m.single_value_length(), 1);
  feed("24 40 41 72 58 50 0f");
  EXPECT_EQ(m.drawing_point(), (Point16{205, 320}));

  // Eight bytes: the 6th to 8th add nothing.
  feed("0e 21 5c 24 40 41 72 58 50 7f 7f 7f 0f");
  EXPECT_EQ(m.multi_value_length(), 8);
  EXPECT_EQ(m.drawing_point(), (Point16{205, 320}));

  // The fifth byte's weight is 2: X = -14 and Y = -2 are divided by 4
  // toward zero, to -3 and 0.
  feed("0e 21 50 24 7f 7f 7f 7f 4f 0f");
  EXPECT_EQ(m.drawing_point(), (Point16{-3, 0}));

  // Back to five bytes by a DOMAIN byte, its pel cut short by the opcode.
  feed("0e 21 50 24 40 41 72 58 50 0f");
  EXPECT_EQ(m.drawing_point(), (Point16{205, 320}));
}

TEST_F(TerminalPdi, DomainLengthsAndTheirReset) {
  feed("0e 24 48 40 40 21 4c");
  EXPECT_EQ(m.multi_value_length(), 4);
  EXPECT_EQ(m.single_value_length(), 1);
  EXPECT_EQ(m.drawing_point(), (Point16{2048, 0}));
  feed("20 41 0f");  // RESET cut after its first byte: the domain bit still counts
  EXPECT_EQ(m.multi_value_length(), 3);
  EXPECT_EQ(m.single_value_length(), 1);
  EXPECT_EQ(m.drawing_point(), (Point16{0, 0}));
  feed("0e 21 4b 0f");
  EXPECT_EQ(m.multi_value_length(), 3);
  EXPECT_EQ(m.single_value_length(), 4);
  feed("0e 21 24 21 0f");  // DOMAIN without its byte changes nothing
  EXPECT_EQ(m.multi_value_length(), 3);
  EXPECT_EQ(m.single_value_length(), 4);
  feed("0e 21 5d");  // 8 and 2; the pel size is read with 8 bytes and ignored
  feed("41 41 41 41 41 41 41 41 24 48 40 40 0f");
  EXPECT_EQ(m.multi_value_length(), 8);
  EXPECT_EQ(m.single_value_length(), 2);
  EXPECT_EQ(m.drawing_point(), (Point16{2048, 0}));
}

TEST_F(TerminalPdi, PointsAndLines) {
  feed("0e 24 48 40 40");
  EXPECT_EQ(m.drawing_point(), (Point16{2048, 0}));
  feed("29 40 49 40");  // LINER by (256, 256)
  EXPECT_EQ(m.drawing_point(), (Point16{2304, 256}));
  EXPECT_EQ(m.previous_position(), (Point16{2048, 0}));
  feed("25 41 40 40 41 40 40");  // PSETR twice by (0, 2048)
  EXPECT_EQ(m.drawing_point(), (Point16{2304, 4352}));
  feed("27 7f 7f 7f");  // POINTR
  EXPECT_EQ(m.drawing_point(), (Point16{2272, 4320}));
  feed("26 40 49 40");  // POINTA
  EXPECT_EQ(m.drawing_point(), (Point16{256, 256}));
  feed("28 48 40 40 41 40 40");  // LINEA through two points
  EXPECT_EQ(m.drawing_point(), (Point16{0, 2048}));
  EXPECT_EQ(m.cursor(), (Point16{0, 2048}));
}

TEST_F(TerminalPdi, RectanglesMoveAlongXOnly) {
  feed("0e 24 40 40 63");  // PSETA (128, 96)
  EXPECT_EQ(m.drawing_point(), (Point16{128, 96}));
  feed("30 40 51 42");  // RECTL (512, 320)
  EXPECT_EQ(m.drawing_point(), (Point16{640, 96}));
  feed("40 51 42");  // a second rectangle from there
  EXPECT_EQ(m.drawing_point(), (Point16{1152, 96}));
  feed("31 7f 7f 7f 0f");  // RECTF (-32, -32)
  EXPECT_EQ(m.drawing_point(), (Point16{1120, 96}));
}

TEST_F(TerminalPdi, SetLinesTakeEveryOddOperandAsASetPoint) {
  feed("0e 2a 48 40 40");  // SLINEA: P1 (2048, 0) is set, not drawn
  EXPECT_EQ(m.current_position(), (Point16{2048, 0}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 0}));
  feed("41 40 40");  // P2 (0, 2048): a line
  EXPECT_EQ(m.drawing_point(), (Point16{0, 2048}));
  feed("40 49 40");  // P3 (256, 256): set again
  EXPECT_EQ(m.current_position(), (Point16{256, 256}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 2048}));
  feed("7f 7f 7f");  // P4: a line
  EXPECT_EQ(m.drawing_point(), (Point16{-32, -32}));
  feed("40 49 40 0f");  // P5 set, then the command ends: the drawing point stays
  EXPECT_EQ(m.current_position(), (Point16{256, 256}));
  EXPECT_EQ(m.drawing_point(), (Point16{-32, -32}));

  // SLINER: odd operands absolute, even ones displacements.
  feed("0e 2b 48 40 40 40 49 40");
  EXPECT_EQ(m.drawing_point(), (Point16{2304, 256}));
  feed("41 40 40");
  EXPECT_EQ(m.current_position(), (Point16{0, 2048}));
  EXPECT_EQ(m.drawing_point(), (Point16{2304, 256}));
  feed("40 49 40 0f");
  EXPECT_EQ(m.drawing_point(), (Point16{256, 2304}));
}

TEST_F(TerminalPdi, SetRectanglesAlternateCornerAndSize) {
  feed("0e 32 40 64 40");  // SRECTL corner (1024, 1024)
  EXPECT_EQ(m.current_position(), (Point16{1024, 1024}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 0}));
  feed("40 51 42");  // size (512, 320)
  EXPECT_EQ(m.drawing_point(), (Point16{1536, 1024}));
  feed("48 40 40");  // corner (2048, 0)
  EXPECT_EQ(m.drawing_point(), (Point16{1536, 1024}));
  feed("40 49 40");  // size (256, 256)
  EXPECT_EQ(m.drawing_point(), (Point16{2304, 0}));
}

TEST(TerminalPdiFigures, PolygonsCloseWhenTheCommandEnds) {
  // SPOLYL: P1 (2048, 0) set, then (0, 2048) and (256, 0). Whatever ends the
  // command - an opcode, a control, a byte of another set - closes it at P1.
  for (const char* closer : {"2a", "0f", "1b", "9b", "24 0f"}) {
    TerminalModel t;
    t.terminal_init();
    feed(t, "0e 36 48 40 40 41 40 40 40 48 40");
    EXPECT_EQ(t.current_position(), (Point16{2304, 2048})) << closer;
    EXPECT_EQ(t.drawing_point(), (Point16{0, 0})) << closer;  // not until the figure ends
    EXPECT_EQ(t.vertex_count(), 3) << closer;
    EXPECT_EQ(t.figure_start(), (Point16{2048, 0})) << closer;
    feed(t, closer);
    EXPECT_EQ(t.drawing_point(), (Point16{2048, 0})) << closer;
    EXPECT_EQ(t.cursor(), (Point16{2048, 0})) << closer;
  }
}

TEST_F(TerminalPdi, PolygonFromTheDrawingPoint) {
  feed("0e 24 49 40 40");  // (2048, 2048)
  feed("34 41 40 40 48 40 40 7f 7f 7f");
  EXPECT_EQ(m.current_position(), (Point16{4064, 4064}));
  EXPECT_EQ(m.vertex_count(), 4);
  feed("24");
  EXPECT_EQ(m.current_position(), (Point16{2048, 2048}));
  EXPECT_EQ(m.drawing_point(), (Point16{2048, 2048}));
  // A vertex cut short still counts; the polygon closes all the same.
  feed("0e 35 41 40 40 48 0f");
  EXPECT_EQ(m.drawing_point(), (Point16{2048, 2048}));
}

TEST(TerminalPdiFigures, ArcsEndAtTheStartOnlyAsCircles) {
  struct Case {
    const char* arc;
    Point16 end;
  } cases[] = {
      {"2c 41 40 40 24", {2048, 2048}},           // one operand: a circle, back at P
      {"2d 41 40 40 0f", {2048, 2048}},           // ARCF alike
      {"2c 41 40 40 48 40 40 0f", {4096, 4096}},  // two: at P plus both
      {"2c 41 40 40 48 0f", {4096, 4096}},        // the second cut short to (2048, 0)
      {"2c 24", {2048, 2048}},                    // none: where it started
      {"2e 48 40 40 41 40 40 0f", {2048, 0}},     // SARCL: the set point starts the circle
      {"2f 48 40 40 41 40 40 40 48 40 0f", {2304, 2048}},
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    feed(t, "0e 24 49 40 40");  // P = (2048, 2048)
    feed(t, c.arc);
    EXPECT_EQ(t.drawing_point(), c.end) << c.arc;
  }
}

TEST(TerminalPdiField, FieldOperands) {
  struct Case {
    const char* bytes;  // after PSETA (2048, 2048)
    FieldBounds field;
    Point16 drawing;
  } cases[] = {
      {"38 49 40 40 49 40 40 0f", {2048, 4096, 2048, 4096}, {2048, 2048}},
      {"38 40 40 40 49 40 40 0f", {0, 2048, 0, 2048}, {0, 0}},
      // One complete operand: the size, from the drawing point.
      {"38 40 62 40 24 0f", {2048, 3072, 2048, 2560}, {2048, 2048}},
      {"38 48 0f", {2048, 4096, 2048, 2048}, {2048, 2048}},  // one byte: size (2048, 0)
      {"38 24 0f", {0, 8192, 0, 8192}, {0, 0}},            // none: the unit screen
      {"38 49 40 40 48 0f", {2048, 4096, 2048, 2048}, {2048, 2048}},  // size cut short
      // A negative size: the bounds are swapped, the origin stays as given.
      {"38 52 40 40 7f 40 40 0f", {2048, 4096, 2048, 4096}, {4096, 4096}},
      {"38 40 40 40 49 40 40 7f 7f 7f 0f", {0, 2048, 0, 2048}, {0, 0}},  // a third is ignored
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    feed(t, "0e 24 49 40 40");
    feed(t, c.bytes);
    EXPECT_EQ(t.field(), c.field) << c.bytes;
    EXPECT_EQ(t.drawing_point(), c.drawing) << c.bytes;
    EXPECT_EQ(t.cursor(), c.drawing) << c.bytes;
    EXPECT_EQ(t.dispatch_state(), DispatchState::Idle) << c.bytes;
  }
}

TEST_F(TerminalPdi, TextCommand) {
  // Rotation 1, move attribute 2, size (256, 256).
  feed("0e 22 41 48 40 49 40 0f");
  const pixterm::TextAttributes& a = m.text_attributes();
  EXPECT_EQ(a.rotation, 1);
  EXPECT_EQ(a.move_attribute, 2);
  EXPECT_EQ(a.width, 256);
  EXPECT_EQ(a.height, 256);
  EXPECT_EQ(m.text_state().move_attribute, 2);
  EXPECT_EQ(m.text_state().step_x, -256);
  EXPECT_EQ(m.text_state().step_y, 256);

  feed("0e 22 24 0f");  // no fixed byte: nothing changes
  EXPECT_EQ(m.text_state().rotation, 1);
  EXPECT_EQ(m.text_state().move_attribute, 2);

  feed("0e 22 54 0f");  // the first byte only: spacing 1, path 1, rotation 0; size and move kept
  EXPECT_EQ(m.text_state().char_spacing, 1);
  EXPECT_EQ(m.text_state().path, 1);
  EXPECT_EQ(m.text_state().rotation, 0);
  EXPECT_EQ(m.text_state().move_attribute, 2);
  EXPECT_EQ(m.text_state().spacing_factor, 5);
  EXPECT_EQ(m.text_state().step_x, 256);

  feed("0e 22 40 40 48 0f");  // a size cut short: (2048, 0)
  EXPECT_EQ(m.text_state().char_width, 2048);
  EXPECT_EQ(m.text_state().char_height, 0);
  EXPECT_EQ(m.text_state().move_attribute, 0);
}

TEST(TerminalPdiReset, FlagsSelectWhatIsReset) {
  // Prepared: field 2048-4096 square; rotation 1; domain length 4; one
  // character from (2048, 2048), whose rotated cell lies outside the field,
  // so it moves by 320 within the screen to (2368, 2048).
  const char* prepare = "0e 38 49 40 40 49 40 40 22 41 0f 0e 21 4c 0f 41";
  struct Case {
    const char* reset;
    int16_t multi_value_length;
    FieldBounds field;
    int rotation;
    Point16 cursor;
    Point16 drawing;
  } cases[] = {
      {"0e 20 40 40 0f", 4, {2048, 4096, 2048, 4096}, 1, {2368, 2048}, {0, 0}},
      {"0e 20 41 40 0f", 3, {2048, 4096, 2048, 4096}, 1, {2368, 2048}, {0, 0}},
      {"0e 20 40 44 0f", 4, {0, 8192, 0, 8192}, 1, {0, 0}, {0, 0}},
      // Text: home with the rotated step (-320, 205), then the normal size.
      {"0e 20 40 41 0f", 4, {2048, 4096, 2048, 4096}, 0, {320, 7987}, {0, 0}},
      {"0e 20 7b 7f 0f", 3, {0, 8192, 0, 8192}, 0, {320, 7987}, {0, 0}},
      {"0e 20 24 0f", 4, {2048, 4096, 2048, 4096}, 1, {2368, 2048}, {2368, 2048}},  // no flags byte
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    feed(t, prepare);
    ASSERT_EQ(t.cursor(), (Point16{2368, 2048}));
    feed(t, c.reset);
    EXPECT_EQ(t.multi_value_length(), c.multi_value_length) << c.reset;
    EXPECT_EQ(t.field(), c.field) << c.reset;
    EXPECT_EQ(t.text_state().rotation, c.rotation) << c.reset;
    EXPECT_EQ(t.cursor(), c.cursor) << c.reset;
    EXPECT_EQ(t.drawing_point(), c.drawing) << c.reset;
    EXPECT_EQ(t.current_position(), c.drawing) << c.reset;
  }
}

TEST_F(TerminalPdi, UntrackedAndUnassignedCommands) {
  feed("0e 24 48 40 40");  // (2048, 0)
  // Texture, colour, wait and colour selection take their operands and move nothing.
  feed("23 41 40 40 40 3c 7f 78 40 3d 5c 45 3e 5c 40");
  EXPECT_EQ(m.drawing_point(), (Point16{2048, 0}));
  EXPECT_EQ(m.multi_value_length(), 3);
  // INCRLINE and BLINK end the command; their operands, and operand bytes
  // outside any command, are ignored.
  feed("3a 41 40 40 3f 41 40 40 41 40 40");
  EXPECT_EQ(m.drawing_point(), (Point16{2048, 0}));
  EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);
  feed("24 40 49 40 0f");
  EXPECT_EQ(m.drawing_point(), (Point16{256, 256}));
}

TEST_F(TerminalPdi, EightBitCodingReadsThePdiSetInGr) {
  feed("a4 c8 c0 c0");  // PSETA (2048, 0) through GR
  EXPECT_EQ(m.drawing_point(), (Point16{2048, 0}));
  feed("a9 c0 c9 c0");  // LINER (256, 256)
  EXPECT_EQ(m.drawing_point(), (Point16{2304, 256}));
  // A GL character ends the command: later operand bytes belong to none.
  feed("41 c0 c9 c0");
  EXPECT_EQ(m.cursor(), (Point16{2509, 256}));
  EXPECT_EQ(m.drawing_point(), (Point16{2509, 256}));
  EXPECT_EQ(m.code_sets().gl(), 0);
}

}  // namespace
