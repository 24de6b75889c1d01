// The terminal model over whole streams that mix text, cursor controls,
// fields and drawing commands, checked step by step; and over malformed
// streams: random bytes and every truncation of a valid stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminal.h"
#include "tests/support/test_support.h"
#include "tests/terminal/terminal_test_helpers.h"

namespace {

using naplps::CodeSets;
using pixterm::DispatchState;
using pixterm::FieldBounds;
using pixterm::Point16;
using pixterm::TerminalModel;

using terminal_test::feed;

struct Step {
  const char* bytes;
  Point16 cursor;
  Point16 drawing;
};

// Feeds each step to a model fresh from start-up and checks the cursor and
// the drawing point after it.
void run_script(const std::vector<Step>& steps) {
  TerminalModel m;
  m.terminal_init();
  for (size_t i = 0; i < steps.size(); ++i) {
    feed(m, steps[i].bytes);
    EXPECT_EQ(m.cursor(), steps[i].cursor) << "step " << i + 1 << ": " << steps[i].bytes;
    EXPECT_EQ(m.drawing_point(), steps[i].drawing) << "step " << i + 1 << ": " << steps[i].bytes;
  }
}

TEST(TerminalStream, TextCursorControlsAndMoveAttributes) {
  run_script({
      {"41", {0, 7872}, {0, 7872}},          // wraps from the top row
      {"0d 0a", {0, 7872}, {0, 7872}},       // absorbed
      // APB over the line start: the right edge 8192 - 205; the row above is
      // off the screen, so the bottom.
      {"08", {7987, 0}, {7987, 0}},
      // Forward again: off the right, and the row below is off too: the top.
      {"41", {0, 7872}, {0, 7872}},
      {"0a 0a", {0, 7552}, {0, 7552}},       // the first LF absorbed
      {"1c 25 2a", {2050, 1600}, {2050, 1600}},
      {"0e 22 40 44 0f", {2050, 1600}, {2050, 1600}},   // move attribute 1
      {"0e 24 48 40 40 0f", {2050, 1600}, {2048, 0}},   // drawing leaves the cursor
      {"41", {2255, 1600}, {2255, 1600}},               // text takes the drawing point
      {"0e 22 40 4c 0f", {2255, 1600}, {2255, 1600}},   // move attribute 3
      {"41", {2460, 1600}, {2255, 1600}},
      {"0e 29 40 49 40 0f", {2460, 1600}, {2511, 1856}},  // LINER from the drawing point
      {"0e 22 40 48 0f", {2460, 1600}, {2511, 1856}},     // move attribute 2
      {"0e 29 40 49 40 0f", {2767, 2112}, {2767, 2112}},  // drawing takes the cursor
      {"41", {2972, 2112}, {2767, 2112}},
      {"0d", {0, 2112}, {2767, 2112}},
      {"08", {7987, 2432}, {2767, 2112}},  // to the end of the row above
  });
}

TEST(TerminalStream, FieldPathRotationAndReset) {
  run_script({
      {"0e 38 49 40 40 49 40 40 0f", {2048, 2048}, {2048, 2048}},  // field 2048-4096 square
      {"41 41 41 41 41 41 41 41", {3688, 2048}, {3688, 2048}},
      // The ninth cell would end at 4098: the field's left edge, and the row
      // below (1728) is outside it, so its top row, 4096 - 320.
      {"41", {2048, 3776}, {2048, 3776}},
      {"0d 0a", {2048, 3776}, {2048, 3776}},
      {"0a", {2048, 3456}, {2048, 3456}},
      {"0e 22 48 0f", {2048, 3456}, {2048, 3456}},  // path up
      {"41", {2048, 3776}, {2048, 3776}},
      // 4096 + 320 leaves the field: the line starts at its bottom, and the
      // next "row" is the column to the right.
      {"41", {2253, 2048}, {2253, 2048}},
      // APB runs down: 1728 leaves the field, so the top, one column left.
      {"08", {2048, 3776}, {2048, 3776}},
      {"0e 22 41 0f", {2048, 3776}, {2048, 3776}},  // path right, rotation 1: step (-320, 205)
      // The first rotated cell reaches back to 1728, outside the field, so
      // the screen bounds it; the second lies inside.
      {"41 41", {2688, 3776}, {2688, 3776}},
      {"0d", {2368, 3776}, {2368, 3776}},  // left edge 2048 less the negative step
      // RESET of field and text: home with the rotated step, (0 + 320,
      // 8192 - 205), then the drawing point to the origin.
      {"0e 20 40 45 0f", {320, 7987}, {0, 0}},
      {"41", {0, 7667}, {0, 7667}},  // the cell reaches 8307: wrap
  });
}

TEST(TerminalStream, FiguresAndSetOperands) {
  run_script({
      // SPOLYL: set (2048, 0), then (0, 2048) and (256, 0); nothing follows yet.
      {"0e 36 48 40 40 41 40 40 40 48 40", {0, 8192}, {0, 0}},
      {"2a", {2048, 0}, {2048, 0}},          // SLINEA closes the polygon at its start
      {"52 40 40", {2048, 0}, {2048, 0}},    // set (4096, 4096)
      {"41 40 40", {0, 2048}, {0, 2048}},    // line to (0, 2048)
      {"40 49 40", {0, 2048}, {0, 2048}},    // set (256, 256)
      {"32 40 64 40", {0, 2048}, {0, 2048}}, // SRECTL: corner (1024, 1024)
      {"40 51 42", {1536, 1024}, {1536, 1024}},  // size (512, 320)
      {"48 40 40", {1536, 1024}, {1536, 1024}},  // corner (2048, 0)
      {"40 49 40", {2304, 0}, {2304, 0}},        // size (256, 256)
      {"2c 41 40 40 24", {2304, 0}, {2304, 0}},  // ARCL with one operand: a circle
      {"2c 41 40 40 40 49 40 0f", {2560, 2304}, {2560, 2304}},
      {"41", {2765, 2304}, {2765, 2304}},
      {"0e 2e 48 40 40 41 40 40 0f", {2048, 0}, {2048, 0}},  // SARCL circle
      {"0e 33 40 40 63 40 51 42 0f", {640, 96}, {640, 96}},  // SRECTF (128, 96) by (512, 320)
      // CR to x = 0; the LF to -224 leaves the screen: top row.
      {"0d 0a", {0, 7872}, {0, 7872}},
  });
}

TEST(TerminalStream, LineThenClearScreen) {
  // The assembler's own example: linea 0 0 255 0, then cs.
  TerminalModel m;
  m.terminal_init();
  feed(m, "0e 28 40 40 40 58 78 78");
  EXPECT_EQ(m.drawing_point(), (Point16{8160, 0}));
  feed(m, "0c");
  EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);
  EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 7872}));
  EXPECT_EQ(m.code_sets().gl(), naplps::CodeSets::G1);
}

