// The two rule sets of the terminal model: the same bytes give the same
// positions wherever the standard terminal and the assembler's agree; where
// they differ, the standard terminal's positions worked out by hand; and the
// observer calls a renderer draws from, in order.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal.h"
#include "tests/support/test_support.h"
#include "tests/terminal/terminal_test_helpers.h"

namespace {

using naplps::CodeSet;
using pixterm::CharacterEvent;
using pixterm::DispatchState;
using pixterm::FieldBounds;
using pixterm::Point16;
using pixterm::RuleSet;
using pixterm::TerminalModel;

using terminal_test::feed;
using terminal_test::kLetter;

std::string str(Point16 p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }
std::string str(const FieldBounds& f) {
  return "[" + std::to_string(f.x_min) + "," + std::to_string(f.x_max) + "]x[" + std::to_string(f.y_min) + "," +
         std::to_string(f.y_max) + "]";
}
std::string hex(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02x", v);
  return buf;
}

// Everything of the model that positions and code sets depend on, as text,
// so that a difference shows by name.
std::string positions(const TerminalModel& m) {
  const pixterm::TextState& t = m.text_state();
  std::string s = "cursor " + str(m.cursor()) + " drawing " + str(m.drawing_point()) + " current " +
                  str(m.current_position()) + " previous " + str(m.previous_position()) + " field " + str(m.field()) +
                  " origin " + str(m.field_origin()) + " figure " + str(m.figure_start()) + "/" +
                  std::to_string(m.vertex_count()) + " cell " + std::to_string(t.char_width) + "x" +
                  std::to_string(t.char_height) + " step " + std::to_string(t.step_x) + "," + std::to_string(t.step_y) +
                  " codes " + std::to_string(t.rotation) + std::to_string(t.path) + std::to_string(t.char_spacing) +
                  std::to_string(t.row_spacing) + std::to_string(t.move_attribute) + std::to_string(t.cursor_style) +
                  " lengths " + std::to_string(m.multi_value_length()) + "," + std::to_string(m.single_value_length()) +
                  " flags " + std::to_string(m.wrap_pending()) + std::to_string(m.inside_field()) +
                  std::to_string(m.two_byte_parity()) +
                  " dispatch " + std::to_string(static_cast<int>(m.dispatch_state())) + " sets";
  for (const CodeSet& c : m.code_sets().designation_table) {
    s += " " + hex(c.final_byte) + "/" + std::to_string(c.bytes_per_char) + "/" + std::to_string(c.set_size);
  }
  s += " gl " + std::to_string(m.code_sets().gl()) + " gr " + std::to_string(m.code_sets().gr());
  return s;
}

// Both rule sets set the cell to 256 x 384 by TEXT and the cursor to row 8,
// column 8 by APS: from here they agree on every position.
constexpr std::string_view kCommonStart = "0e 22 40 40 40 49 44 0f 1c 28 28";

TEST(TerminalRuleSets, SameBytesGiveTheSamePositionsOutsideTheDifferences) {
  const char* streams[] = {
      "41 42 43 20 44 09 08 08",                                      // text, SPACE, APF, APB
      "0a 0b 0b 0d 41 0a 0d 42",                                      // line feeds and returns
      "0e 24 4a 4a 4a 25 40 40 48 26 40 49 49 27 7f 7f 7f 40 40 41 0f",  // PSET, POINT
      "0e 28 4a 4a 4a 50 40 40 29 40 40 41 7f 7f 7f 2a 48 40 40 49 49 49 2b 4a 4a 4a 40 49 49 0f",  // LINE
      "0e 2c 40 40 48 2d 40 49 49 7f 7f 7f 2e 4a 4a 4a 40 40 41 2f 49 49 49 40 49 49 40 40 48 0f",  // ARC
      "0e 30 40 49 49 31 40 40 48 40 40 41 32 4a 4a 4a 40 49 49 33 48 40 40 40 40 48 49 49 49 7f 7f 7f 0f",
      "0e 34 40 40 48 40 40 41 35 40 49 49 36 49 49 49 40 40 48 40 40 41 37 4a 4a 4a 7f 7f 7f 0f",  // POLY
      // A field inside the display area bounds the text: a wrap at its right
      // edge, CR LF absorbed after it, line ups that wrap at its top.
      "0e 38 48 44 40 48 46 40 0f 41 42 43 44 45 46 47 48 0d 0a 49 0b 0b 0b 0b",
      "0e 38 0f 41 0e 38 48 44 40 0f 42 0e 35 40 49 49 0f 43",  // FIELD without and with one operand
      "0e 21 4c 40 40 40 40 24 48 40 40 40 21 48 40 40 40 25 40 40 48 0f",  // DOMAIN lengths
      // TEXT: spacing, path left, rotation 1, then move attributes 2 and 3.
      "0e 22 55 44 40 49 44 0f 41 42 0e 22 40 48 40 49 44 24 49 49 49 0f 41 0e 22 40 4c 40 49 44 25 40 40 48 0f 41",
      // Designations and shifts: katakana in G1, supplementary in G2, LS2,
      // LS3, the right-hand shifts, the PDI set named as a 96-set, kanji.
      "1b 29 49 0e 41 42 0f 1b 2a 7c 19 41 1b 6e 41 1b 6f 21 0f 1b 7d 1b 7c 1b 7e 1b 2d 57"
      " 1b 24 2b 42 1b 6f 30 21 30 22 0f 1b 28 42 41",
      "0e 23 41 42 3c 48 40 3d 5c 45 3e 41 3f 41 42 43 0f 41",  // TEXTURE, SET/SELECT COLOR, WAIT, BLINK
      "a4 ca ca ca a9 c0 c0 c8 41 42 9b 41",                    // 8-bit coding
      "0e 24 40 40 40 21 4c 20 41 48 0f 41",  // RESET of the domain and texture at the origin
  };
  for (const char* stream : streams) {
    TerminalModel assembler({.rules = RuleSet::Assembler});
    TerminalModel standard({.rules = RuleSet::Standard, .profile = kLetter});
    for (TerminalModel* m : {&assembler, &standard}) {
      m->terminal_init();
      feed(*m, kCommonStart);
      feed(*m, stream);
    }
    EXPECT_EQ(positions(standard), positions(assembler)) << stream;
  }
}

struct PositionCase {
  const char* what;
  std::string bytes;
  Point16 cursor;
  Point16 drawing;
};

std::string times(std::string_view hex_byte, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += " " + std::string(hex_byte);
  return s;
}

TEST(TerminalStandardRules, PositionsWorkedByHand) {
  // The default cell is 204 x 320; the home is (0, 6144 - 320).
  const std::string field = "0e 38 48 44 40 48 46 40";  // (2048, 1024) size (2048, 1536)
  const std::string wrapped = "1c 2a 47 41";             // row 10, column 39, a character: wraps
  const PositionCase cases[] = {
      {"start-up", "", {0, 5824}, {0, 0}},
      {"a character at the home", "41", {204, 5824}, {204, 5824}},
      {"39 cells do not fill a line", times("41", 39), {7956, 5824}, {7956, 5824}},
      {"the 40th cell ends the line", times("41", 40), {0, 5504}, {0, 5504}},
      {"41 cells from the bottom row wrap to the top", "1c 20 20" + times("20", 41), {204, 5824}, {204, 5824}},
      {"CS homes", "1c 25 25 0c", {0, 5824}, {0, 5824}},
      {"APH homes", "1c 25 25 1e", {0, 5824}, {0, 5824}},
      // Cells of 256 x 384 turned: the home is the cell that fills the
      // top-left corner, its origin a step in from it where the step is
      // negative across and positive upward.
      {"APH homes a cell turned by 90 degrees", "0e 22 41 40 40 49 44 0f 1c 25 25 1e", {384, 5888}, {384, 5888}},
      {"APH homes a cell turned by 180 degrees", "0e 22 42 40 40 49 44 0f 1c 25 25 1e", {256, 6144}, {256, 6144}},
      {"APH homes a cell turned by 270 degrees", "0e 22 43 40 40 49 44 0f 1c 25 25 1e", {0, 6144}, {0, 6144}},
      {"text after CS", "0c 41", {204, 5824}, {204, 5824}},
      {"NSR row 2 column 8", "1f 42 48", {1632, 5184}, {1632, 5184}},
      {"NSR row 20 is clamped to the bottom", "1f 54 40", {0, 0}, {0, 0}},
      {"NSR column 63 is clamped to the right", "1f 40 7f", {7988, 5824}, {7988, 5824}},
      {"NSR cut short: home and origin", "1c 25 25 0e 24 48 40 40 0f 1f 0e", {0, 5824}, {0, 0}},
      {"APS steps MEDIUM cells", "1b 4b 1c 21 21", {256, 384}, {256, 384}},
      {"DEL does nothing", "1c 20 20 20 7f 20", {408, 0}, {408, 0}},
      {"SS2 reads a GR byte from G2", "1c 20 20 1b 2a 49 19 c1 41", {408, 0}, {408, 0}},
      {"SS2 covers both bytes of a kanji", "1c 20 20 1b 24 2a 42 19 30 21 41", {408, 0}, {408, 0}},
      {"SS2 covers a kanji in GR", "1c 20 20 1b 24 2a 42 19 b0 a1 41", {408, 0}, {408, 0}},
      {"a control cancels SS2", "1c 20 20 1b 2a 49 19 0d c1 41", {204, 0}, {204, 0}},
      {"a C1 control cancels SS2: MEDIUM, then 'A' a MEDIUM cell on", "1c 20 20 1b 2a 49 19 8b c1 41", {256, 0},
       {256, 0}},
      {"ESC ! F is read whole", "1c 20 20 1b 21 41 42", {204, 0}, {204, 0}},
      {"ESC ( SP B puts a null set in G0", "1c 20 20 1b 28 20 42 41 20 42", {204, 0}, {204, 0}},
      {"a partial escape sequence is dropped", "1c 25 25 1b 28 0d", {0, 1600}, {0, 1600}},
      {"NUL inside an operand", "0e 24 40 00 48 40 0f", {256, 0}, {256, 0}},
      {"NUL inside APS", "1c 25 00 2a", {2040, 1600}, {2040, 1600}},
      {"NUL inside an escape sequence", "1c 20 20 1b 00 4b 41", {256, 0}, {256, 0}},
      {"TEXT pulls the rotated cell onto the screen", "0e 22 41 40 40 49 44 0f", {384, 5824}, {384, 5824}},
      {"the cross-hair cursor aligns the cell centre", "0e 22 40 60 40 49 44 0f", {0, 5824}, {128, 6016}},
      {"TEXT with one byte resets the cursor style", "0e 22 40 60 40 49 44 0f 0e 22 40 0f", {0, 5824}, {0, 5824}},
      {"a point pulls the centred cursor back", "0e 22 40 60 40 49 44 24 48 40 40 0f", {1920, 0}, {2048, 0}},
      {"a point near the corner pulls the cursor back", "0e 24 5b 78 78 0f", {7988, 6144}, {8160, 6144}},
      {"RESET without flags moves nothing", "0e 24 40 49 52 20 40 40 0f", {320, 320}, {320, 320}},
      {"RESET's text reset homes both", "0e 24 40 49 52 20 40 41 0f", {0, 5824}, {0, 5824}},
      {"SET LINE ending on a set point", "0e 2a 4a 4a 4a 0f", {2336, 4672}, {2336, 4672}},
      {"SET RECTANGLE ending on a corner", "0e 33 4a 4a 4a 0f", {2336, 4672}, {2336, 4672}},
      {"INCREMENTAL LINE ends at its last point", "0e 24 40 49 52 3a 40 40 49 57 41 0f", {448, 352}, {448, 352}},
      {"INCREMENTAL POLYGON ends at its start", "0e 24 40 49 52 3b 40 40 49 57 41 0f", {320, 320}, {320, 320}},
      {"INCREMENTAL POINT ends at the field origin", field + " 24 49 49 49 39 44 63 47 60 0f", {2048, 1024},
       {2048, 1024}},
      {"INCREMENTAL POINT with packing 0", field + " 24 49 49 49 39 40 63 0f", {2336, 2336}, {2336, 2336}},
      {"INCREMENTAL POINT without its packing byte", field + " 24 49 49 49 39 0f", {2336, 2336}, {2336, 2336}},
      {"INCREMENTAL POINT whose pel is outside", field + " 24 50 40 40 39 44 63 0f", {4096, 0}, {4096, 0}},
      {"3-D operands drop Z", "0e 21 68 40 40 40 24 53 4b 43 0f", {4096, 2048}, {4096, 2048}},
      {"SCROLL ON keeps the cursor on the bottom row", "1c 20 20 20 1b 57 0a 20", {408, 0}, {408, 0}},
      {"SCROLL OFF wraps to the top row", "1c 20 20 20 0a 20", {408, 5824}, {408, 5824}},
      {"SCROLL ON keeps the cursor on the top row", "1b 57 0b", {0, 5824}, {0, 5824}},
      {"a field above the display area bounds text by its visible part",
       "0e 38 42 40 40 52 40 40 0f 0b 0b 0b 0b 0b 0b", {0, 4096}, {0, 4096}},
      {"a wrap", wrapped, {0, 2880}, {0, 2880}},
      {"APR APD after a wrap", wrapped + " 0d 0a", {0, 2880}, {0, 2880}},
      {"APD APR after a wrap", wrapped + " 0a 0d", {0, 2880}, {0, 2880}},
      {"a lone APD after a wrap runs", wrapped + " 0a 41", {204, 2560}, {204, 2560}},
      {"a lone APR after a wrap", wrapped + " 0d 41", {204, 2880}, {204, 2880}},
      {"APB's wrap arms nothing", "1c 2a 20 08 0a", {7988, 3200}, {7988, 3200}},
      {"the assembler's reset sequence",
       "18 1f 0e 20 7b 7f 1b 28 42 1b 2d 57 3e 5c 40 38 40 40 40 5b 78 78 24 43 40 40 0a", {0, 5824}, {0, 5824}},
  };
  for (const PositionCase& c : cases) {
    TerminalModel m({.rules = RuleSet::Standard, .profile = kLetter});
    m.terminal_init();
    feed(m, c.bytes);
    EXPECT_EQ(m.cursor(), c.cursor) << c.what;
    EXPECT_EQ(m.drawing_point(), c.drawing) << c.what;
  }
}

TEST(TerminalStandardRules, AnEightBitC1EndsAControlsOperandsAsItsEscapeFormDoes) {
  // APS and NSR cut short by MEDIUM or SMALL, then a character: the same
  // positions whether the control comes as one byte or as ESC and its final.
  for (const char* cut : {"1c 25", "1f 42"}) {
    for (const auto& [eight, seven] : {std::pair{"8b", "1b 4b"}, std::pair{"8a", "1b 4a"}}) {
      TerminalModel a({.rules = RuleSet::Standard}), b({.rules = RuleSet::Standard});
      a.terminal_init();
      b.terminal_init();
      feed(a, std::string(cut) + " " + eight + " 2a");
      feed(b, std::string(cut) + " " + seven + " 2a");
      EXPECT_EQ(a.cursor(), b.cursor()) << cut << " " << eight;
      EXPECT_EQ(a.text_state().char_width, b.text_state().char_width) << cut << " " << eight;
    }
  }
}

class StandardModel : public ::testing::Test {
 protected:
  void SetUp() override { m.terminal_init(); }
  void feed(std::string_view hex) { terminal_test::feed(m, hex); }
  TerminalModel m{{.rules = RuleSet::Standard, .profile = kLetter}};
};

TEST_F(StandardModel, SizeControlsAndTheDefaultCell) {
  struct Case {
    const char* bytes;
    int16_t w, h;
  } cases[] = {
      {"1b 4a", 102, 320}, {"1b 4b", 256, 384}, {"1b 4c", 204, 320},
      {"1b 4d", 204, 640}, {"1b 4f", 409, 640}, {"8b", 256, 384},
  };
  feed("1c 25 25");
  for (const Case& c : cases) {
    const Point16 cursor = m.cursor();
    feed(c.bytes);
    EXPECT_EQ(m.text_state().char_width, c.w) << c.bytes;
    EXPECT_EQ(m.text_state().char_height, c.h) << c.bytes;
    EXPECT_EQ(m.cursor(), cursor) << c.bytes;  // only the size changes
  }
  feed("0e 20 40 41 0f");  // the text reset
  EXPECT_EQ(m.text_state().char_width, 204);
  EXPECT_EQ(m.text_state().step_x, 204);
}

TEST_F(StandardModel, ResetsTheFieldOnlyWithTheText) {
  feed("0e 38 48 44 40 48 46 40");
  const FieldBounds inner = {2048, 4096, 1024, 2560};
  EXPECT_EQ(m.field(), inner);
  EXPECT_EQ(m.field_origin(), (Point16{2048, 1024}));
  feed("20 40 44");  // the protection bit keeps the active field, and nothing moves
  EXPECT_EQ(m.field(), inner);
  EXPECT_EQ(m.drawing_point(), (Point16{2048, 1024}));
  feed("20 40 41");  // the text reset: the unit screen, origin (0, 0), then home
  EXPECT_EQ(m.field(), (FieldBounds{0, 8192, 0, 8192}));
  EXPECT_EQ(m.field_origin(), (Point16{0, 0}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 5824}));
  // One operand: the size from the drawing point, which is the origin.
  feed("38 48 44 40 0f");
  EXPECT_EQ(m.field_origin(), (Point16{0, 5824}));
  feed("0e 38 0f");
  EXPECT_EQ(m.field_origin(), (Point16{0, 0}));
  feed("0e 38 48 44 40 48 46 40 0f 1f 0f");  // NSR resets it too
  EXPECT_EQ(m.field(), (FieldBounds{0, 8192, 0, 8192}));
  EXPECT_EQ(m.text_field(), (FieldBounds{0, 8192, 0, 6144}));
}

