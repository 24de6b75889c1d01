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

// The flag words of the resets run by NSR and at start-up.
constexpr uint16_t kNsrResetFlags = 0x417F;
constexpr uint16_t kStartupResetFlags = 0x7B7F;

// Character field sizes selected by the C1 size controls, SMALL, MEDIUM,
// NORMAL, WHEIGHT and WSIZE. The assembler's terminal rounds 1/40 up to 205
// and makes MEDIUM 257 high; the standard terminal truncates the standard's
// fractions of the unit screen to whole units.
struct CharSize {
  int16_t width;
  int16_t height;
};
constexpr std::array<std::array<CharSize, 5>, 2> kSizeControls = {{
    {{{102, 320}, {256, 257}, {205, 320}, {205, 640}, {410, 640}}},
    {{{102, 320}, {256, 384}, {204, 320}, {204, 640}, {409, 640}}},
}};
enum SizeControl { kSmall, kMedium, kNormal, kDoubleHeight, kDoubleSize };

// C1 controls that only the standard terminal keeps.
constexpr uint8_t kWrapOn = naplps::c1::WRAPON;
constexpr uint8_t kWrapOff = naplps::c1::WRAPOFF;
constexpr uint8_t kScrollOn = naplps::c1::SCROLLON;
constexpr uint8_t kScrollOff = naplps::c1::SCROLLOFF;

using EscapeKind = naplps::EscapeParser::Kind;

}  // namespace

TerminalModel::TerminalModel(TerminalOptions options)
    : rules_(options.rules),
      observer_(options.observer),
      profile_(options.profile != nullptr ? options.profile : &profile(ProfileId::Standard)),
      display_height_(profile_->display_height),
      escape_(options.rules == RuleSet::Standard ? naplps::EscapeParser::Grammar::Standard
                                                 : naplps::EscapeParser::Grammar::Assembler) {}

void TerminalModel::terminal_init() {
  reset_designations();
  control_ = ControlCollector{};
  apr_noted_ = false;
  line_feed_held_ = false;
  shift_second_ = false;
  escape_.start();
  word_length_ = 0;
  word_spacing_ = 0;
  incremental_ = {};
  full_reset(kStartupResetFlags);
  pdi_ = PdiCollector{};
  dispatch_ = DispatchState::Idle;
}

void TerminalModel::reset_designations() { code_sets_ = naplps::CodeSets::defaults(); }

void TerminalModel::full_reset(uint16_t flags) {
  reset_by_flags(flags);
  // The standard terminal's reset homes the drawing point with the cursor;
  // start-up and NSR then put it at the origin, where the assembler's
  // reset leaves it.
  if (rules_ == RuleSet::Standard) set_position(0, 0);
  reset_designations();
  // The colour selection is reset too; nothing of it is tracked.
}

