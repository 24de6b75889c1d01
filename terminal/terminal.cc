// The terminal model's byte dispatch: byte classes, the code-set state, the
// two-byte characters, single shifts, and the control collector that gathers
// the operand bytes of control functions and escape sequences.
#include "terminal/terminal.h"

#include "naplps/naplps.h"

namespace pixterm {

namespace {

// Two-byte sets whose characters move the cursor (and keep the parity flag).
constexpr bool counts_two_byte(int16_t final_byte) {
  return final_byte == naplps::kFinalKanjiOld || final_byte == naplps::kFinalKanji;
}

// A one-byte character set taken as spacing characters.
constexpr int16_t kFinalSetA = 0x41;  // 'A'

// The flag words of the resets run by NSR and at start-up.
constexpr uint16_t kNsrResetFlags = 0x417F;
constexpr uint16_t kStartupResetFlags = 0x7B7F;

// Character field sizes selected by the C1 size controls.
struct CharSize {
  int16_t width;
  int16_t height;
};
constexpr CharSize kSmall = {102, 320};
constexpr CharSize kMedium = {256, 257};  // 257 high, not 320
constexpr CharSize kNormal = {205, 320};
constexpr CharSize kDoubleHeight = {205, 640};
constexpr CharSize kDoubleSize = {410, 640};

}  // namespace

TerminalModel::TerminalModel(TerminalOptions options) : rules_(options.rules), observer_(options.observer) {}

void TerminalModel::terminal_init() {
  reset_designations();
  control_ = ControlCollector{};
  full_reset(kStartupResetFlags);
  pdi_ = PdiCollector{};
  dispatch_ = DispatchState::Idle;
}

void TerminalModel::reset_designations() { code_sets_ = naplps::CodeSets::defaults(); }

void TerminalModel::full_reset(uint16_t flags) {
  reset_by_flags(flags);
  reset_designations();
  // The colour selection is reset too; nothing of it is tracked.
}

void TerminalModel::dispatch_byte(uint8_t b) {
  const int area = static_cast<int>(naplps::area_of(b));
  const uint8_t code = naplps::code_of(b);
  const naplps::CodeSet row = code_sets_.designation_table[code_sets_.in_use[area]];

  if (pdi_.state == PdiCollector::State::PdiOperands) {
    if (row.final_byte == naplps::kFinalPdi) {
      pdi_feed(code);
      return;
    }
    pdi_feed(0);  // a byte of another set ends the command
  } else {
    switch (dispatch_) {
      case DispatchState::SecondByte:
        if (naplps::area_of(first_byte_) != naplps::area_of(b)) {
          const int first_area = static_cast<int>(naplps::area_of(first_byte_));
          const naplps::CodeSet& first_row = code_sets_.designation_table[code_sets_.in_use[first_area]];
          if (counts_two_byte(first_row.final_byte)) parity_ = 0;
        }
        dispatch_ = DispatchState::Idle;
        break;
      case DispatchState::ControlOperands:
      case DispatchState::AfterEscape:
        control_feed(b);
        return;
      case DispatchState::SingleShift: {
        // The shift applies to this one byte, and only if it is a GL byte.
        const int16_t saved = code_sets_.in_use[naplps::CodeSets::GLArea];
        code_sets_.in_use[naplps::CodeSets::GLArea] = single_shift_row_;
        dispatch_ = DispatchState::Idle;
        terminal_feed(b);  // dispatch_ is Idle now: this recurses once only
        code_sets_.in_use[naplps::CodeSets::GLArea] = saved;
        return;
      }
      case DispatchState::Idle:
      case DispatchState::PdiOperands:
        break;
    }
  }

  if (row.set_size == naplps::kSize94) {
    // In a 94-set (two-byte sets included) SP is a spacing character and DEL
    // is taken as APB.
    if (code == 0x20) {
      character_event(row.final_byte, 1, code);
      cursor_advance();
      return;
    }
    if (code == 0x7F) {
      control_feed(naplps::c0::APB);
      return;
    }
  }
  if (row.bytes_per_char == 2) {
    first_byte_ = b;
    dispatch_ = DispatchState::SecondByte;
    two_byte_step(row.final_byte, code);
    return;
  }
  dispatch_code(row.final_byte, code);
}

void TerminalModel::two_byte_step(int16_t final_byte, uint8_t code) {
  if (!counts_two_byte(final_byte)) return;
  if (code == 0) {
    parity_ = 0;
    return;
  }
  const int16_t before = parity_;
  parity_ = static_cast<int16_t>(parity_ ^ 1);
  if (before == 1) {  // the second byte of the character
    character_event(final_byte, 2, static_cast<uint16_t>(naplps::code_of(first_byte_) << 8 | code));
    cursor_advance();
  }
}

void TerminalModel::dispatch_code(int16_t final_byte, uint8_t code) {
  switch (final_byte) {
    case 0:  // the C0 set
    case 1:  // the C1 set
      control_feed(code);
      return;
    case naplps::kFinalPdi:
      pdi_feed(code);
      return;
    case kFinalSetA:
    case naplps::kFinalPrimary:
    case naplps::kFinalKatakanaAlt:
    case naplps::kFinalKatakana:
    case naplps::kFinalDrcs:
    case naplps::kFinalMosaic:
      character_event(final_byte, 1, code);
      cursor_advance();
      return;
    case naplps::kFinalSupplementary:
      character_event(final_byte, 1, code);
      if (code < 0x40 || code > 0x4F) cursor_advance();  // 0x40-0x4F are non-spacing
      return;
    default:  // the macro set and unknown sets
      return;
  }
}

// ---------------------------------------------------------------------------
// Control collector.

void TerminalModel::control_feed(uint8_t b) {
  switch (control_.state) {
    case ControlCollector::State::Idle:
      control_function(b);
      return;
    case ControlCollector::State::AfterEscape:
      control_.state = ControlCollector::State::Idle;
      dispatch_ = DispatchState::Idle;
      control_function(b);  // as it came: ESC 0x4B is the same as 0x8B
      return;
    case ControlCollector::State::ControlOperands:
      break;
  }
  if (control_.collected >= 0 && control_.collected < static_cast<int16_t>(control_.buffer.size())) {
    control_.buffer[control_.collected] = static_cast<uint8_t>(b & 0x7F);
  }
  ++control_.collected;
  if (b < 0x20 || (b >= 0x80 && b < 0xA0)) {
    // A control abandons the collection and is executed itself.
    control_.state = ControlCollector::State::Idle;
    dispatch_ = DispatchState::Idle;
    control_.handler = ControlCollector::Handler::None;
    control_function(b);
    return;
  }
  if (control_.collected >= control_.wanted) {
    control_call_handler();
    control_.collected = 0;
  }
}

void TerminalModel::control_collect(int16_t n) {
  if (n > 0) {
    control_.state = ControlCollector::State::ControlOperands;
    dispatch_ = DispatchState::ControlOperands;
    control_.wanted = n;
  } else {
    control_.state = ControlCollector::State::Idle;
    dispatch_ = DispatchState::Idle;
    control_.handler = ControlCollector::Handler::None;
  }
}

void TerminalModel::control_call_handler() {
  const int16_t n = control_.calls;
  control_.calls = static_cast<int16_t>(control_.calls + 1);
  switch (control_.handler) {
    case ControlCollector::Handler::None:
      return;
    case ControlCollector::Handler::Aps:
      if (n == 0) {
        control_collect(2);
        return;
      }
      if (control_.buffer[0] >= 0x20 && control_.buffer[1] >= 0x20) {
        cursor_set(static_cast<int16_t>(control_.buffer[0] - 0x20), static_cast<int16_t>(control_.buffer[1] - 0x20));
      }
      control_collect(0);
      return;
    case ControlCollector::Handler::Nsr:
      if (n == 0) {
        full_reset(kNsrResetFlags);
        control_collect(2);
        return;
      }
      if (control_.buffer[0] >= 0x40 && control_.buffer[1] >= 0x40) {
        // Columns first, then rows: the reverse of APS. At most 63 of each.
        for (int i = control_.buffer[0] - 0x40; i > 0; --i) cursor_advance();
        for (int i = control_.buffer[1] - 0x40; i > 0; --i) cursor_line_feed(false);
      }
      control_collect(0);
      return;
    case ControlCollector::Handler::TextureDefinition:
      // The texture's name byte is consumed; nothing of it is tracked.
      control_collect(n == 0 ? 1 : 0);
      return;
    case ControlCollector::Handler::Designation:
      if (n == 0) control_.bytes_per_char = control_.buffer[0] == naplps::designate::kTwoByte ? 2 : 1;
      designation_handler();
      return;
  }
}

void TerminalModel::designation_handler() {
  const uint8_t c = control_.buffer[0];
  int16_t target = -1;
  int16_t size = naplps::kSize94;
  switch (c) {
    case naplps::designate::kTwoByte:
    case naplps::designate::kG0_94: target = naplps::CodeSets::G0; break;
    case naplps::designate::kG1_94: target = naplps::CodeSets::G1; break;
    case naplps::designate::kG2_94: target = naplps::CodeSets::G2; break;
    case naplps::designate::kG3_94: target = naplps::CodeSets::G3; break;
    case naplps::designate::kG1_96: target = naplps::CodeSets::G1; size = naplps::kSize96; break;
    case naplps::designate::kG2_96: target = naplps::CodeSets::G2; size = naplps::kSize96; break;
    case naplps::designate::kG3_96: target = naplps::CodeSets::G3; size = naplps::kSize96; break;
    default: break;
  }
  if (target >= 0) {
    // An intermediate: the final byte follows (a repeated one overrides).
    control_.target_row = target;
    control_.target_size = size;
    control_collect(1);
    return;
  }
  if (c == naplps::kFinalKanjiOld || c == naplps::kFinalKanji) parity_ = 0;
  if (c >= 0x40) {
    code_sets_.designation_table[control_.target_row] = {c, control_.bytes_per_char, control_.target_size};
  }
  control_collect(0);
}

void TerminalModel::control_function(uint8_t c) {
  if (observer_ != nullptr) observer_->on_control(*this, c);
  control_.calls = 0;
  auto start_handler = [this](ControlCollector::Handler h) {
    control_.handler = h;
    control_call_handler();
    control_.collected = 0;
  };
  switch (c) {
    case naplps::c0::APB: cursor_back(); return;
    case naplps::c0::APF: cursor_advance(); return;
    case naplps::c0::APD: cursor_line_feed(true); return;
    case naplps::c0::APU: cursor_line_up(); return;
    case naplps::c0::CS:  // the screen clear itself changes nothing tracked
    case naplps::c0::APH: cursor_home(); return;
    case naplps::c0::APR: cursor_return(true); return;
    case naplps::c0::SO: code_sets_.in_use[naplps::CodeSets::GLArea] = naplps::CodeSets::G1; return;
    case naplps::c0::SI: code_sets_.in_use[naplps::CodeSets::GLArea] = naplps::CodeSets::G0; return;
    case naplps::c0::SS2:
      single_shift_row_ = naplps::CodeSets::G2;
      dispatch_ = DispatchState::SingleShift;
      return;
    case naplps::c0::SS3:
      single_shift_row_ = naplps::CodeSets::G3;
      dispatch_ = DispatchState::SingleShift;
      return;
    case naplps::c0::ESC:
      control_.state = ControlCollector::State::AfterEscape;
      dispatch_ = DispatchState::AfterEscape;
      return;
    case naplps::c0::APS: start_handler(ControlCollector::Handler::Aps); return;
    case naplps::c0::NSR: start_handler(ControlCollector::Handler::Nsr); return;
    case naplps::designate::kTwoByte:
    case naplps::designate::kG0_94:
    case naplps::designate::kG1_94:
    case naplps::designate::kG2_94:
    case naplps::designate::kG3_94:
    case naplps::designate::kG1_96:
    case naplps::designate::kG2_96:
    case naplps::designate::kG3_96:
      control_.buffer[0] = c;
      start_handler(ControlCollector::Handler::Designation);
      return;
    case naplps::c1::DEFTEXTURE: start_handler(ControlCollector::Handler::TextureDefinition); return;
    case naplps::c1::SMALL: set_char_size(kSmall.width, kSmall.height); return;
    case naplps::c1::MEDIUM: set_char_size(kMedium.width, kMedium.height); return;
    case naplps::c1::NORMAL: set_char_size(kNormal.width, kNormal.height); return;
    case naplps::c1::WHEIGHT: set_char_size(kDoubleHeight.width, kDoubleHeight.height); return;
    case naplps::c1::WSIZE: set_char_size(kDoubleSize.width, kDoubleSize.height); return;
    case naplps::shift::LS2: code_sets_.in_use[naplps::CodeSets::GLArea] = naplps::CodeSets::G2; return;
    case naplps::shift::LS3: code_sets_.in_use[naplps::CodeSets::GLArea] = naplps::CodeSets::G3; return;
    case naplps::shift::LS3R: code_sets_.in_use[naplps::CodeSets::GRArea] = naplps::CodeSets::G3; return;
    case naplps::shift::LS2R: code_sets_.in_use[naplps::CodeSets::GRArea] = naplps::CodeSets::G2; return;
    case naplps::shift::LS1R: code_sets_.in_use[naplps::CodeSets::GRArea] = naplps::CodeSets::G1; return;
    default:
      // BEL, CAN, the macro and DRCS controls (no name byte is taken), END,
      // the video, protection, underline and other C1 controls, and every
      // code outside 0x07-0x7E: nothing tracked.
      return;
  }
}

}  // namespace pixterm