// The assembler's reset sequence.
constexpr const char* kResetSequence =
    "18 1f 0e 20 7b 7f 1b 28 42 1b 2d 57 3e 5c 40 38 40 40 40 5b 78 78 24 43 40 40 0a 0f";

TEST(TerminalStream, ResetSequenceThenText) {
  TerminalModel m;
  m.terminal_init();
  feed(m, kResetSequence);
  // The field is (0, 0) by (8160, 6144); PSETA (0, 6144) sets the cursor on
  // the field's top, where no cell fits, and the APD moves it one row down.
  EXPECT_EQ(m.field(), (FieldBounds{0, 8160, 0, 6144}));
  EXPECT_EQ(m.cursor(), (Point16{0, 5824}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 5824}));
  EXPECT_EQ(m.code_sets().gl(), naplps::CodeSets::G0);
  EXPECT_EQ(m.multi_value_length(), 3);
  EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);

  feed(m, "48 65 6c 6c 6f");  // "Hello"
  EXPECT_EQ(m.cursor(), (Point16{1025, 5824}));
  EXPECT_TRUE(m.inside_field());
  feed(m, "0d 0a");
  EXPECT_EQ(m.cursor(), (Point16{0, 5504}));
  feed(m, "0e 28 58 78 78 0f");  // LINEA to (8160, 0)
  EXPECT_EQ(m.drawing_point(), (Point16{8160, 0}));
  feed(m, "0c");  // home within the field: its top row
  EXPECT_EQ(m.cursor(), (Point16{0, 5824}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 5824}));
}