TEST_F(StandardModel, KeepsThePelAndTheDimension) {
  feed("0e 21 48 40 40 5a 0f");
  EXPECT_EQ(m.logical_pel(), (Point16{96, 64}));
  feed("0e 21 48 7f 7f 6e 0f");  // the pel hangs left and down
  EXPECT_EQ(m.logical_pel(), (Point16{-96, -64}));
  feed("0e 21 48 0f");  // no pel operand: unchanged
  EXPECT_EQ(m.logical_pel(), (Point16{-96, -64}));
  EXPECT_EQ(m.dimension(), 2);
  feed("0e 21 68 53 4b 43 0f");  // 3-D: the pel is read in the new dimension
  EXPECT_EQ(m.dimension(), 3);
  EXPECT_EQ(m.logical_pel(), (Point16{4096, 2048}));
  feed("0e 22 40 40 40 40 54 0f");  // TEXT's size is a 3-D operand too: (256, 256)
  EXPECT_EQ(m.text_state().char_width, 256);
  EXPECT_EQ(m.text_state().char_height, 256);
  feed("0e 20 41 40 0f");  // the domain reset
  EXPECT_EQ(m.dimension(), 2);
  EXPECT_EQ(m.logical_pel(), (Point16{0, 0}));
  feed("0e 21 68 0f 1f 0f");  // and NSR
  EXPECT_EQ(m.dimension(), 2);

  TerminalModel assembler;  // the assembler's terminal keeps neither
  assembler.terminal_init();
  terminal_test::feed(assembler, "0e 21 68 53 4b 43 24 53 4b 43 0f");
  EXPECT_EQ(assembler.dimension(), 2);
  EXPECT_EQ(assembler.logical_pel(), (Point16{0, 0}));
  EXPECT_EQ(assembler.drawing_point(), (Point16{4352, 7008}));
}