void TerminalModel::dispatch_byte(uint8_t b) {
  if (rules_ == RuleSet::Standard) {
    if (naplps::c0::dropped(b)) return;
    if (line_feed_held_) {
      // The byte after a line feed held at a wrap: an APR makes the pair
      // null; anything else lets the line feed run first.
      line_feed_held_ = false;
      if (b == naplps::c0::APR) {
        if (observer_ != nullptr) observer_->on_control(*this, b);
        wrap_pending_ = false;
        apr_noted_ = false;
        return;
      }
      run_line_feed();
    }
  }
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
        if (shift_second_) {
          // The single shift before a two-byte character covers its second
          // byte too, unless a control comes between.
          shift_second_ = false;
          const naplps::Area a = naplps::area_of(b);
          if (a == naplps::Area::GL || a == naplps::Area::GR) {
            const int16_t saved = code_sets_.in_use[naplps::CodeSets::GLArea];
            code_sets_.in_use[naplps::CodeSets::GLArea] = single_shift_row_;
            dispatch_byte(static_cast<uint8_t>(b & 0x7F));
            code_sets_.in_use[naplps::CodeSets::GLArea] = saved;
            return;
          }
        }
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
        if (rules_ == RuleSet::Standard) {
          // A control cancels the shift and is executed; a GL or GR byte is
          // read from the shifted register, bit 7 ignored, and for a
          // two-byte set the shift covers the character's second byte.
          dispatch_ = DispatchState::Idle;
          if (naplps::is_control_byte(b)) break;
          const int16_t saved = code_sets_.in_use[naplps::CodeSets::GLArea];
          code_sets_.in_use[naplps::CodeSets::GLArea] = single_shift_row_;
          dispatch_byte(static_cast<uint8_t>(b & 0x7F));
          code_sets_.in_use[naplps::CodeSets::GLArea] = saved;
          if (dispatch_ == DispatchState::SecondByte &&
              code_sets_.designation_table[single_shift_row_].bytes_per_char == 2) {
            shift_second_ = true;
          }
          return;
        }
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
      space(row.final_byte);
      return;
    }
    if (code == 0x7F) {
      // The standard terminal's DEL does nothing (the command it ended is
      // over, and a word goes on).
      if (rules_ == RuleSet::Assembler) control_feed(naplps::c0::APB);
      return;
    }
  }
  if (row.bytes_per_char == 2) {
    const uint8_t before = first_byte_;  // a second byte's first byte
    first_byte_ = b;
    dispatch_ = DispatchState::SecondByte;
    two_byte_step(row.final_byte, code, before);
    return;
  }
  dispatch_code(row.final_byte, code);
}

void TerminalModel::two_byte_step(int16_t final_byte, uint8_t code, uint8_t first) {
  if (!counts_two_byte(final_byte)) return;
  if (code == 0) {
    parity_ = 0;
    return;
  }
  const int16_t before = parity_;
  parity_ = static_cast<int16_t>(parity_ ^ 1);
  if (before == 1) {  // the second byte of the character
    graphic_character(final_byte, 2, static_cast<uint16_t>(naplps::code_of(first) << 8 | code), true);
  }
}

void TerminalModel::dispatch_code(int16_t final_byte, uint8_t code) {
  switch (final_byte) {
    case 0:  // the C0 set
    case 1:  // the C1 set
      control_feed(code);
      return;
    case naplps::kFinalPdi:
      if (word_length_ > 0) display_word();  // a PDI byte ends a word
      pdi_feed(code);
      return;
    case naplps::kFinalSetA:
    case naplps::kFinalPrimary:
    case naplps::kFinalKatakanaAlt:
    case naplps::kFinalKatakana:
    case naplps::kFinalDrcs:
    case naplps::kFinalMosaic:
      graphic_character(final_byte, 1, code, true);
      return;
    case naplps::kFinalSupplementary:
      graphic_character(final_byte, 1, code, code < 0x40 || code > 0x4F);  // 0x40-0x4F are non-spacing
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
      escape_feed(b);
      return;
    case ControlCollector::State::ControlOperands:
      break;
  }
  if (control_.collected >= 0 && control_.collected < static_cast<int16_t>(control_.buffer.size())) {
    control_.buffer[control_.collected] = static_cast<uint8_t>(b & 0x7F);
  }
  ++control_.collected;
  if (naplps::is_control_byte(b)) {
    // A control abandons the collection and is executed itself; under the
    // standard rules an 8-bit C1 byte as its C1 code, which the assembler's
    // terminal does not know.
    control_.state = ControlCollector::State::Idle;
    dispatch_ = DispatchState::Idle;
    control_.handler = ControlCollector::Handler::None;
    control_function(rules_ == RuleSet::Standard ? naplps::code_of(b) : b);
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
  // The counter stops at 0x7FFF, so a designation with any number of
  // repeated intermediates never seems to restart.
  const int16_t n = control_.calls;
  if (n < 0x7FFF) control_.calls = static_cast<int16_t>(n + 1);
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
      if (control_.buffer[0] >= 0x40 && control_.buffer[1] >= 0x40 && rules_ == RuleSet::Standard) {
        nsr_position(static_cast<int16_t>(control_.buffer[0] & 0x3F), static_cast<int16_t>(control_.buffer[1] & 0x3F));
      } else if (control_.buffer[0] >= 0x40 && control_.buffer[1] >= 0x40) {
        // Columns first, then rows: the reverse of APS. At most 63 of each.
        for (int i = control_.buffer[0] - 0x40; i > 0; --i) advance(cell_step());
        for (int i = control_.buffer[1] - 0x40; i > 0; --i) cursor_line_feed(false);
      }
      control_collect(0);
      return;
    case ControlCollector::Handler::TextureDefinition:
      // The texture's name byte is consumed; nothing of it is tracked.
      control_collect(n == 0 ? 1 : 0);
      return;
    case ControlCollector::Handler::Designation:
      designation_handler(n);
      return;
  }
}

