// The terminal state model: a NAPLPS decoder inside the assembler that is fed
// every byte the assembler writes and keeps what the encoder needs to know
// about the receiving terminal: the code-set designations and invocations,
// the DOMAIN operand lengths and the drawing point. It draws nothing.
#pragma once

#include <array>
#include <cstdint>

namespace pixasm {

struct DesignationEntry {
  int16_t final_byte;      // 0 for the C0 set, 1 for the C1 set
  int16_t bytes_per_char;  // 1 or 2; 6 for the control sets
  int16_t set_size;        // 3 = 94-set, 4 = 96-set, 0 = control set
};

struct CodeSetState {
  // Rows of designation_table.
  enum Row : int16_t { G0 = 0, G1 = 1, G2 = 2, G3 = 3, C0Set = 4, C1Set = 5 };
  // Slots of in_use.
  enum Slot : int { C0Area = 0, GLArea = 1, C1Area = 2, GRArea = 3 };

  std::array<DesignationEntry, 6> designation_table{};
  std::array<int16_t, 4> in_use{};  // row index per area

  int16_t gl() const { return in_use[GLArea]; }
  int16_t gr() const { return in_use[GRArea]; }
};

struct Point16 {
  int16_t x = 0;
  int16_t y = 0;
  friend bool operator==(const Point16&, const Point16&) = default;
};

// Implementation detail: the full state lives in terminal.cc's private
// members; the interface below is what the encoder and the tests read.
class TerminalModel {
 public:
  TerminalModel();
  TerminalModel(const TerminalModel&) = delete;
  TerminalModel& operator=(const TerminalModel&) = delete;

  // Start-up: default designations, collectors idle, full reset 0x7B7F.
  void terminal_init();
  // One byte of the code, in output order. Constant time, no allocation.
  void terminal_feed(uint8_t b);

  // --- read interface for the encoder ---
  const CodeSetState& code_sets() const { return code_sets_; }
  Point16 drawing_point() const { return drawing_point_; }
  int16_t multi_value_length() const { return multi_value_length_; }
  int16_t single_value_length() const { return single_value_length_; }
  // The "domain" statement stores the length it has just written.
  void set_multi_value_length(int16_t n) { multi_value_length_ = n; }

  // --- further state, read by tests ---
  // (The implementation adds accessors for the cursor, field, text state,
  // positions and flags here.)

 private:
  CodeSetState code_sets_;
  Point16 drawing_point_;
  int16_t multi_value_length_ = 3;
  int16_t single_value_length_ = 1;
  // The implementation adds the rest of its state here.
};

}  // namespace pixasm
