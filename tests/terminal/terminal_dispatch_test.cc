// The terminal model's byte dispatch: code-set designations and invocations,
// single shifts, two-byte characters and the control collector.
#include <gtest/gtest.h>

#include <string_view>

#include "terminal/terminal.h"
#include "tests/support/test_support.h"
#include "tests/terminal/terminal_test_helpers.h"

namespace {

using naplps::CodeSets;
using naplps::CodeSet;
using pixterm::DispatchState;
using pixterm::Point16;
using pixterm::TerminalModel;

using terminal_test::feed;

class TerminalDispatch : public terminal_test::StartedModel {};

// Rows as the start-up and NSR leave them.
constexpr naplps::CodeSet kDefaultRows[6] = {
    {0x42, 1, 3}, {0x57, 1, 4}, {0x7C, 1, 3}, {0x7D, 1, 4}, {0, 6, 0}, {1, 6, 0},
};

void expect_default_code_sets(const TerminalModel& m) {
  for (int r = 0; r < 6; ++r) EXPECT_EQ(m.code_sets().designation_table[r], kDefaultRows[r]) << "row " << r;
  EXPECT_EQ(m.code_sets().in_use, (std::array<int16_t, 4>{4, 0, 5, 1}));
}

TEST(TerminalStartUp, EverythingZeroBeforeAndDefaultsAfter) {
  TerminalModel m;
  EXPECT_EQ(m.cursor(), (Point16{0, 0}));
  EXPECT_EQ(m.text_state().step_x, 0);
  EXPECT_EQ(m.code_sets().designation_table[0].final_byte, 0);

  m.terminal_init();
  expect_default_code_sets(m);
  EXPECT_EQ(m.multi_value_length(), 3);
  EXPECT_EQ(m.single_value_length(), 1);
  // The home position was computed with the zero step left from before.
  EXPECT_EQ(m.cursor(), (Point16{0, 8192}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 0}));
  EXPECT_EQ(m.current_position(), (Point16{0, 0}));
  EXPECT_EQ(m.field(), (pixterm::FieldBounds{0, 8192, 0, 8192}));
  const pixterm::TextState& t = m.text_state();
  EXPECT_EQ(t.char_width, 205);
  EXPECT_EQ(t.char_height, 320);
  EXPECT_EQ(t.step_x, 205);
  EXPECT_EQ(t.step_y, 320);
  EXPECT_EQ(t.spacing_factor, 4);
  EXPECT_EQ(t.row_factor, 4);
  EXPECT_EQ(t.rotation + t.path + t.char_spacing + t.row_spacing + t.move_attribute + t.cursor_style, 0);
  EXPECT_FALSE(m.inside_field());
  EXPECT_FALSE(m.wrap_pending());
  EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);
}

TEST_F(TerminalDispatch, GlByteIsTextUntilShiftOut) {
  feed("41");  // the first character wraps from the top row: (0, 8192 - 320)
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
  feed("24");  // '$' in the primary set is a character too
  EXPECT_EQ(m.cursor(), (Point16{205, 7872}));
  EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);
  feed("0e 24");  // after SO the same byte is PSETA
  EXPECT_EQ(m.code_sets().gl(), naplps::CodeSets::G1);
  EXPECT_EQ(m.dispatch_state(), DispatchState::PdiOperands);
  EXPECT_EQ(m.cursor(), (Point16{205, 7872}));
}

TEST_F(TerminalDispatch, DesignationSequences) {
  struct Case {
    const char* bytes;
    int row;
    naplps::CodeSet entry;
  } cases[] = {
      {"1b 28 42", naplps::CodeSets::G0, {0x42, 1, 3}},
      {"1b 2d 57", naplps::CodeSets::G1, {0x57, 1, 4}},
      {"1b 24 42", naplps::CodeSets::G0, {0x42, 2, 3}},
      {"1b 24 29 42", naplps::CodeSets::G1, {0x42, 2, 3}},
      {"1b 24 2f 40", naplps::CodeSets::G3, {0x40, 2, 4}},
      {"1b 29 41", naplps::CodeSets::G1, {0x41, 1, 3}},
      {"1b 2a 49", naplps::CodeSets::G2, {0x49, 1, 3}},
      {"1b 2e 7b", naplps::CodeSets::G2, {0x7B, 1, 4}},
      {"1b 2f 7a", naplps::CodeSets::G3, {0x7A, 1, 4}},
      {"1b 28 2b 7b", naplps::CodeSets::G3, {0x7B, 1, 3}},  // the later intermediate wins
      {"1b 2d 2a 49", naplps::CodeSets::G2, {0x49, 1, 3}},
      {"1b 2b c9", naplps::CodeSets::G3, {0x49, 1, 3}},  // the final byte with bit 7 cleared
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    terminal_test::feed(t, c.bytes);
    const auto& table = t.code_sets().designation_table;
    EXPECT_EQ(table[c.row], c.entry) << c.bytes;
    for (int r = 0; r < 6; ++r) {
      if (r != c.row) {
        EXPECT_EQ(table[r], kDefaultRows[r]) << c.bytes << ", row " << r;
      }
    }
    EXPECT_EQ(t.dispatch_state(), DispatchState::Idle) << c.bytes;
    EXPECT_EQ(t.cursor(), (Point16{0, 8192})) << c.bytes;  // no byte was taken as text
  }
}