TEST_F(StandardModel, DesignationsReadWhole) {
  struct Case {
    const char* bytes;
    int row;
    CodeSet set;
  } cases[] = {
      {"1b 28 42", 0, {0x42, 1, 3}},
      {"1b 29 49", 1, {0x49, 1, 3}},
      {"1b 2b 7d", 3, {0x7D, 1, 4}},   // a 96-set keeps its size under a 94-set intermediate
      {"1b 2a 7a", 2, {0x7A, 1, 4}},
      {"1b 2e 7b", 2, {0x7B, 1, 4}},
      {"1b 28 57", 0, {0x7F, 1, 3}},   // G0 holds no 96-set: a null 94-set
      {"1b 2d 42", 1, {0x7F, 1, 4}},   // a 94-set named as a 96-set: null
      {"1b 29 5a", 1, {0x7F, 1, 3}},   // an unknown set: null
      {"1b 28 20 42", 0, {0x7F, 1, 3}},  // two intermediates: null
      {"1b 24 42", 0, {0x42, 2, 3}},
      {"1b 24 29 42", 1, {0x42, 2, 3}},
      {"1b 24 2f 40", 3, {0x40, 2, 4}},
  };
  for (const Case& c : cases) {
    TerminalModel t({.rules = RuleSet::Standard, .profile = kLetter});
    t.terminal_init();
    terminal_test::feed(t, c.bytes);
    EXPECT_EQ(t.code_sets().designation_table[static_cast<size_t>(c.row)], c.set) << c.bytes;
    EXPECT_EQ(t.dispatch_state(), DispatchState::Idle) << c.bytes;
  }
  feed("1b 6d");
  EXPECT_EQ(m.code_sets().gr(), 3);
  feed("1b 6c");
  EXPECT_EQ(m.code_sets().gr(), 2);
  feed("1b 6b");
  EXPECT_EQ(m.code_sets().gr(), 1);
  feed("1b 25 40 1b 21 41 1b 22 42");  // the announcer and the control sets: nothing
  EXPECT_EQ(m.code_sets(), naplps::CodeSets::defaults());
  EXPECT_EQ(m.cursor(), (Point16{0, 5824}));
}