TEST(TerminalStream, CommandsWithVeryManyOperands) {
  // SPOLYL with far more operands than a 16-bit count: the first stays the
  // only set operand, so the polygon still closes at it.
  TerminalModel m;
  m.terminal_init();
  feed(m, "0e 36 48 40 40");
  for (int i = 0; i < 70000; ++i) feed(m, "40 40 40");
  feed(m, "0f");
  EXPECT_EQ(m.drawing_point(), (Point16{2048, 0}));

  // SLINEA alternates set and line operands however long it runs.
  feed(m, "0e 2a");
  for (int i = 0; i < 35000; ++i) feed(m, "48 40 40 41 40 40");
  EXPECT_EQ(m.drawing_point(), (Point16{0, 2048}));
  feed(m, "48 40 40");
  EXPECT_EQ(m.current_position(), (Point16{2048, 0}));
  EXPECT_EQ(m.drawing_point(), (Point16{0, 2048}));
}

// What must hold after any byte.
void expect_invariants(const TerminalModel& m, bool default_lengths) {
  const naplps::CodeSets& cs = m.code_sets();
  ASSERT_EQ(cs.in_use[naplps::CodeSets::C0Area], naplps::CodeSets::C0Set);
  ASSERT_EQ(cs.in_use[naplps::CodeSets::C1Area], naplps::CodeSets::C1Set);
  ASSERT_GE(cs.gl(), 0);
  ASSERT_LE(cs.gl(), 3);
  ASSERT_GE(cs.gr(), 0);
  ASSERT_LE(cs.gr(), 3);
  ASSERT_EQ(cs.designation_table[naplps::CodeSets::C0Set], (naplps::CodeSet{0, 6, 0}));
  ASSERT_EQ(cs.designation_table[naplps::CodeSets::C1Set], (naplps::CodeSet{1, 6, 0}));
  for (int r = 0; r < 4; ++r) {
    const int16_t bpc = cs.designation_table[r].bytes_per_char;
    const int16_t size = cs.designation_table[r].set_size;
    ASSERT_TRUE(bpc == 1 || bpc == 2) << "row " << r;
    ASSERT_TRUE(size == 3 || size == 4) << "row " << r;
  }
  if (default_lengths) {
    ASSERT_GE(m.multi_value_length(), 1);
    ASSERT_LE(m.multi_value_length(), 8);
  }
  ASSERT_GE(m.single_value_length(), 1);
  ASSERT_LE(m.single_value_length(), 4);
  ASSERT_LE(m.field().x_min, m.field().x_max);
  ASSERT_LE(m.field().y_min, m.field().y_max);
  ASSERT_TRUE(m.two_byte_parity() == 0 || m.two_byte_parity() == 1);
  const bool pdi = m.pdi_collector().state == pixterm::PdiCollector::State::PdiOperands;
  ASSERT_EQ(m.dispatch_state() == DispatchState::PdiOperands, pdi);
  if (pdi) {
    ASSERT_EQ(m.control_collector().state, pixterm::ControlCollector::State::Idle);
  }
}

TEST(TerminalRobustness, RandomBytesAreAbsorbed) {
  // Bytes that steer the model into every state, weighted over plain ones.
  constexpr uint8_t kStructural[] = {
      0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x19, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x24, 0x28,
      0x29, 0x2A, 0x2B, 0x2D, 0x2E, 0x2F, 0x40, 0x42, 0x44, 0x4A, 0x4F, 0x57, 0x6E, 0x6F, 0x7C, 0x7D,
      0x7E, 0x7F, 0x84, 0x8B, 0xA0, 0xA2, 0xA4, 0xB0, 0xB8, 0xC2,
      0x00, 0x20, 0x39, 0x3A, 0x3B, 0x55, 0x57, 0x6B, 0x95, 0x97,
  };
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 rng(seed);
    TerminalModel m({.rules = seed % 2 == 0 ? pixterm::RuleSet::Standard : pixterm::RuleSet::Assembler});
    m.terminal_init();
    for (int i = 0; i < 100000; ++i) {
      uint32_t r = rng();
      uint8_t b = (r >> 8) % 3 == 0 ? kStructural[(r >> 16) % std::size(kStructural)] : static_cast<uint8_t>(r);
      m.terminal_feed(b);
      if (i % 64 == 0) {
        expect_invariants(m, true);
        if (HasFatalFailure()) {
          ADD_FAILURE() << "seed " << seed << ", byte " << i;
          return;
        }
      }
    }
  }
}

