// The emitter and code-set manager over a real terminal model, and the PDI
// operand encoders. Expected bytes are worked from the coding rules: which
// register holds the wanted set, whether it is in GL (or GR in 8-bit
// coding), and which designation or shift the terminal still needs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/encoder.h"
#include "asm/io.h"
#include "asm/settings.h"
#include "naplps/naplps.h"
#include "terminal/terminal.h"
#include "tests/support/test_support.h"

namespace pixasm {
namespace {

using testing_support::hex;

// An emitter over a fresh terminal model, writing into a string.
struct EmitterRig {
  explicit EmitterRig(bool eight_bit) {
    settings.eight_bit = eight_bit;
    terminal.terminal_init();
  }
  std::string take() {
    out.flush();
    std::string r = code;
    code.clear();
    return r;
  }
  Settings settings;
  std::string code;
  OutputStream out{&code};
  pixterm::TerminalModel terminal;
  Emitter emitter{terminal, out, settings};
};

std::string text_bytes(bool eight_bit, const std::string& text) {
  auto rig = std::make_unique<EmitterRig>(eight_bit);
  rig->emitter.emit_text(reinterpret_cast<const uint8_t*>(text.c_str()));
  return hex(rig->take());
}

TEST(Emitter, TextFromDefaultState) {
  struct Case {
    const char* name;
    std::string text;  // Shift-JIS
    const char* seven_bit;
    const char* eight_bit;  // nullptr: the same as in 7-bit coding
  };
  const Case cases[] = {
      {"ascii in G0", "AB", "41 42", nullptr},
      // G3 <- two-byte 'B', LS3, row and cell of 0x889F.
      {"kanji first time", "\x88\x9f", "1b 24 2b 42 1b 6f 30 21", nullptr},
      {"kanji then letter", "\x88\x9f" "A", "1b 24 2b 42 1b 6f 30 21 0f 41", nullptr},
      // The kanji set is a 94-set, so a space leaves it in GL.
      {"space after kanji", "\x88\x9f A", "1b 24 2b 42 1b 6f 30 21 20 0f 41", nullptr},
      // Katakana go through GL even in 8-bit coding: GR holds the PDI set.
      {"katakana", "\xb1\xb2", "1b 2a 49 1b 6e 31 32", nullptr},
      // The second katakana finds G2 designated: only LS2.
      {"katakana kanji katakana", "\xb1\x88\x9f\xb2",
       "1b 2a 49 1b 6e 31 1b 24 2b 42 1b 6f 30 21 1b 6e 32", nullptr},
      {"controls pass as they are", "A\r\nB", "41 0d 0a 42", nullptr},
      {"lone lead byte is dropped", "ABC\x82", "41 42 43", nullptr},
      // 0x81 0x40 -> 21 21; 0x82 0x9F: cell 0x7F -> 0x21, row 0x23 -> 0x24;
      // 0xEA 0xA4: row 0xF3 + 1, cell 0x84 - 0x5E; 0xE0 0x40: row 0xDF -> 0x5F.
      {"shift-jis arithmetic", "\x81\x40\x82\x9f\xea\xa4\xe0\x40",
       "1b 24 2b 42 1b 6f 21 21 24 21 74 26 5f 21", nullptr},
      // Trail 0x0A: cell 0x0A - 0x1F wraps to 0xEB >= 0x7F, so cell 0x8D
      // (written 0x0D) and row 0x23 + 1.
      {"trail below 0x1f wraps", "\x82\n", "1b 24 2b 42 1b 6f 24 0d", nullptr},
      {"del is a primary-set code", "\x7f", "7f", nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_bytes(false, c.text), c.seven_bit) << c.name;
    EXPECT_EQ(text_bytes(true, c.text), c.eight_bit ? c.eight_bit : c.seven_bit) << c.name;
  }
}

TEST(Emitter, SetRequests) {
  struct Request {
    int16_t final_byte, bytes_per_char, set_size;
    uint8_t byte;
  };
  struct Case {
    const char* name;
    std::vector<Request> requests;
    const char* seven_bit;
    const char* eight_bit;
  };
  const Case cases[] = {
      {"pdi opcode and operand", {{0x57, 1, 4, 0x24}, {0x57, 1, 4, 0x40}}, "0e 24 40", "a4 c0"},
      {"bit 7 of a character is ignored", {{0x42, 1, 3, 0xC1}}, "41", "41"},
      // Mosaic sits in G3, the supplementary set in G2.
      {"default sets are found", {{0x7D, 1, 4, 0x21}, {0x7C, 1, 3, 0x22}},
       "1b 6f 21 1b 6e 22", "1b 6f 21 1b 6e 22"},
      {"other finals go to G3", {{0x7A, 1, 4, 0x21}, {0x7B, 1, 3, 0x22}},
       "1b 2f 7a 1b 6f 21 1b 2b 7b 22", "1b 2f 7a 1b 6f 21 1b 2b 7b 22"},
      {"two-byte 96-set", {{0x42, 2, 4, 0x21}}, "1b 24 2f 42 1b 6f 21", "1b 24 2f 42 1b 6f 21"},
      // The primary set with set size 4 matches no register: designated
      // again each time, as a 94-set in G0.
      {"primary final with size 4", {{0x42, 1, 4, 0x41}, {0x42, 1, 4, 0x42}},
       "1b 28 42 41 1b 28 42 42", "1b 28 42 41 1b 28 42 42"},
      // Aliases: 'G' is served by 'I', the old kanji final by two-byte 'B';
      // the sets designated first are found again without a designation.
      {"katakana alias", {{0x49, 1, 3, 0x31}, {0x42, 1, 3, 0x41}, {0x47, 1, 3, 0x32}},
       "1b 2a 49 1b 6e 31 0f 41 1b 6e 32", "1b 2a 49 1b 6e 31 0f 41 1b 6e 32"},
      {"old kanji alias", {{0x42, 2, 3, 0x30}, {0x42, 1, 3, 0x41}, {0x40, 2, 3, 0x30}},
       "1b 24 2b 42 1b 6f 30 0f 41 1b 6f 30", "1b 24 2b 42 1b 6f 30 0f 41 1b 6f 30"},
      {"any set of any width", {{0, 0, 3, 0x20}}, "20", "20"},
      // Control requests.
      {"c0 control", {{0, 6, 0, 0x0A}}, "0a", "0a"},
      {"c1 control", {{0, 6, 0, 0x4A}}, "1b 4a", "8a"},
      {"escape sequence", {{0, 6, 0, 0x7E}}, "1b 7e", "1b 7e"},
      {"control byte above 0x7f", {{0, 6, 0, 0x80}}, "1b 80", "1b 80"},
  };
  for (const Case& c : cases) {
    for (bool eight : {false, true}) {
      auto rig = std::make_unique<EmitterRig>(eight);
      for (const Request& r : c.requests) {
        rig->emitter.emit_in_set(r.final_byte, r.bytes_per_char, r.set_size, r.byte);
      }
      EXPECT_EQ(hex(rig->take()), eight ? c.eight_bit : c.seven_bit)
          << c.name << (eight ? " (8-bit)" : " (7-bit)");
    }
  }
}

// The manager reads back what control codes inside text did to the terminal.
TEST(Emitter, FollowsDesignationsMadeByText) {
  // ESC ) B in text puts the primary set into G1: the PDI set must be
  // designated again; in 8-bit coding G1 is still in GR.
  for (bool eight : {false, true}) {
    auto rig = std::make_unique<EmitterRig>(eight);
    rig->emitter.emit_text(reinterpret_cast<const uint8_t*>("\x1b)B"));
    rig->emitter.emit_pdi(0x24);
    EXPECT_EQ(hex(rig->take()), eight ? "1b 29 42 1b 2d 57 a4" : "1b 29 42 1b 2d 57 0e 24");
  }
  // SO in text puts G1 into GL: in 8-bit coding the PDI byte then goes
  // through GL, without bit 7.
  auto rig = std::make_unique<EmitterRig>(true);
  rig->emitter.emit_text(reinterpret_cast<const uint8_t*>("\x0e"));
  rig->emitter.emit_pdi(0x24);
  rig->emitter.emit_text(reinterpret_cast<const uint8_t*>(" "));  // G1 is a 96-set: SI
  EXPECT_EQ(hex(rig->take()), "0e 24 0f 20");
}

TEST(Emitter, EmitBytesStopsAtZero) {
  auto rig = std::make_unique<EmitterRig>(false);
  const uint8_t list[] = {0x1B, 0x28, 0x42, 0, 0x41, 0};
  rig->emitter.emit_bytes(list);
  EXPECT_EQ(hex(rig->take()), "1b 28 42");
}

// emit_pdi writes the common cases itself; in every state the code-set
// manager must write the same bytes for the PDI set. States come from
// random designations (PDI and other sets, into every register) and shifts.
TEST(Emitter, PdiBytesAsTheManagerWritesThem) {
  const std::vector<std::string> moves = {
      "\x1b\x2d\x57", "\x1b\x2e\x57", "\x1b\x2f\x57", "\x1b\x2b\x57", "\x1b\x28\x42",
      "\x1b\x29\x42", "\x1b\x2d\x42", "\x1b\x2a\x49", "\x0e",         "\x0f",
      "\x1b\x6e",     "\x1b\x6f",     "\x1b\x7e",     "\x1b\x7d",     "\x1b\x7c",
  };
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 400; ++round) {
    const bool eight_bit = round % 2 == 1;
    auto direct = std::make_unique<EmitterRig>(eight_bit);
    auto managed = std::make_unique<EmitterRig>(eight_bit);
    std::string state;
    for (uint32_t i = next(6); i > 0; --i) state += moves[next(static_cast<uint32_t>(moves.size()))];
    direct->emitter.emit_bytes(reinterpret_cast<const uint8_t*>(state.c_str()));
    managed->emitter.emit_bytes(reinterpret_cast<const uint8_t*>(state.c_str()));
    for (int k = 0; k < 3; ++k) {
      const uint8_t b = static_cast<uint8_t>(0x20 + next(0x60));
      direct->emitter.emit_pdi(b);
      managed->emitter.emit_in_set(naplps::kPdiSet.final_byte, naplps::kPdiSet.bytes_per_char,
                                   naplps::kPdiSet.set_size, b);
    }
    EXPECT_EQ(hex(direct->take()), hex(managed->take())) << "after " << hex(state) << (eight_bit ? ", 8-bit" : "");
  }
}

// ---------------------------------------------------------------------------
// Operand encoders, on an assembler that is set up but not run.

struct EncoderRig {
  EncoderRig() : input(std::string_view()), out(&code), err(&messages), as(Settings{}, input, out, err) {
    as.terminal.terminal_init();
    as.emitter.emit_byte(0x0E);  // PDI set into GL, so no shifts appear below
    take();
  }
  std::string take() {
    out.flush();
    std::string r = code;
    code.clear();
    return r;
  }
  std::string take_messages() {
    err.flush();
    std::string r = messages;
    messages.clear();
    return r;
  }
  std::string code, messages;
  InputStream input;
  OutputStream out, err;
  Assembler as;
};

constexpr Operand kOne = 65536;

TEST(OperandEncoders, Points) {
  struct Case {
    Operand x, y;
    int16_t x_scale;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {0, 0, 256, "40 40 40", ""},
      {0, 192 * kOne, 256, "43 40 40", ""},
      {255 * kOne, 192 * kOne, 256, "5b 78 78", ""},
      {-256 * kOne, 0, 256, "60 40 40", ""},
      {256 * kOne, 0, 256, "", "error: Out of scale 'X', ignore\n"},
      {256 * kOne, 256 * kOne, 256, "", "error: Out of scale 'X', ignore\n"},
      {0, 256 * kOne, 256, "", "error: Out of scale 'Y', ignore\n"},
      // Truncation toward minus infinity to 9 bits: -0.5 is -1, 0.5 is 0.
      {-kOne / 2, 0, 256, "78 78 78", ""},
      {kOne / 2, 0, 256, "40 40 40", ""},
      // x_scale 1: X = 0.5 of the screen, bits 0 1 0 in the first byte.
      {kOne / 2, 0, 1, "50 40 40", ""},
      // The most negative operand over -1 lies outside the range; it must
      // not trap.
      {INT32_MIN, 0, -1, "", "error: Out of scale 'X', ignore\n"},
  };
  for (const Case& c : cases) {
    auto rig = std::make_unique<EncoderRig>();
    rig->as.settings.x_scale = c.x_scale;
    emit_point(rig->as, c.x, c.y);
    EXPECT_EQ(hex(rig->take()), c.code) << c.x << "," << c.y;
    EXPECT_EQ(rig->take_messages(), c.message) << c.x << "," << c.y;
  }
}

TEST(OperandEncoders, PointLengthFollowsDomain) {
  auto rig = std::make_unique<EncoderRig>();
  // DOMAIN 0x40: one-byte multi-values. (128, 64): X bits 010, Y bits 001.
  rig->as.emitter.emit_pdi(0x21);
  rig->as.emitter.emit_pdi(0x40);
  rig->take();
  emit_point(rig->as, 128 * kOne, 64 * kOne);
  EXPECT_EQ(hex(rig->take()), "51");
  // DOMAIN 0x5C: eight bytes; past the 17 bits only zero bits follow.
  rig->as.emitter.emit_pdi(0x21);
  rig->as.emitter.emit_pdi(0x5C);
  rig->take();
  emit_point(rig->as, 255 * kOne, 192 * kOne);
  EXPECT_EQ(hex(rig->take()), "5b 78 78 40 40 40 40 40");
}

TEST(OperandEncoders, Colors) {
  struct Case {
    Operand c1, c2, c3;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {7 * kOne, 7 * kOne, 7 * kOne, "7f 78 40", ""},
      {7 * kOne, 0, 0, "64 60 40", ""},
      // 7.875 of 8 is 0x7E000 in 2^-19 units: bits 18-13 all set, third component.
      {0, 0, 7 * kOne + 57344, "49 49 49", ""},
      {8 * kOne, 0, 0, "", "error: Out of Color Value, ignore\n"},
      {0, 0, -kOne, "", "error: Out of Color Value, ignore\n"},
  };
  for (const Case& c : cases) {
    auto rig = std::make_unique<EncoderRig>();
    emit_color(rig->as, c.c1, c.c2, c.c3);
    EXPECT_EQ(hex(rig->take()), c.code) << c.c1 << "," << c.c2 << "," << c.c3;
    EXPECT_EQ(rig->take_messages(), c.message);
  }
  // A colour scale of -1 and the most negative shifted component must not trap.
  auto rig = std::make_unique<EncoderRig>();
  rig->as.settings.color_scale = -1;
  emit_color(rig->as, INT32_MIN >> 3, 0, 0);
  EXPECT_EQ(hex(rig->take()), "");
  EXPECT_EQ(rig->take_messages(), "error: Out of Color Value, ignore\n");
}

TEST(OperandEncoders, ColorAddresses) {
  struct Case {
    Operand a;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {7 * kOne, "5c", ""},
      {15 * kOne, "7c", ""},
      {15 * kOne + 49152, "7f", ""},  // 15.75: the fraction refines bits 1-0
      {16 * kOne, "", "error: Out of color-map-address, ignore\n"},
      {-kOne, "", "error: Out of color-map-address, ignore\n"},
  };
  for (const Case& c : cases) {
    auto rig = std::make_unique<EncoderRig>();
    emit_color_address(rig->as, c.a);
    EXPECT_EQ(hex(rig->take()), c.code) << c.a;
    EXPECT_EQ(rig->take_messages(), c.message);
  }
  // DOMAIN 0x49: two-byte single-values. 7.53125 / 16 is 0x7880: six bits each.
  auto rig = std::make_unique<EncoderRig>();
  rig->as.emitter.emit_pdi(0x21);
  rig->as.emitter.emit_pdi(0x49);
  rig->take();
  emit_color_address(rig->as, 7 * kOne + 0x8800);
  EXPECT_EQ(hex(rig->take()), "5e 48");
}

TEST(OperandEncoders, CurrentPointInSourceUnits) {
  auto rig = std::make_unique<EncoderRig>();
  rig->as.emitter.emit_pdi(0x24);
  emit_point(rig->as, 128 * kOne, 64 * kOne);  // the model: (4096, 2048)
  EXPECT_EQ(current_point_x(rig->as), 128 * kOne);
  EXPECT_EQ(current_point_y(rig->as), 64 * kOne);
  rig->as.settings.x_scale = 100;  // half the width is 50 units now
  EXPECT_EQ(current_point_x(rig->as), 50 * kOne);
}

}  // namespace
}  // namespace pixasm
