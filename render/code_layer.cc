/*
 * Sorts every byte through a small state machine that consumes it, stores it in a macro body, or
 * passes it to the terminal model. File bytes enter by file_byte, which keeps the clock; bytes of
 * a running macro body enter one step lower, at byte, so they take no transmission time. The state
 * and the open definition are shared by both routes, so a sequence begun in a body can be
 * completed by what follows the call. finish comes once, after the last file byte.
 */
#include "render/code_layer.h"

#include "naplps/naplps.h"

namespace render {

namespace {

constexpr uint8_t kEsc = naplps::c0::ESC;
constexpr uint8_t kCan = naplps::c0::CAN;

// The layer's C1 controls, as ESC finals.
constexpr uint8_t kDefMacro = naplps::c1::MACRO;
constexpr uint8_t kDefpMacro = naplps::c1::PMACRO;
constexpr uint8_t kDeftMacro = naplps::c1::TMACRO;
constexpr uint8_t kDefDrcs = naplps::c1::DRCS;
constexpr uint8_t kDefTexture = naplps::c1::DEFTEXTURE;
constexpr uint8_t kEnd = naplps::c1::END;
constexpr uint8_t kRepeat = naplps::c1::REPEAT;
constexpr uint8_t kRepeatToEol = naplps::c1::REPTEOL;

}  // namespace

// A rate of zero or less makes each byte take no time, so that only waits move the clock.
CodeLayer::CodeLayer(pixterm::TerminalModel& model, Interpreter& interpreter, double bytes_per_second)
    : model_(model), interpreter_(interpreter), seconds_per_byte_(bytes_per_second > 0 ? 1 / bytes_per_second : 0) {}

// Byte n, counted from 0, arrives at n / rate plus the waits so far: at 100 bytes a second the
// third byte after 1.5 s of waits has time 1.52. Dropped codes still count, since they took their
// time on the line.
void CodeLayer::file_byte(uint8_t b) {
  const double t = static_cast<double>(file_bytes_) * seconds_per_byte_ + waits_;
  ++file_bytes_;
  time_ = t;
  if (naplps::c0::dropped(b)) return;
  interpreter_.set_time(t);
  byte(b);
  // Taken after the byte has run, so a pause delays the bytes behind it, not the one that asked
  // for it.
  waits_ += interpreter_.take_pause();
}

void CodeLayer::byte(uint8_t b) {
  switch (state_) {
    case State::AfterEscape:
      state_ = State::Normal;
      if (b >= kDefMacro && b <= kRepeatToEol) {
        // The other controls are never recorded, because they end the definition that is open.
        if (b >= kRepeat) {
          // REPEAT belongs to a body it occurs in.
          record(kEsc);
          record(b);
          if (storing()) return;
        }
        control(b);
        return;
      }
      // An escape sequence of the model: the ESC goes on, then this byte.
      record(kEsc);
      // Only the ESC is handled here; the byte after it falls through to normal_byte, which
      // records and passes it.
      if (!storing()) pass(kEsc);
      break;
    case State::AfterSingleShift:
      state_ = State::Normal;
      // The shift was recorded when it arrived, so only the code is recorded here. The model never
      // sees either byte of a macro call.
      if (macro_call_after_shift(held_shift_, b)) {
        record(b);
        consumed();
        call(static_cast<uint8_t>(b & 0x7F));
        return;
      }
      pass(held_shift_);
      break;
    case State::Name:
      name_byte(b);
      return;
    case State::RepeatCount:
      state_ = State::Normal;
      if (!naplps::is_control_byte(b) && (b & 0x7F) >= 0x40) {
        record(b);
        consumed();
        // The low six bits are the count: 0x45 repeats 5 times, 0x40 not at all.
        if (kept_) repeat(b & 0x3F);
        return;
      }
      break;  // not a count: the byte is executed as usual
    case State::Normal:
      break;
  }
  normal_byte(b);
}

void CodeLayer::normal_byte(uint8_t b) {
  // The layer's controls in 8-bit C1 form.
  if (naplps::area_of(b) == naplps::Area::C1 && naplps::code_of(b) <= kRepeatToEol) {
    const uint8_t f = naplps::code_of(b);
    if (f >= kRepeat) {
      record(b);
      if (storing()) return;
    }
    control(f);
    return;
  }
  // Not recorded yet: the next byte may make this a control that ends the body, and the ESC must
  // not be left at the body's end.
  if (b == kEsc) {
    state_ = State::AfterEscape;
    return;
  }
  record(b);
  if (storing()) return;
  // Held back until the next byte shows whether the pair calls a macro; once the model had the
  // shift, it could not be withdrawn.
  if (b == naplps::c0::SS2 || b == naplps::c0::SS3) {
    held_shift_ = b;
    state_ = State::AfterSingleShift;
    return;
  }
  if (macro_call(b)) {
    consumed();
    call(static_cast<uint8_t>(b & 0x7F));
    return;
  }
  // The CAN still reaches the model; the flag makes the loops in call stop at every depth.
  if (b == kCan && depth_ > 0) cancel_ = true;
  pass(b);
}

void CodeLayer::pass(uint8_t b) {
  // Any byte that reaches the model counts as content, whether or not it draws.
  if (definition_ == Definition::Drcs || definition_ == Definition::Texture) body_empty_ = false;
  model_.terminal_feed(b);
  // The cursor moves (APB, APF, APD, APU, APR) are not characters: the one
  // kept for REPEAT survives them.
  const bool cursor_move = (b >= naplps::c0::APB && b <= naplps::c0::APU) || b == naplps::c0::APR;
  kept_ = interpreter_.take_character_drawn() || (cursor_move && kept_);
  if (interpreter_.take_macro_reset()) delete_macros();
}

// Called wherever the layer uses up a byte itself, so the model is told of input it does not
// receive.
void CodeLayer::consumed() { model_.release_line_feed(); }

// A DEFP MACRO body is executed while it is recorded. The depth test keeps a macro call in it as
// the call byte alone: with the definition opened at depth 0, the called body runs at depth 1 and
// is not copied in.
void CodeLayer::record(uint8_t b) {
  const bool recording = storing() || (definition_ == Definition::ExecutedMacro && depth_ <= define_depth_);
  if (!recording) return;
  if (stored_ + body_.size() >= kMaxStorage) return;  // cut at the limit
  body_.push_back(b);
}

// REPEAT and REPEAT TO EOL return early and leave an open definition open; every other control
// ends it first.
void CodeLayer::control(uint8_t f) {
  consumed();
  model_.end_pdi();
  model_.end_word();
  // A word held under word wrap is displayed now; its last character is the
  // one to repeat.
  if (interpreter_.take_character_drawn()) kept_ = true;
  if (f == kRepeat) {
    state_ = State::RepeatCount;
    return;
  }
  if (f == kRepeatToEol) {
    if (kept_) repeat_to_line_end();
    return;
  }
  kept_ = false;
  // Remembered because end_definition resets definition_, and a DEF DRCS directly after a DRCS
  // body means the next code.
  const Definition ended = definition_;
  if (definition_ != Definition::None) end_definition();
  if (f == kEnd) return;
  if (f == kDefDrcs && ended == Definition::Drcs) {
    // The next code, without a name byte.
    name_ = static_cast<uint8_t>(name_ >= 0x7F ? 0x20 : name_ + 1);
    definition_ = Definition::Drcs;
    body_empty_ = true;
    interpreter_.begin_drcs(model_, name_);
    return;
  }
  pending_control_ = f;
  state_ = State::Name;
}

// The state is back to Normal before a control is executed, so that an ESC here can set its own
// state. The old macro of a name is untouched until the name has arrived.
void CodeLayer::name_byte(uint8_t b) {
  state_ = State::Normal;
  if (naplps::is_control_byte(b)) {
    normal_byte(b);  // the definition is cancelled; the control is executed
    return;
  }
  consumed();
  const uint8_t code = static_cast<uint8_t>(b & 0x7F);
  switch (pending_control_) {
    case kDefMacro:
    case kDefpMacro:
    case kDeftMacro: {
      // Names 0x20-0x7F fill the 96 slots: 0x41 is slot 33.
      Macro& m = macros_[static_cast<size_t>(code - 0x20)];
      if (m.body) stored_ -= m.body->size();
      m = Macro{};  // undefined while it is being defined
      name_ = code;
      body_.clear();
      // A definition may open inside a running body, so recording is measured from this depth, not
      // from 0.
      define_depth_ = depth_;
      definition_ = pending_control_ == kDefMacro    ? Definition::Macro
                    : pending_control_ == kDefpMacro ? Definition::ExecutedMacro
                                                     : Definition::TransmitMacro;
      return;
    }
    case kDefDrcs:
      name_ = code;
      definition_ = Definition::Drcs;
      body_empty_ = true;
      interpreter_.begin_drcs(model_, code);
      return;
    case kDefTexture:
      // 0x41-0x44 are masks 0-3; another name is consumed and opens no definition.
      if (code >= 0x41 && code <= 0x44) {
        definition_ = Definition::Texture;
        body_empty_ = true;
        interpreter_.begin_mask(static_cast<uint8_t>(code - 0x41));
      }
      return;
    default:
      return;
  }
}

// An empty macro body stores nothing, which leaves the name undefined, as name_byte cleared it.
void CodeLayer::end_definition() {
  switch (definition_) {
    case Definition::Macro:
    case Definition::ExecutedMacro:
    case Definition::TransmitMacro:
      if (!body_.empty()) {
        Macro& m = macros_[static_cast<size_t>(name_ - 0x20)];
        if (m.body) stored_ -= m.body->size();
        m.body = std::make_shared<const std::vector<uint8_t>>(body_);
        m.transmit = definition_ == Definition::TransmitMacro;
        stored_ += body_.size();
      }
      body_.clear();
      break;
    case Definition::Drcs:
    case Definition::Texture:
      interpreter_.end_definition(body_empty_);
      // The body ran through the same model, so the position is set afresh, not left where the
      // body ended.
      model_.set_position(0, 0);
      break;
    case Definition::None:
      break;
  }
  definition_ = Definition::None;
}

bool CodeLayer::macro_call(uint8_t b) const {
  if (naplps::is_control_byte(b)) return false;
  const std::optional<pixterm::ByteReach> reach = model_.set_reached(b);
  if (!reach || reach->set.final_byte != naplps::kFinalMacro) return false;
  // A 94-character set has no places at 0x20 and 0x7F, so those bytes call nothing there; in a
  // larger set they do.
  return !(reach->set.set_size == naplps::kSize94 && (reach->code == 0x20 || reach->code == 0x7F));
}

// The model has not been given the shift yet, so the set it would reach is looked up in the
// designation table directly.
bool CodeLayer::macro_call_after_shift(uint8_t shift, uint8_t b) const {
  if (naplps::is_control_byte(b)) return false;
  const pixterm::DispatchState d = model_.dispatch_state();
  if (d != pixterm::DispatchState::Idle && d != pixterm::DispatchState::PdiOperands) return false;
  const int16_t row = naplps::single_shift_row(shift);
  const naplps::CodeSet& set = model_.code_sets().designation_table[static_cast<size_t>(row)];
  if (set.final_byte != naplps::kFinalMacro) return false;
  const uint8_t code = static_cast<uint8_t>(b & 0x7F);
  return !(set.set_size == naplps::kSize94 && (code == 0x20 || code == 0x7F));
}

// Undefined and transmit macros and calls beyond the depth limit do nothing. A macro that calls
// itself ends at that limit or when the work runs out.
void CodeLayer::call(uint8_t name) {
  if (name < 0x20) return;
  const Macro& m = macros_[static_cast<size_t>(name - 0x20)];
  if (!m.body || m.transmit || depth_ >= kMaxDepth) return;
  WorkBudget& budget = interpreter_.budget();
  // A snapshot: redefining the macro inside its body changes this copy not.
  const std::shared_ptr<const std::vector<uint8_t>> body = m.body;
  ++depth_;
  for (const uint8_t c : *body) {
    if (cancel_ || budget.spent()) break;
    // work_ is not reset between calls, so many short macros are bounded as one long one is.
    if (work_ >= kMaxWork) {
      budget.reach(Bound::MacroBytes);
      break;
    }
    ++work_;
    byte(c);
  }
  --depth_;
  // Cleared only when the outermost body has stopped, so one CAN ends all nested calls.
  if (depth_ == 0) cancel_ = false;
}

void CodeLayer::repeat(int count) {
  const WorkBudget& budget = interpreter_.budget();
  for (int i = 0; i < count && !budget.spent(); ++i) {
    interpreter_.draw_again(model_);
    model_.cursor_advance();
  }
  // Discards the mark left by the repeated drawing, which the next pass would otherwise take for a
  // new character. kept_ stays set, so another REPEAT can follow.
  interpreter_.take_character_drawn();
}

void CodeLayer::repeat_to_line_end() {
  const WorkBudget& budget = interpreter_.budget();
  for (int i = 0; i < kMaxRepeatToEol && !budget.spent(); ++i) {
    const pixterm::Point16 before = model_.cursor();
    interpreter_.draw_again(model_);
    model_.cursor_advance();
    // A cursor that did not move would never reach the line's end, so that stops the loop too.
    if (model_.wrap_pending() || model_.cursor() == before) break;
  }
  interpreter_.take_character_drawn();
}

// A body that is running survives this, as call holds its own reference.
void CodeLayer::delete_macros() {
  for (Macro& m : macros_) m = Macro{};
  stored_ = 0;
}

// A control still waiting for its name or count is dropped.
void CodeLayer::finish() {
  switch (state_) {
    case State::AfterEscape:
      if (!storing()) pass(kEsc);  // a partial sequence, which the model drops
      break;
    case State::AfterSingleShift:
      pass(held_shift_);
      break;
    default:
      break;
  }
  state_ = State::Normal;
  if (definition_ != Definition::None) {
    // Completed as if END had arrived.
    model_.end_pdi();
    model_.end_word();
    end_definition();
  }
  model_.end_input();
  interpreter_.finish(model_);
  // Unlike the time set in file_byte, this includes a wait the last byte itself caused.
  if (file_bytes_ > 0) time_ = static_cast<double>(file_bytes_ - 1) * seconds_per_byte_ + waits_;
}

}  // namespace render