TEST(TerminalRobustness, EveryDomainByteIsSafe) {
  // Every length and dimension a DOMAIN byte can give, then random bytes and
  // operands longer than any length, under both rule sets.
  std::mt19937 rng(99);
  for (pixterm::RuleSet rules : {pixterm::RuleSet::Assembler, pixterm::RuleSet::Standard}) {
    for (int domain = 0x40; domain < 0x80; ++domain) {
      TerminalModel m({.rules = rules});
      m.terminal_init();
      char set_domain[16];
      std::snprintf(set_domain, sizeof set_domain, "0e 21 %02x", domain);
      feed(m, set_domain);
      feed(m, "0f");
      ASSERT_EQ(m.multi_value_length(), ((domain >> 2) & 7) + 1);
      for (int i = 0; i < 2000; ++i) m.terminal_feed(static_cast<uint8_t>(rng()));
      feed(m, set_domain);
      feed(m, "24 48 40 40 40 40 40 40 40 40 40 2c 41 40 40 3a 40 40 40 40 40 40 40 40 40 7f 0f");
      expect_invariants(m, true);
    }
  }
}

// A stream that passes through every kind of state.
std::string valid_stream() {
  return testing_support::bytes(std::string(kResetSequence) +
                                " 48 65 6c 6c 6f 0d 0a"                    // text, CR LF
                                " 1b 24 2b 42 1b 6f 30 21 30 21 0f"        // a two-byte set in G3
                                " 19 41 1d 41 1b 2a 49 19 31"              // single shifts
                                " 1c 25 2a 1f 43 42 1b 4b 8c"              // APS, NSR, sizes
                                " 0e 21 4c 22 41 48 40 49 40 40 0f"        // DOMAIN, TEXT with a size
                                " 0e 20 41 40 38 49 40 40 49 40 40"        // RESET, FIELD
                                " 36 48 40 40 41 40 40 2a 48 40 40 41 40 40"  // SPOLYL, SLINEA
                                " 32 40 64 40 40 51 42 2e 48 40 40 41 40 40"  // SRECTL, SARCL
                                " 3d 5c 45 3c 7f 78 40 0f 1b 44 41 1b 28 0d"  // WAIT, SETCOLOR, DEFTEXTURE
                                " a4 c8 c0 c0 a9 c0 c9 c0 41 08 7f 20");      // 8-bit PDI, APB, DEL, SP
}

TEST(TerminalRobustness, EveryTruncationRecoversOnTwoResets) {
  const std::string stream = valid_stream();
  for (size_t length = 0; length <= stream.size(); ++length) {
    TerminalModel m;
    m.terminal_init();
    for (size_t i = 0; i < length; ++i) m.terminal_feed(static_cast<uint8_t>(stream[i]));
    expect_invariants(m, true);
    // The first NSR ends whatever was pending; the second homes with the
    // normal step the first has set.
    feed(m, "1f 40 40 1f 40 40");
    SCOPED_TRACE("cut at " + std::to_string(length));
    EXPECT_EQ(m.dispatch_state(), DispatchState::Idle);
    EXPECT_EQ(m.code_sets().in_use, (std::array<int16_t, 4>{4, 0, 5, 1}));
    EXPECT_EQ(m.code_sets().designation_table[0], (naplps::CodeSet{0x42, 1, 3}));
    EXPECT_EQ(m.code_sets().designation_table[3], (naplps::CodeSet{0x7D, 1, 4}));
    EXPECT_EQ(m.multi_value_length(), 3);
    EXPECT_EQ(m.field(), (FieldBounds{0, 8192, 0, 8192}));
    EXPECT_EQ(m.cursor(), (Point16{0, 7872}));
    EXPECT_EQ(m.drawing_point(), (Point16{0, 0}));
    EXPECT_EQ(m.text_state().step_x, 205);
    EXPECT_EQ(m.text_state().step_y, 320);
    EXPECT_EQ(m.two_byte_parity(), 0);
    EXPECT_FALSE(m.wrap_pending());
    if (HasFailure()) return;
  }
}

}  // namespace