TEST_F(StandardModel, TellsWhichSetAByteWouldReach) {
  auto reach = [this](uint8_t b) { return m.set_reached(b); };
  ASSERT_TRUE(reach(0x41));
  EXPECT_EQ(reach(0x41)->set.final_byte, 0x42);
  EXPECT_EQ(reach(0xC1)->set.final_byte, 0x57);
  EXPECT_EQ(reach(0xC1)->code, 0x41);
  EXPECT_FALSE(reach(0x00));  // taken out of the stream
  feed("1b 2a 7a 19");        // the macro set in G2, then SS2
  EXPECT_EQ(reach(0x21)->set.final_byte, 0x7A);
  EXPECT_EQ(reach(0xA1)->set.final_byte, 0x7A);  // a GR byte too, bit 7 ignored
  EXPECT_EQ(reach(0xA1)->code, 0x21);
  EXPECT_EQ(reach(0x0D)->set.final_byte, 0);  // a control: the C0 set
  EXPECT_EQ(m.dispatch_state(), DispatchState::SingleShift);  // nothing was fed
  feed("0d 1b");
  EXPECT_FALSE(reach(0x46));  // inside an escape sequence
  feed("28 42 1c");
  EXPECT_FALSE(reach(0x25));  // an APS operand
  EXPECT_EQ(reach(0x0A)->set.final_byte, 0);

  TerminalModel assembler;
  assembler.terminal_init();
  terminal_test::feed(assembler, "1b 2a 7a 19");
  EXPECT_EQ(assembler.set_reached(0x21)->set.final_byte, 0x7A);
  EXPECT_EQ(assembler.set_reached(0xA1)->set.final_byte, 0x57);  // GR as usual
  EXPECT_EQ(assembler.set_reached(0x00)->set.final_byte, 0);
}