TEST_F(TerminalDispatch, SequencesThatDesignateNothing) {
  // Each leaves the tables alone and the one 'A' after it advances the cursor
  // once, from (0, 8192) to (0, 7872).
  for (const char* bytes : {"1b 28 21 41",      // final below 0x40: consumed
                            "1b 28 20 42 41",   // ESC I 0x20 F: 0x20 consumed, 'B' is text
                            "1b 2c 41 41",      // 0x2C is not taken: ESC 0x2C does nothing
                            "1b 24 2c 41"}) {   // nor as a second intermediate: it ends the sequence
    TerminalModel t;
    t.terminal_init();
    terminal_test::feed(t, bytes);
    expect_default_code_sets(t);
    EXPECT_EQ(t.dispatch_state(), DispatchState::Idle) << bytes;
  }
  feed("1b 28 21 41");
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
  feed("1b 28 20 42 41");  // two more characters
  EXPECT_EQ(m.cursor(), (Point16{410, 7872}));
}

// However many times an intermediate is repeated, the sequence is one: the
// first byte after ESC decides the bytes per character, the last
// intermediate the register and size.
TEST(TerminalDesignation, AnyNumberOfRepeatedIntermediates) {
  for (int repeats : {1, 65534, 65535, 65536, 70000}) {
    for (bool two_byte : {true, false}) {
      TerminalModel t;
      t.terminal_init();
      t.terminal_feed(0x1B);
      t.terminal_feed(two_byte ? 0x24 : 0x28);
      for (int i = 0; i < repeats; ++i) t.terminal_feed(two_byte ? 0x29 : 0x24);
      t.terminal_feed(0x42);
      const int row = two_byte ? CodeSets::G1 : CodeSets::G0;
      EXPECT_EQ(t.code_sets().designation_table[row], (CodeSet{0x42, static_cast<int16_t>(two_byte ? 2 : 1), 3}))
          << repeats << (two_byte ? " after $" : " after (");
      EXPECT_EQ(t.dispatch_state(), DispatchState::Idle) << repeats;
    }
  }
}

TEST_F(TerminalDispatch, ControlAbandonsDesignation) {
  feed("41 41");  // (205, 7872), no wrap pending
  feed("1b 28 0d");
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));  // the CR is performed
  expect_default_code_sets(m);
  EXPECT_EQ(m.control_collector().state, pixterm::ControlCollector::State::Idle);
  feed("42");
  EXPECT_EQ(m.cursor(), (Point16{205, 7872}));
}

TEST_F(TerminalDispatch, RedesignatingTheInvokedRegisterShowsAtOnce) {
  feed("41");        // (0, 7872)
  feed("1b 28 57");  // G0, in GL, now holds the PDI set as a 94-set
  EXPECT_EQ(m.code_sets().gl(), naplps::CodeSets::G0);
  feed("20");  // SP of a 94-set is still a space
  EXPECT_EQ(m.cursor(), (Point16{205, 7872}));
  feed("24");
  EXPECT_EQ(m.dispatch_state(), DispatchState::PdiOperands);
}

TEST_F(TerminalDispatch, LockingShifts) {
  struct Case {
    const char* bytes;
    int16_t gl;
    int16_t gr;
  } cases[] = {
      {"0e", 1, 1},       {"0e 0f", 0, 1},    {"1b 6e", 2, 1},    {"1b 6f", 3, 1},
      {"1b 7c", 0, 3},    {"1b 7d", 0, 2},    {"1b 7d 1b 7e", 0, 1},
      {"1b 6f 1f", 0, 1},  // NSR invokes the defaults again
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    terminal_test::feed(t, c.bytes);
    EXPECT_EQ(t.code_sets().gl(), c.gl) << c.bytes;
    EXPECT_EQ(t.code_sets().gr(), c.gr) << c.bytes;
    EXPECT_EQ(t.code_sets().in_use[naplps::CodeSets::C0Area], naplps::CodeSets::C0Set);
    EXPECT_EQ(t.code_sets().in_use[naplps::CodeSets::C1Area], naplps::CodeSets::C1Set);
  }
}

