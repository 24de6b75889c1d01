// The interpreter's text: characters as cells, accents, repetitions.
#include "render/interpreter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "naplps/naplps.h"
#include "render/interpreter_parts.h"

namespace render {

using namespace interpreter_parts;

// ---------------------------------------------------------------------------
// Text.

void Interpreter::draw_cell(const TerminalModel& model, CellContent content, FontClass font, bool underline_ok) {
  // Only `cell_` is filled here. The caller adds text, mosaic, rule or grid and then emits it.
  Cell cell;
  const pixterm::TextState& t = model.text_state();
  cell.geometry = CellGeometry{point_of(model.cursor()), t.char_width, t.char_height, static_cast<uint8_t>(t.rotation & 3)};
  cell.content = content;
  cell.font = font;
  cell.underline = underline_ok && underline_;
  cell.pel = pel(model);
  const bool mode2 = colour_.mode == 2;
  if (!reverse_) {
    cell.pattern = static_cast<OptIndex>(colour_.drawing);
    cell.ground = mode2 ? static_cast<OptIndex>(colour_.background) : kNone;
  } else {
    // Outside mode 2 there is no background colour, so a reversed character is left unpainted
    // within a ground of the drawing colour.
    cell.pattern = mode2 ? static_cast<OptIndex>(colour_.background) : kNone;
    cell.ground = static_cast<OptIndex>(colour_.drawing);
  }
  // For mosaics the underline attribute means separated blocks; their caller turns the line itself
  // off.
  if (content == CellContent::Mosaic) cell.separated = underline_;
  cell_ = cell;
}

void Interpreter::flush_accents(const TerminalModel& model) {
  if (accents_.empty()) return;
  // The accents alone, on a no-break space, in the cell they were held for.
  draw_cell(model, CellContent::Glyph, text_font(), true);
  // The cursor may have moved since the accents were held, so the origin draw_cell took from it is
  // replaced. The other attributes are those in force now.
  cell_.geometry.origin = point_of(accent_cursor_);
  cell_.text_first = static_cast<uint32_t>(list_.text.size());
  list_.text.push_back(kNoBreakSpace);
  list_.text.insert(list_.text.end(), accents_.begin(), accents_.end());
  cell_.text_count = static_cast<uint8_t>(accents_.size() + 1);
  accents_.clear();
  emit(cell_);
}

void Interpreter::draw_character(const TerminalModel& model, const pixterm::CharacterEvent& ev) {
  const uint8_t code = static_cast<uint8_t>(ev.code & 0x7F);
  char32_t base = 0;  // a glyph's base code point
  FontClass font = text_font();
  CellContent content = CellContent::Space;
  bool underline_ok = true;
  uint8_t mosaic = 0, rule = 0;
  uint32_t grid = kNoGrid;

  if (ev.bytes_per_char == 2) {
    // Other two-byte sets draw nothing and leave held accents and the last character as they were.
    if (ev.final_byte != naplps::kFinalKanji && ev.final_byte != naplps::kFinalKanjiOld) return;
    base = japanese_.kanji(ev.code);
    font = FontClass::Japanese;
    content = base != 0 ? CellContent::Glyph : CellContent::Missing;
  } else if (code == 0x20 && ev.final_byte != naplps::kFinalMosaic && ev.final_byte != naplps::kFinalDrcs) {
    content = CellContent::Space;  // SPACE; in the 96-sets 0x20 is a mosaic or a DRCS code
  } else {
    switch (ev.final_byte) {
      case naplps::kFinalPrimary:
      case naplps::kFinalSetA:
        base = primary_code_point(code, ev.final_byte == naplps::kFinalSetA);
        content = base != 0 ? CellContent::Glyph : CellContent::Space;
        break;
      case naplps::kFinalSupplementary: {
        const SupplementaryCode s = supplementary_code(code);
        switch (s.kind) {
          case SupplementaryKind::None: content = CellContent::Space; break;
          case SupplementaryKind::Spacing: base = s.code_point; content = CellContent::Glyph; break;
          case SupplementaryKind::Rule: rule = code; content = CellContent::Rule; break;
          case SupplementaryKind::NonSpacing:
            // Held for the next spacing character in this cell.
            if (!accents_.empty() && !(accent_cursor_ == model.cursor())) flush_accents(model);
            if (accents_.empty()) accent_cursor_ = model.cursor();
            // Accents past the seventh are dropped. The return skips the end of the method, so an
            // accent is never the character that draw_again repeats.
            if (accents_.size() < kMaxAccents) accents_.push_back(s.code_point);
            return;
        }
        break;
      }
      case naplps::kFinalMosaic:
        content = CellContent::Mosaic;
        underline_ok = false;
        if (code == 0x5F) {
          mosaic = 0x5F;
        } else if ((code >= 0x20 && code <= 0x3F) || code >= 0x60) {
          // The low five bits are kept, and bit 6 is set for the upper range: 0x35 gives 0x15 and
          // 0x75 gives 0x55. Codes 0x40 to 0x5E leave the mosaic empty.
          mosaic = static_cast<uint8_t>(code & 0x1F) | (code >= 0x60 ? 0x40 : 0);
        }
        break;
      case naplps::kFinalDrcs:
        // The table starts at code 0x20, so lower codes must not index it. A code without a grid
        // draws as a space.
        grid = code >= 0x20 ? drcs_[code - 0x20] : kNoGrid;
        content = grid != kNoGrid ? CellContent::Drcs : CellContent::Space;
        break;
      case naplps::kFinalKatakana:
      case naplps::kFinalKatakanaAlt:
        base = japanese_.katakana(code);
        font = FontClass::Japanese;
        content = base != 0 ? CellContent::Glyph : CellContent::Space;
        break;
      default:
        return;  // a set that draws nothing
    }
  }

  // Pending accents compose with a glyph or SPACE drawn in their cell.
  const bool composes = !accents_.empty() && accent_cursor_ == model.cursor() &&
                        (content == CellContent::Glyph || content == CellContent::Space);
  // This must come before draw_cell, because both build their cell in `cell_`.
  if (!accents_.empty() && !composes) flush_accents(model);
  draw_cell(model, content, font, underline_ok);
  cell_.mosaic = mosaic;
  cell_.rule = rule;
  cell_.grid = grid;
  if (composes) {
    // A SPACE with accents becomes a glyph, with a no-break space as its base. An "e" with one
    // accent puts two code points in the pool, the base first.
    cell_.content = CellContent::Glyph;
    cell_.text_first = static_cast<uint32_t>(list_.text.size());
    list_.text.push_back(base != 0 ? base : kNoBreakSpace);
    list_.text.insert(list_.text.end(), accents_.begin(), accents_.end());
    cell_.text_count = static_cast<uint8_t>(accents_.size() + 1);
    accents_.clear();
  } else if (content == CellContent::Glyph) {
    cell_.text_first = static_cast<uint32_t>(list_.text.size());
    list_.text.push_back(base);
    cell_.text_count = 1;
  }
  // Tested on the cell's final content, so a SPACE that took accents counts as a glyph.
  cell_.ink_from_cursor = cell_.content == CellContent::Glyph && model.advances_by_width(ev) &&
                          profile_.proportional_placement == pixterm::ProportionalPlacement::InkFromCursor;
  emit(cell_);
  last_char_ = ev;
  have_last_char_ = true;
  character_drawn_ = true;
}

void Interpreter::draw_again(const TerminalModel& model) {
  if (!have_last_char_) return;
  // Cursor, colours and DRCS grid are looked up afresh, so the repeat can look different from the
  // first drawing.
  draw_character(model, last_char_);
}

void Interpreter::on_character(const TerminalModel& model, const pixterm::CharacterEvent& ev) {
  // A command still open is completed first, so that a colour it selects applies to this
  // character.
  end_command();
  draw_character(model, ev);
}

}  // namespace render