// Records what an observer hears, one line per call.
class Recorder : public pixterm::Observer {
 public:
  std::vector<std::string> events;

  void on_character(const TerminalModel& m, const CharacterEvent& c) override {
    events.push_back("char " + hex(c.final_byte) + " " + hex(c.code) + " at " + str(m.cursor()));
  }
  void on_control(const TerminalModel&, uint8_t c) override { events.push_back("control " + hex(c)); }
  void on_pdi_begin(const TerminalModel&, uint8_t c) override { events.push_back("begin " + hex(c)); }
  void on_pdi_operand(const TerminalModel&, uint8_t c) override { events.push_back("operand " + hex(c)); }
  void on_pdi_end(const TerminalModel&) override { events.push_back("end"); }
  void on_point(const TerminalModel& m) override { events.push_back("point " + str(m.current_position())); }
  void on_line(const TerminalModel& m) override {
    events.push_back("line " + str(m.previous_position()) + "-" + str(m.current_position()));
  }
  void on_rectangle(const TerminalModel&, Point16 corner, Point16 size) override {
    events.push_back("rectangle " + str(corner) + "+" + str(size));
  }
  void on_figure_vertex(const TerminalModel& m) override { events.push_back("vertex " + str(m.current_position())); }
  void on_figure_end(const TerminalModel& m) override {
    events.push_back("figure end " + str(m.figure_start()) + " " + str(m.current_position()));
  }
  void on_incremental_move(const TerminalModel& m, bool draw) override {
    events.push_back(std::string(draw ? "draw " : "move ") + str(m.previous_position()) + "-" +
                     str(m.current_position()));
  }
  void on_incremental_vertex(const TerminalModel&, Point16 p) override {
    events.push_back("incremental vertex " + str(p));
  }
  void on_incremental_end(const TerminalModel& m) override {
    events.push_back("incremental end " + str(m.drawing_point()));
  }
  void on_scroll(const TerminalModel& m, Point16 v, FieldBounds b) override {
    events.push_back("scroll " + str(v) + " in " + str(b) + " cursor " + str(m.cursor()));
  }
};