TEST_F(TerminalDispatch, SingleShiftsReadOneGlByte) {
  feed("41 41");  // (205, 7872)
  // G2 holds the supplementary set: 0x41 there is non-spacing.
  feed("19 41");
  EXPECT_EQ(m.cursor(), (Point16{205, 7872}));
  EXPECT_EQ(m.code_sets().gl(), naplps::CodeSets::G0);
  feed("41");
  EXPECT_EQ(m.cursor(), (Point16{410, 7872}));

  // SS3 through a macro set in G3: nothing.
  feed("1b 2b 7a 1d 41");
  EXPECT_EQ(m.cursor(), (Point16{410, 7872}));
  EXPECT_EQ(m.code_sets().gl(), naplps::CodeSets::G0);

  // A GR byte after SS2 is read through GR as usual; G1 is a character set now.
  feed("1b 29 42 19 c1");
  EXPECT_EQ(m.cursor(), (Point16{615, 7872}));
  EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);

  // SS2 into a PDI set: the shifted byte starts a command, later GL bytes are text.
  feed("1b 2e 57 19 24");
  EXPECT_EQ(m.dispatch_state(), DispatchState::PdiOperands);
  feed("41");  // ends the command and is a character again
  EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);
  EXPECT_EQ(m.cursor(), (Point16{820, 7872}));
}

TEST_F(TerminalDispatch, TwoByteCharactersMoveOnce) {
  feed("41 41 1b 24 42");  // (205, 7872); G0 is the two-byte set 'B'
  feed("30 21");
  EXPECT_EQ(m.cursor(), (Point16{410, 7872}));
  EXPECT_EQ(m.two_byte_parity(), 0);
  feed("30");
  EXPECT_EQ(m.two_byte_parity(), 1);
  EXPECT_EQ(m.dispatch_state(), DispatchState::SecondByte);
  feed("0d");  // the CR drops the pending first byte and is performed
  EXPECT_EQ(m.two_byte_parity(), 0);
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
  feed("30");  // a new first byte, so no move
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
  feed("21");
  EXPECT_EQ(m.cursor(), (Point16{205, 7872}));
  feed("20");  // SP in a two-byte 94-set is a single space
  EXPECT_EQ(m.cursor(), (Point16{410, 7872}));
  EXPECT_EQ(m.two_byte_parity(), 0);

  // A two-byte set with another final byte moves nothing.
  feed("1b 24 44 30 21 30 21");
  EXPECT_EQ(m.cursor(), (Point16{410, 7872}));
}

TEST_F(TerminalDispatch, SpaceAndDeleteIn94And96Sets) {
  feed("41 41");  // (205, 7872)
  feed("7f");     // DEL is APB in a 94-set
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
  feed("20");
  EXPECT_EQ(m.cursor(), (Point16{205, 7872}));
  feed("a0 ff");  // the same codes through GR hold the PDI set, a 96-set
  EXPECT_EQ(m.cursor(), (Point16{205, 7872}));
  EXPECT_EQ(m.dispatch_state(), DispatchState::PdiOperands);  // 0xA0 is RESET
  feed("c0");  // its second byte: flags 0x7F40 reset the domain and the position
  EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);
  EXPECT_EQ(m.cursor(), (Point16{205, 7872}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 0}));
}

TEST_F(TerminalDispatch, CharacterSetHandlers) {
  struct Case {
    const char* designate;
    int advances;  // for the two codes 0x41 and 0x50 in GL
  } cases[] = {
      {"1b 28 41", 2}, {"1b 28 47", 2}, {"1b 28 49", 2}, {"1b 28 7b", 2}, {"1b 28 7d", 2},
      {"1b 28 7c", 1},  // supplementary: 0x41 is non-spacing, 0x50 spaces
      {"1b 28 7a", 0},  // macro set
      {"1b 28 55", 0},  // unknown set
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    terminal_test::feed(t, "1f 40 40");  // (0, 7872)
    terminal_test::feed(t, c.designate);
    terminal_test::feed(t, "41 50");
    EXPECT_EQ(t.cursor(), (Point16{static_cast<int16_t>(205 * c.advances), 7872})) << c.designate;
  }
}

