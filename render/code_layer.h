// The code layer between the file and the terminal model: it drops the codes
// that have no effect on the picture, consumes the definition controls (DEF
// MACRO, DEFP MACRO, DEFT MACRO, DEF DRCS, DEF TEXTURE, END) with their name
// bytes, stores macros and runs them where they are called, and carries out
// REPEAT and REPEAT TO EOL. Every other byte goes to the model untouched.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/interpreter.h"
#include "terminal/terminal.h"

namespace render {

class CodeLayer {
 public:
  // Limits on what macros may cost (see render/limits.h). Running more
  // bytes from bodies than kMaxWork spends the picture's budget.
  static constexpr int kMaxDepth = limits::kMacroDepth;            // running bodies
  static constexpr uint64_t kMaxWork = limits::kMacroBytes;        // bytes run from bodies per file
  static constexpr size_t kMaxStorage = limits::kMacroStorage;     // bytes of stored bodies
  static constexpr int kMaxRepeatToEol = limits::kRepeatToEol;

  CodeLayer(pixterm::TerminalModel& model, Interpreter& interpreter, double bytes_per_second);
  CodeLayer(const CodeLayer&) = delete;
  CodeLayer& operator=(const CodeLayer&) = delete;

  // The next byte of the file.
  void file_byte(uint8_t b);
  // The end of the file: what is unfinished is completed or dropped.
  void finish();
  // When the last byte arrived, waits included.
  double time() const { return time_; }

 private:
  enum class State : uint8_t { Normal, AfterEscape, AfterSingleShift, Name, RepeatCount };
  enum class Definition : uint8_t { None, Macro, ExecutedMacro, TransmitMacro, Drcs, Texture };

  struct Macro {
    std::shared_ptr<const std::vector<uint8_t>> body;
    bool transmit = false;
  };

  void byte(uint8_t b);
  void normal_byte(uint8_t b);
  void pass(uint8_t b);
  void consumed();
  void control(uint8_t f);  // a C1 control of the layer, as its final 0x40-0x47
  void name_byte(uint8_t b);
  void repeat(int count);
  void repeat_to_line_end();
  void call(uint8_t name);
  void end_definition();
  void record(uint8_t b);
  bool storing() const { return definition_ == Definition::Macro || definition_ == Definition::TransmitMacro; }
  bool macro_call(uint8_t b) const;
  bool macro_call_after_shift(uint8_t shift, uint8_t b) const;
  void delete_macros();

  pixterm::TerminalModel& model_;
  Interpreter& interpreter_;
  double seconds_per_byte_;
  uint64_t file_bytes_ = 0;
  double waits_ = 0;
  double time_ = 0;

  State state_ = State::Normal;
  uint8_t held_shift_ = 0;
  uint8_t pending_control_ = 0;  // the DEF control waiting for its name
  bool kept_ = false;            // a character to repeat

  Definition definition_ = Definition::None;
  uint8_t name_ = 0;     // macro name or DRCS code being defined
  bool body_empty_ = true;
  int define_depth_ = 0;
  std::vector<uint8_t> body_;
  std::array<Macro, 96> macros_{};
  size_t stored_ = 0;

  int depth_ = 0;
  uint64_t work_ = 0;
  bool cancel_ = false;
};

}  // namespace render