std::vector<std::string> heard(RuleSet rules, std::string_view bytes, bool end = false) {
  Recorder r;
  TerminalModel m({.rules = rules, .observer = &r, .profile = kLetter});
  m.terminal_init();
  feed(m, bytes);
  if (end) m.end_input();
  return r.events;
}

TEST(TerminalObserver, HearsTextAndFiguresInOrder) {
  const std::vector<std::string> expected = {
      "control 1c",
      "char 42 41 at (0,0)",
      "control 0e",
      "begin 31", "operand 40", "operand 41", "operand 60",
      "rectangle (204,0)+(128,256)",
      "end", "begin 34",
      "operand 40", "operand 40", "operand 48", "vertex (364,0)",
      "operand 40", "operand 40", "operand 41", "vertex (364,32)",
      "figure end (332,0) (332,0)", "end",
      "control 0f",
      "control 1b", "control 57",
      "control 0a", "scroll (0,320) in [0,8192]x[0,6144] cursor (332,0)",
  };
  EXPECT_EQ(heard(RuleSet::Standard, "1c 20 20 41 0e 31 40 41 60 34 40 40 48 40 40 41 0f 1b 57 0a"), expected);
}

// RESET, TEXTURE, SET COLOR and BLINK hand on their operand values whole:
// RESET's two bytes, or the one there is before the next opcode (none
// without an operand); the texture byte, a three-byte mask size, then single
// bytes; three-byte colours; a one-byte address and three times; a value cut
// short at the end.
TEST(TerminalObserver, HearsOperandValuesWhole) {
  struct Values : Recorder {
    void on_pdi_value(const TerminalModel&, const uint8_t* b, int n) override {
      std::string line = "value";
      for (int i = 0; i < n; ++i) line += " " + hex(b[i]);
      events.push_back(line);
    }
  } r;
  TerminalModel m({.rules = RuleSet::Standard, .observer = &r, .profile = kLetter});
  m.terminal_init();
  feed(m, "0e 20 50 41 20 48 20 23 41 42 43 44 45 3c 41 42 43 44 3f 45 46 47 48 49");
  m.end_input();
  const std::vector<std::string> expected = {
      "control 0e",
      "begin 20", "operand 50", "operand 41", "value 50 41",
      "begin 20", "operand 48", "value 48", "end",
      "begin 20", "end",
      "begin 23", "operand 41", "value 41", "operand 42", "operand 43", "operand 44", "value 42 43 44",
      "operand 45", "value 45", "end",
      "begin 3c", "operand 41", "operand 42", "operand 43", "value 41 42 43", "operand 44", "value 44", "end",
      "begin 3f", "operand 45", "operand 46", "operand 47", "operand 48", "value 45 46 47 48",
      "operand 49", "value 49", "end",
  };
  EXPECT_EQ(r.events, expected);
}

TEST(TerminalObserver, BothRuleSetsHearTheSameWhereTheyAgree) {
  const std::string bytes = std::string(kCommonStart) +
                            " 41 19 41 1b 24 2b 42 1b 6f 30 21 20 0f 0e 26 40 40 48 29 40 49 49 30 40 40 48"
                            " 2d 40 49 49 7f 7f 7f 36 48 48 48 40 40 41 3e 41 0f 42";
  const std::vector<std::string> assembler = heard(RuleSet::Assembler, bytes);
  EXPECT_EQ(heard(RuleSet::Standard, bytes), assembler);
  // The kanji is heard once, at its second byte, and SPACE as a character.
  EXPECT_NE(std::find(assembler.begin(), assembler.end(), "char 42 3021 at (2304,3072)"), assembler.end());
  EXPECT_NE(std::find(assembler.begin(), assembler.end(), "char 42 20 at (2560,3072)"), assembler.end());
}