TEST_F(TerminalDispatch, MacroTakesNoNameByteDefTextureDoes) {
  feed("41 41");  // (205, 7872)
  feed("1b 40 41");
  EXPECT_EQ(m.cursor(), (Point16{410, 7872}));
  feed("80 41");
  EXPECT_EQ(m.cursor(), (Point16{615, 7872}));
  feed("1b 44 41");
  EXPECT_EQ(m.cursor(), (Point16{615, 7872}));
  feed("84 41");
  EXPECT_EQ(m.cursor(), (Point16{615, 7872}));
  feed("41");
  EXPECT_EQ(m.cursor(), (Point16{820, 7872}));
}

TEST_F(TerminalDispatch, CharacterSizeControls) {
  struct Case {
    const char* bytes;
    int16_t width;
    int16_t height;
  } cases[] = {
      {"1b 4a", 102, 320}, {"8a", 102, 320},   {"1b 4b", 256, 257}, {"8b", 256, 257},
      {"1b 4c", 205, 320}, {"8c", 205, 320},   {"1b 4d", 205, 640}, {"8d", 205, 640},
      {"1b 4f", 410, 640}, {"8f", 410, 640},
      {"1b 4a 1b 4e", 102, 320},  // BLINKSTART changes nothing
      {"1b 4a 1b 8b", 102, 320},  // ESC with an 8-bit C1 byte is no control
      {"1b 4a 8e", 102, 320},     // 0x8E is BLINKSTART, not a single shift
  };
  for (const Case& c : cases) {
    TerminalModel t;
    t.terminal_init();
    terminal_test::feed(t, c.bytes);
    EXPECT_EQ(t.text_state().char_width, c.width) << c.bytes;
    EXPECT_EQ(t.text_state().char_height, c.height) << c.bytes;
    EXPECT_EQ(t.text_state().step_x, c.width) << c.bytes;
    EXPECT_EQ(t.text_state().step_y, c.height) << c.bytes;
  }
}

TEST_F(TerminalDispatch, NonSelectiveReset) {
  // Change sets, domain, text and position first.
  feed("1b 28 57 1b 6f 0e 21 4c 41 22 41 0f 1b 4f");
  ASSERT_EQ(m.multi_value_length(), 4);
  feed("1f 40 40");
  expect_default_code_sets(m);
  EXPECT_EQ(m.multi_value_length(), 3);
  EXPECT_EQ(m.text_state().step_x, 205);
  EXPECT_EQ(m.text_state().rotation, 0);
  // Home with the double size step rotated by 90 degrees, (-640, 410): the
  // left edge is 0 + 640 and the top 8192 - 410.
  EXPECT_EQ(m.cursor(), (Point16{640, 7782}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 0}));
  feed("1f 40 40");  // now with the normal step
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 0}));
  feed("41");
  EXPECT_EQ(m.cursor(), (Point16{205, 7872}));

  // Three columns, then two rows.
  feed("1f 43 42");
  EXPECT_EQ(m.cursor(), (Point16{615, 7232}));
  EXPECT_EQ(m.drawing_point(), (Point16{615, 7232}));

  // A parameter byte below 0x40 is still taken, and nothing moves.
  feed("1f 45 30");
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
  EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);

  // NSR with no parameters: the next control ends the collection.
  feed("1f 0a");
  EXPECT_EQ(m.cursor(), (Point16{0, 7552}));
}

TEST_F(TerminalDispatch, ActivePositionSet) {
  feed("1c 25 2a");  // row 5, column 10
  EXPECT_EQ(m.cursor(), (Point16{2050, 1600}));
  EXPECT_EQ(m.drawing_point(), (Point16{2050, 1600}));
  feed("1c a1 a2");  // bit 7 of parameters is cleared: row 1, column 2
  EXPECT_EQ(m.cursor(), (Point16{410, 320}));
  feed("1b 4f 1c 21 22");  // double size: 410 x 640
  EXPECT_EQ(m.cursor(), (Point16{820, 640}));
  feed("1c 25 0d");  // abandoned; the CR goes to the left edge
  EXPECT_EQ(m.cursor(), (Point16{0, 640}));
  feed("1c 25 8b");  // abandoned by a C1 byte, which does nothing itself
  EXPECT_EQ(m.text_state().char_width, 410);
  EXPECT_EQ(m.control_collector().state, pixterm::ControlCollector::State::Idle);
  feed("41");
  EXPECT_EQ(m.cursor(), (Point16{410, 640}));
}

}  // namespace