// The bytes after a designation intermediate under the assembler's rules,
// read by the parser one at a time as the collector takes them: another
// intermediate (collect one more byte), the final, or a byte below 0x40,
// which is taken and designates nothing. Call 0 comes with the intermediate
// itself, which the parser has read already.
void TerminalModel::designation_handler(int16_t n) {
  const EscapeKind k = n == 0 ? EscapeKind::Pending : escape_.feed(control_.buffer[0]);
  if (k == EscapeKind::Pending) {
    control_collect(1);
    return;
  }
  if (k == EscapeKind::Designation) escape_designation();
  control_collect(0);
}

// A designation read whole: a kanji final ends a pending two-byte
// character, and the register takes the set.
void TerminalModel::escape_designation() {
  const uint8_t f = escape_.final_byte();
  if (f == naplps::kFinalKanjiOld || f == naplps::kFinalKanji) parity_ = 0;
  escape_.apply_to(code_sets_);
}

// What every control function does first: a word held under word wrap is
// displayed (unless the control is a shift), the observer hears the
// control, and the handlers' call counter starts again.
void TerminalModel::control_heard(uint8_t c) {
  if (word_length_ > 0 && c != naplps::c0::SO && c != naplps::c0::SI && c != naplps::c0::SS2 &&
      c != naplps::c0::SS3) {
    display_word();
  }
  if (observer_ != nullptr) observer_->on_control(*this, c);
  control_.calls = 0;
}

void TerminalModel::control_function(uint8_t c) {
  control_heard(c);
  auto start_handler = [this](ControlCollector::Handler h) {
    control_.handler = h;
    control_call_handler();
    control_.collected = 0;
  };
  switch (c) {
    case naplps::c0::APB: cursor_back(); return;
    case naplps::c0::APF: advance(cell_step()); return;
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
      escape_.start();
      control_.state = ControlCollector::State::AfterEscape;
      dispatch_ = DispatchState::AfterEscape;
      return;
    case naplps::c0::APS: start_handler(ControlCollector::Handler::Aps); return;
    case naplps::c0::NSR: start_handler(ControlCollector::Handler::Nsr); return;
    case naplps::c1::DEFTEXTURE: start_handler(ControlCollector::Handler::TextureDefinition); return;
    case naplps::c1::SMALL:
    case naplps::c1::MEDIUM:
    case naplps::c1::NORMAL:
    case naplps::c1::WHEIGHT:
    case naplps::c1::WSIZE: {
      const int which = c == naplps::c1::SMALL    ? kSmall
                        : c == naplps::c1::MEDIUM ? kMedium
                        : c == naplps::c1::NORMAL ? kNormal
                        : c == naplps::c1::WHEIGHT ? kDoubleHeight
                                                   : kDoubleSize;
      const CharSize size = kSizeControls[rules_ == RuleSet::Standard][which];
      set_char_size(size.width, size.height);  // only the size: no position moves
      return;
    }
    case kWrapOn:
    case kWrapOff:
      if (rules_ == RuleSet::Standard) word_wrap_ = c == kWrapOn;
      return;
    case kScrollOn:
    case kScrollOff:
      if (rules_ == RuleSet::Standard) scroll_ = c == kScrollOn;
      return;
    default:
      // BEL, CAN, the macro and DRCS controls (no name byte is taken), END,
      // the video, protection, underline and other C1 controls, and every
      // code outside 0x07-0x7E: nothing tracked.
      return;
  }
}