TEST(TerminalObserver, HearsIncrementalCommands) {
  // From (10, 10) in 256ths, step (1, 1): codes 01 01 11, then 00 00 (draw
  // off) and 01.
  EXPECT_EQ(heard(RuleSet::Standard, "0e 24 40 49 52 3a 40 40 49 57 41 0f"),
            (std::vector<std::string>{
                "control 0e", "begin 24", "operand 40", "operand 49", "operand 52", "end", "begin 3a", "operand 40",
                "operand 40", "operand 49", "operand 57", "draw (320,320)-(352,320)", "draw (352,320)-(384,320)",
                "draw (384,320)-(416,352)", "operand 41", "move (416,352)-(448,352)", "incremental end (448,352)",
                "end", "control 0f"}));
  // The polygon skips the flip: 00 00 01 is a modifier, a skipped flip and a
  // negated dx; then 01 moves left.
  const std::vector<std::string> polygon = heard(RuleSet::Standard, "0e 24 40 49 52 3b 40 40 49 57 41 50 0f");
  const std::vector<std::string> tail(polygon.end() - 10, polygon.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"operand 57", "incremental vertex (352,320)",
                                            "incremental vertex (384,320)", "incremental vertex (416,352)",
                                            "operand 41", "operand 50", "incremental vertex (384,352)",
                                            "incremental end (320,320)", "end", "control 0f"}));
  // The assembler's terminal decodes none of them.
  for (const std::string& e : heard(RuleSet::Assembler, "0e 24 40 49 52 3a 40 40 49 57 41 3b 40 40 49 57 0f")) {
    EXPECT_EQ(e.find("incremental"), std::string::npos) << e;
    EXPECT_NE(e.rfind("draw", 0), 0u) << e;
  }
}

TEST(TerminalObserver, WordWrapHearsAWordWhenItIsDisplayed) {
  // Cells of 256 x 384, 32 to a line; "AB CDEF" from row 15, column 28.
  const std::vector<std::string> events =
      heard(RuleSet::Standard, "0e 22 40 40 40 49 44 0f 1b 55 1c 2f 3c 41 42 20 43 44 45 46 0d");
  std::vector<std::string> chars;
  for (const std::string& e : events) {
    if (e.rfind("char", 0) == 0 || e == "control 0d") chars.push_back(e);
  }
  EXPECT_EQ(chars, (std::vector<std::string>{"char 42 41 at (7168,5760)", "char 42 42 at (7424,5760)",
                                             "char 42 20 at (7680,5760)", "char 42 43 at (0,5376)",
                                             "char 42 44 at (256,5376)", "char 42 45 at (512,5376)",
                                             "char 42 46 at (768,5376)", "control 0d"}));
}

TEST_F(StandardModel, WordWrapHoldsWordsUntilTheyEnd) {
  feed("0e 22 40 40 40 49 44 0f 1b 55 1c 2f 3c");
  EXPECT_TRUE(m.word_wrap());
  feed("41 42 43 44");  // columns 28-31: the word fits exactly
  EXPECT_EQ(m.word().size(), 4u);
  EXPECT_EQ(m.cursor(), (Point16{7168, 5760}));
  feed("20");  // displayed; the last advance wraps, so the SPACE is dropped
  EXPECT_TRUE(m.word().empty());
  EXPECT_EQ(m.cursor(), (Point16{0, 5376}));
  feed("1b 2a 49 45 7f 19 46");  // DEL and a single shift do not end a word
  EXPECT_EQ(m.word().size(), 2u);
  EXPECT_EQ(m.word()[1].final_byte, 0x49);
  m.end_input();  // the end of the input displays it
  EXPECT_EQ(m.cursor(), (Point16{512, 5376}));
  feed(times("41", 32));  // a line-long word ends at its 32nd character
  EXPECT_TRUE(m.word().empty());
  EXPECT_EQ(m.cursor(), (Point16{0, 4608}));  // broken to a line of its own, then wrapped
  feed("1b 56 41");  // WORD WRAP OFF: characters go at once
  EXPECT_FALSE(m.word_wrap());
  EXPECT_EQ(m.cursor(), (Point16{256, 4608}));
}

TEST_F(StandardModel, EndOfInputRunsTheHeldLineFeedAndEndsTheCommand) {
  feed("1c 2a 47 41 0a");
  EXPECT_TRUE(m.line_feed_held());
  EXPECT_EQ(m.cursor(), (Point16{0, 2880}));
  m.end_input();
  EXPECT_FALSE(m.line_feed_held());
  EXPECT_EQ(m.cursor(), (Point16{0, 2560}));
  feed("0e 34 40 40 48 40 40 41");  // a polygon cut off by the end
  EXPECT_EQ(m.drawing_point(), (Point16{0, 2560}));
  m.end_pdi();
  EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);
  EXPECT_EQ(m.drawing_point(), (Point16{0, 2560}));
  EXPECT_EQ(m.vertex_count(), 3);
  // The code layer's entry points: the end of a definition puts the drawing
  // point at the origin; a repetition advances the cursor.
  m.set_position(0, 0);
  EXPECT_EQ(m.drawing_point(), (Point16{0, 0}));
  EXPECT_EQ(m.cursor(), (Point16{0, 2560}));
  m.cursor_advance();
  EXPECT_EQ(m.cursor(), (Point16{204, 2560}));
}

TEST(TerminalStandardRules, ScrollMovesThePictureByTheLineFeed) {
  // Row 18 is the last whole row (y 64): a line feed there scrolls by 256,
  // then by 320.
  const std::vector<std::string> events = heard(RuleSet::Standard, "1b 57" + times("0a", 20));
  std::vector<std::string> scrolls;
  for (const std::string& e : events) {
    if (e.rfind("scroll", 0) == 0) scrolls.push_back(e);
  }
  EXPECT_EQ(scrolls, (std::vector<std::string>{"scroll (0,256) in [0,8192]x[0,6144] cursor (0,0)",
                                               "scroll (0,320) in [0,8192]x[0,6144] cursor (0,0)"}));
}

TEST(TerminalStandardRules, EveryTruncationRecoversOnTwoResets) {
  const std::string stream = testing_support::bytes(
      "1f 48 65 6c 6c 6f 0d 0a 1b 55 41 42 20 43 1b 57 1b 24 2b 42 1b 6f 30 21 30 21 0f 19 b0 a1"
      " 19 41 1d 41 1b 2a 49 19 31 1c 25 00 2a 1f 43 42 1b 4b 8c 1b 28 20 42 1b 21 41 0e 21 68 40 40 40"
      " 22 41 48 40 49 40 40 20 41 40 38 49 40 40 49 40 40 39 44 63 47 3a 40 40 49 57 41 3b 40 40 49 57"
      " 36 48 40 40 41 40 40 2a 48 40 40 41 40 40 32 40 64 40 40 51 42 3f 41 0f 1b 28 0d 1c 2a 47 41 0a"
      " a4 c8 c0 c0 a9 c0 c9 c0 41 08 7f 20");
  for (size_t length = 0; length <= stream.size(); ++length) {
    TerminalModel m({.rules = RuleSet::Standard, .profile = kLetter});
    m.terminal_init();
    for (size_t i = 0; i < length; ++i) m.terminal_feed(static_cast<uint8_t>(stream[i]));
    feed(m, "1f 40 40 1f 40 40");
    SCOPED_TRACE("cut at " + std::to_string(length));
    EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);
    EXPECT_EQ(m.code_sets(), naplps::CodeSets::defaults());
    EXPECT_EQ(m.cursor(), (Point16{0, 5824}));
    EXPECT_EQ(m.drawing_point(), (Point16{0, 5824}));  // row 0, column 0
    EXPECT_EQ(m.field(), (FieldBounds{0, 8192, 0, 8192}));
    EXPECT_EQ(m.text_state().step_x, 204);
    EXPECT_EQ(m.dimension(), 2);
    EXPECT_FALSE(m.word_wrap());
    EXPECT_FALSE(m.scroll());
    EXPECT_TRUE(m.word().empty());
    EXPECT_FALSE(m.line_feed_held());
    if (HasFailure()) return;
  }
}

TEST(TerminalStandardRules, ReadsTheCorpus) {
  std::vector<std::string> files;
  if (DIR* dir = ::opendir(CORPUS_DIR)) {
    while (const dirent* e = ::readdir(dir)) {
      if (e->d_name[0] != '.') files.push_back(std::string(CORPUS_DIR) + "/" + e->d_name);
    }
    ::closedir(dir);
  }
  if (files.empty()) GTEST_SKIP() << "no corpus at " << CORPUS_DIR;
  size_t characters = 0;
  for (const std::string& path : files) {
    const std::string code = testing_support::read_file(path);
    Recorder r;
    TerminalModel m({.rules = RuleSet::Standard, .observer = &r, .profile = kLetter});
    m.terminal_init();
    for (char c : code) m.terminal_feed(static_cast<uint8_t>(c));
    m.end_input();
    EXPECT_TRUE(m.word().empty()) << path;
    EXPECT_FALSE(m.line_feed_held()) << path;
    EXPECT_NE(m.dispatch_state(), DispatchState::PdiOperands) << path;
    characters += static_cast<size_t>(std::count_if(r.events.begin(), r.events.end(),
                                                    [](const std::string& e) { return e.rfind("char", 0) == 0; }));
  }
  EXPECT_GT(characters, 0u);
}

}  // namespace