// ---------------------------------------------------------------------------
// Escape sequences, read by the parser of the rule set's grammar. Under the
// assembler's rules the byte after ESC is a control function as it came
// (ESC 0x4B is the same as 0x8B, ESC 0x0D is APR), and a designation
// intermediate starts a control whose operands the collector gathers.
// Under the standard rules the sequence is read whole, and a byte that ends
// a partial sequence is executed itself.

void TerminalModel::escape_feed(uint8_t b) {
  const EscapeKind k = escape_.feed(b);
  if (k == EscapeKind::Pending && rules_ == RuleSet::Standard) return;  // the sequence goes on
  control_.state = ControlCollector::State::Idle;
  dispatch_ = DispatchState::Idle;
  switch (k) {
    case EscapeKind::Pending:  // a designation intermediate
      control_heard(b);
      control_.buffer[0] = b;
      control_.handler = ControlCollector::Handler::Designation;
      control_call_handler();
      control_.collected = 0;
      return;
    case EscapeKind::C1Control:
    case EscapeKind::Function:
      control_function(escape_.function_code());
      return;
    case EscapeKind::LockingShift:
      control_heard(escape_.function_code());
      escape_.apply_to(code_sets_);
      return;
    case EscapeKind::Designation:
      // Heard once, with its first intermediate.
      if (observer_ != nullptr) observer_->on_control(*this, static_cast<uint8_t>(escape_.byte(0)));
      escape_designation();
      return;
    case EscapeKind::Ignored:
      return;
    case EscapeKind::Other:
      // A control, DEL or a GR byte ends the partial sequence, which is
      // dropped, and is executed itself.
      dispatch_byte(b);
      return;
  }
}

std::optional<ByteReach> TerminalModel::set_reached(uint8_t b) const {
  const naplps::Area area = naplps::area_of(b);
  const bool control = naplps::is_control_byte(b);
  const bool standard = rules_ == RuleSet::Standard;
  // Under the standard rules the dropped codes may stand inside any sequence.
  if (standard && naplps::c0::dropped(b)) return std::nullopt;
  bool shifted = false;
  if (pdi_.state != PdiCollector::State::PdiOperands) {
    if (dispatch_ == DispatchState::AfterEscape) return std::nullopt;
    if (dispatch_ == DispatchState::ControlOperands && !control) return std::nullopt;
    const bool shift = dispatch_ == DispatchState::SingleShift || (dispatch_ == DispatchState::SecondByte && shift_second_);
    shifted = shift && (area == naplps::Area::GL || (standard && area == naplps::Area::GR));
  }
  if (shifted) return ByteReach{code_sets_.designation_table[single_shift_row_], static_cast<uint8_t>(b & 0x7F)};
  return ByteReach{code_sets_.set_in(area), naplps::code_of(b)};
}

// ---------------------------------------------------------------------------
// Entry points for a renderer's code layer.

void TerminalModel::end_pdi() {
  if (pdi_.state == PdiCollector::State::PdiOperands) pdi_feed(0);
}

void TerminalModel::end_word() {
  if (word_length_ > 0) display_word();
}

void TerminalModel::release_line_feed() {
  if (!line_feed_held_) return;
  line_feed_held_ = false;
  run_line_feed();
}

void TerminalModel::end_input() {
  release_line_feed();
  end_pdi();
  end_word();
}

}  // namespace pixterm
