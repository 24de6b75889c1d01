// Code-stream decoder: byte classification, the filtering reader, the C0,
// C1 and escape-sequence handlers, text runs, GSET runs, and the PDI
// handlers with their operand decoding and scaled numbers.
#include "dis/decoder.h"

#include <bit>
#include <cstdlib>
#include <initializer_list>

#include "naplps/naplps.h"

namespace pixdis {

namespace {

// A handler receives the code it handles and the name of its row; it is
// called with the current byte on the control (C0, C1) or on the first byte
// after the opcode (PDI), and returns on the first byte it does not take.
using Handler = void (*)(Decoder& d, int code, const NameBlock& name);

struct HandlerRow {
  NameBlock name;
  Handler handler;
};

using naplps::CodeSets;
using EscapeKind = naplps::EscapeParser::Kind;
// The listing reads escape sequences by its own grammar: at most "$" and
// one intermediate before the final, 7-bit bytes only.
constexpr auto kListingGrammar = naplps::EscapeParser::Grammar::Listing;

// ---------------------------------------------------------------------------
// C0 controls.

void c0_plain(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  d.next_code_byte();
}

void c0_shift_in(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  d.state().sets.invoke(CodeSets::GLArea, CodeSets::G0);
  d.next_code_byte();
}

void c0_shift_out(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  d.state().sets.invoke(CodeSets::GLArea, CodeSets::G1);
  d.next_code_byte();
}

// SS2, SS3: the byte after the shift is read with G2 or G3 in the left half.
void c0_single_shift(Decoder& d, int code, const NameBlock& name) {
  d.writer().emit_token(name);
  int16_t held = d.state().sets.single_shift(naplps::single_shift_row(static_cast<uint8_t>(code)));
  d.next_code_byte();
  d.state().sets.end_single_shift(held);
}

// NSR resets before its parameters are read, so they are classified with the
// default invocations.
void c0_nsr(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  d.reset_decoder_state();
  d.next_code_byte();
  for (int i = 0; i < naplps::c0::kMaxParameters && naplps::c0::is_nsr_parameter(d.current().code); ++i) {
    d.writer().emit_decimal(static_cast<int16_t>(d.current().code - naplps::c0::kNsrParameterBase));
    d.next_code_byte();
  }
}

void c0_aps(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  d.next_code_byte();
  for (int i = 0; i < naplps::c0::kMaxParameters && naplps::c0::is_aps_parameter(d.current().code); ++i) {
    d.writer().emit_decimal(static_cast<int16_t>(d.current().code - naplps::c0::kApsParameterBase));
    d.next_code_byte();
  }
}

void c0_escape(Decoder& d, int, const NameBlock&);

constexpr std::array<HandlerRow, 32> make_c0_table() {
  std::array<HandlerRow, 32> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = {NameBlock(naplps::kC0Names[i]), c0_plain};
  table[naplps::c0::SO].handler = c0_shift_out;
  table[naplps::c0::SI].handler = c0_shift_in;
  table[naplps::c0::SS2].handler = c0_single_shift;
  table[naplps::c0::SS3].handler = c0_single_shift;
  table[naplps::c0::ESC].handler = c0_escape;
  table[naplps::c0::APS].handler = c0_aps;
  table[naplps::c0::NSR].handler = c0_nsr;
  return table;
}

constexpr std::array<HandlerRow, 32> c0_table = make_c0_table();

// ---------------------------------------------------------------------------
// C1 controls.

void c1_plain(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  d.next_code_byte();
}

// MACRO, PMACRO, TMACRO, DRCS and DEFTEXTURE are followed by the name of the
// macro, character or texture.
void c1_named(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  d.next_code_byte();
  if (d.current().code >= 0x20 && d.current().code <= 0x7F) {
    d.writer().emit_hex(static_cast<uint16_t>(d.current().code));
    d.next_code_byte();
  }
}

constexpr std::array<HandlerRow, 32> make_c1_table() {
  std::array<HandlerRow, 32> table{};
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = {NameBlock(naplps::kC1Names[i]), i <= naplps::c1::DEFTEXTURE - 0x40 ? c1_named : c1_plain};
  }
  return table;
}

constexpr std::array<HandlerRow, 32> c1_table = make_c1_table();

// ---------------------------------------------------------------------------
// Escape sequences that the filtering reader did not absorb (all of them
// with "-v").

// Intermediates, then a final, listed as they come.
void escape_tail(Decoder& d) {
  while (naplps::is_intermediate(d.current().raw)) {
    d.writer().emit_hex(static_cast<uint16_t>(d.current().raw));
    d.next_code_byte();
  }
  if (naplps::is_final(d.current().raw)) {
    d.writer().emit_hex(static_cast<uint16_t>(d.current().raw));
    d.next_code_byte();
  }
}

std::string_view shift_comment(int final_byte) {
  switch (final_byte) {
    case naplps::shift::LS2: return "* LS2";
    case naplps::shift::LS3: return "* LS3";
    case naplps::shift::LS3R: return "* LS3R";
    case naplps::shift::LS2R: return "* LS2R";
    default: return "* LS1R";
  }
}

// The sequence is read through next_code_byte, as every handler reads, and
// each byte fed to the parser as it comes.
void c0_escape(Decoder& d, int, const NameBlock&) {
  naplps::EscapeParser escape(kListingGrammar);
  escape.start();
  d.next_code_byte();
  EscapeKind kind = escape.feed(d.current().raw);
  if (kind == EscapeKind::C1Control) {
    const HandlerRow& row = c1_table[static_cast<size_t>(escape.c1_code() - 0x40)];
    row.handler(d, escape.c1_code() - 0x40, row.name);
    return;
  }
  if (kind == EscapeKind::LockingShift) {
    d.writer().emit_token(shift_comment(escape.byte(0)));
    d.state().sets.apply(escape);
    d.next_code_byte();
    return;
  }
  if (kind == EscapeKind::Pending && escape.two_byte()) {
    // A two-byte designation prefix is listed as a comment even when no
    // valid final follows.
    d.next_code_byte();
    kind = escape.feed(d.current().raw);
    if (kind == EscapeKind::Pending) {  // the intermediate
      d.next_code_byte();
      escape.feed(d.current().raw);
    }
    d.state().sets.apply(escape);
    d.writer().emit_token("* ESC");
    d.writer().emit_hex(naplps::designate::kTwoByte);
    if (escape.intermediate() != 0) d.writer().emit_hex(escape.intermediate());
    escape_tail(d);
    return;
  }
  if (kind == EscapeKind::Pending) {  // a designation intermediate
    d.next_code_byte();
    escape.feed(d.current().raw);
    d.writer().emit_token(d.state().sets.apply(escape) ? "* ESC" : "ESC");
    d.writer().emit_hex(escape.intermediate());
    escape_tail(d);
    return;
  }
  d.writer().emit_token("ESC");
  escape_tail(d);
}

// ---------------------------------------------------------------------------
// PDI commands.

void pdi_points(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  d.print_points();
}

void pdi_colors(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  while (d.decode_color()) {
  }
}

void pdi_addresses(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  while (d.decode_single()) {
  }
}

// The fields of DOMAIN are printed raw: the default domain reads 0,2,0.
void pdi_domain(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  if (!d.at_operand()) return;
  naplps::DomainFields f = naplps::domain_fields(d.current().code);
  DecoderState& s = d.state();
  s.single_value_length = f.single_value;
  s.multi_value_length = f.multi_value;
  d.emit_fields({f.dimension, f.multi_value, f.single_value});
  d.next_code_byte();
  d.print_points();  // already with the new lengths
}

void pdi_text(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  for (int i = 0; i < 2; ++i) {
    if (!d.at_operand()) return;
    naplps::TextFields f = naplps::text_fields(d.current().code);
    d.emit_fields({f.high, f.middle, f.low});
    d.next_code_byte();
  }
  d.print_points();
}

void pdi_texture(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  if (!d.at_operand()) return;
  naplps::TextureFields f = naplps::texture_fields(d.current().code);
  d.emit_fields({f.pattern, f.highlight, f.line});
  d.next_code_byte();
  d.print_points();
}

// The domain bit of the first byte puts the operand lengths back to their
// defaults, as it does in the terminal: every later operand is read with them.
void pdi_reset(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  if (!d.at_operand()) return;
  naplps::ResetFields f = naplps::reset_fields(d.current().code);
  d.emit_fields({f.blink, f.colour_mode, f.domain});
  if (f.domain) {
    d.state().single_value_length = naplps::kDefaultSingleValueLength - 1;
    d.state().multi_value_length = naplps::kDefaultMultiValueLength - 1;
  }
  d.next_code_byte();
  if (!d.at_operand()) return;
  naplps::ResetFlags g = naplps::reset_flags(d.current().code);
  d.emit_fields({g.drcs, g.macros, g.texture, g.field, g.blink, g.text});
  d.next_code_byte();
  d.print_points();
}

// The time is taken only after the fixed byte 0x5C; without it the bytes
// that follow are listed by the decoder as they come.
void pdi_wait(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  if (!d.at_operand() || d.current().code != naplps::pdi::kWaitFixedByte) return;
  d.next_code_byte();
  while (d.at_operand()) {
    d.writer().emit_decimal(static_cast<int16_t>(d.current().code & 0x3F));
    d.next_code_byte();
  }
}

void pdi_blink(Decoder& d, int, const NameBlock& name) {
  d.writer().emit_token(name);
  if (!d.decode_single()) return;
  for (int i = 0; i < 3 && d.at_operand(); ++i) {
    d.writer().emit_decimal(static_cast<int16_t>(d.current().code & 0x3F));
    d.next_code_byte();
  }
}

// INCRPOINT, INCRLINE, INCRPOLY are listed as raw PDI bytes: the opcode
// here, its operand bytes as the GSET run that follows.
void pdi_incremental(Decoder& d, int code, const NameBlock& name) {
  d.writer().write_line("* PDI Set");
  TokenText text;
  text.append("GSET,(");
  text.append_hex(kSetPdi);
  text.append("),");
  text.append_hex(static_cast<unsigned>(code));
  text.append(" * ");
  text.append(name.view());
  d.writer().emit_token(text);
}

constexpr std::array<HandlerRow, 32> make_pdi_table() {
  std::array<HandlerRow, 32> table{};
  for (size_t i = 0; i < table.size(); ++i) table[i] = {NameBlock(naplps::kPdiNames[i]), pdi_points};
  auto at = [&table](uint8_t opcode) -> Handler& { return table[opcode - 0x20].handler; };
  at(naplps::pdi::RESET) = pdi_reset;
  at(naplps::pdi::DOMAIN) = pdi_domain;
  at(naplps::pdi::TEXT) = pdi_text;
  at(naplps::pdi::TEXTURE) = pdi_texture;
  at(naplps::pdi::INCRPOINT) = pdi_incremental;
  at(naplps::pdi::INCRLINE) = pdi_incremental;
  at(naplps::pdi::INCRPOLY) = pdi_incremental;
  at(naplps::pdi::SETCOLOR) = pdi_colors;
  at(naplps::pdi::WAIT) = pdi_wait;
  at(naplps::pdi::SELECTCOLOR) = pdi_addresses;
  at(naplps::pdi::BLINK) = pdi_blink;
  return table;
}

constexpr std::array<HandlerRow, 32> pdi_table = make_pdi_table();

bool is_kanji_set(uint16_t set) { return set == kSetKanji || set == kSetKanjiOld; }

bool is_text_set(uint16_t set) {
  return set == kSetPrimary || set == kSetKatakana || set == kSetKatakanaAlt || is_kanji_set(set);
}

}  // namespace

// ---------------------------------------------------------------------------
// Decoder.

Decoder::Decoder(const ListingOptions& options, ListingWriter& writer)
    : options_(options),
      writer_(writer),
      coordinates_(options.scale_factor),
      color_values_(options.color_value_factor),
      color_addresses_(options.color_address_factor) {}

// calloc: the table's pages are only touched as values are met.
ScaledTextCache::ScaledTextCache(int16_t factor)
    : factor_(factor), entries_(static_cast<Entry*>(std::calloc(16384, sizeof(Entry)))) {}

ScaledTextCache::~ScaledTextCache() { std::free(entries_); }

void ScaledTextCache::fill(Entry& e, unsigned bits) {
  e = Entry{};  // all 16 bytes are copied
  TokenText text;
  append_scaled(text, static_cast<int16_t>(static_cast<int>(bits ^ 0x2000) - 0x2000), factor_);
  std::string_view v = text.view();
  e.size = static_cast<uint8_t>(v.copy(e.text, sizeof e.text));
}

void Decoder::begin_input(pixstream::BufferedReader& reader) {
  reader_ = &reader;
  input_ended_ = false;
  // The stack is always empty between inputs; clearing it makes sure no
  // byte of one input can ever reach the next.
  state_.push_back_size = 0;
  state_.current = CodeByte{};
  reset_decoder_state();
}

void Decoder::reset_decoder_state() {
  state_.sets.reset();
  state_.single_value_length = naplps::kDefaultSingleValueLength - 1;
  state_.multi_value_length = naplps::kDefaultMultiValueLength - 1;
}

void Decoder::push_back_byte(int16_t value) {
  // At most four values are ever pushed at once (ESC, "$", intermediate,
  // final); a full stack would mean a fault here, and then a value is lost
  // rather than memory overrun.
  if (state_.push_back_size < DecoderState::kPushBackDepth) {
    state_.push_back[static_cast<size_t>(state_.push_back_size++)] = value;
  }
}

void Decoder::read_code_byte() {
  int v;
  if (state_.push_back_size > 0) {
    v = state_.push_back[static_cast<size_t>(--state_.push_back_size)];
  } else if (input_ended_) {
    v = kEndOfInput;
  } else {
    v = reader_->next();
  }
  classify(v);
}

void Decoder::classify_control(int v) {
  if (v < 0 || (v == naplps::c0::SDC && !options_.sdc_is_data)) {
    v = kEndOfInput;
    input_ended_ = true;  // nothing after the end is read
  }
  CodeByte& c = state_.current;
  c.raw = static_cast<int16_t>(v);
  c.set = kSetC0;
  c.code = static_cast<int16_t>(v);
}

// Without "-v": ESC has been read. Absorbs a locking shift or a well-formed
// designation (true). Otherwise pushes the sequence back so that it is read
// again from its ESC (false, with the ESC as the current byte).
bool Decoder::absorb_escape() {
  naplps::EscapeParser escape(kListingGrammar);
  escape.start();
  do {
    read_code_byte();
  } while (escape.feed(state_.current.raw) == EscapeKind::Pending);
  if (state_.sets.apply(escape)) return true;
  for (int i = escape.length() - 1; i >= 0; --i) push_back_byte(escape.byte(i));
  push_back_byte(naplps::c0::ESC);
  read_code_byte();
  return false;
}

void Decoder::next_code_byte_slow() {
  read_code_byte();
  filter_controls();
}

void Decoder::next_control_byte(int v) {
  classify_control(v);
  filter_controls();
}

// The current byte has just been read. Without "-v" shifts and complete
// designations are absorbed here, and the byte after them read.
void Decoder::filter_controls() {
  if (options_.verbose_shifts) return;
  for (;;) {
    switch (state_.current.raw) {
      case naplps::c0::SI: state_.sets.invoke(CodeSets::GLArea, CodeSets::G0); break;
      case naplps::c0::SO: state_.sets.invoke(CodeSets::GLArea, CodeSets::G1); break;
      case naplps::c0::SS2:
      case naplps::c0::SS3: {
        int16_t held = state_.sets.single_shift(naplps::single_shift_row(static_cast<uint8_t>(state_.current.raw)));
        read_code_byte();
        state_.sets.end_single_shift(held);
        return;
      }
      case naplps::c0::ESC:
        if (absorb_escape()) break;
        return;
      default: return;
    }
    read_code_byte();
  }
}

void Decoder::decode_stream() {
  next_code_byte();
  while (state_.current.raw != kEndOfInput && !writer_.failed()) {
    const CodeByte& c = state_.current;
    if (c.set == kSetC0) {
      const HandlerRow& row = c0_table[static_cast<size_t>(c.code)];
      row.handler(*this, c.code, row.name);
    } else if (c.set == kSetC1) {
      const HandlerRow& row = c1_table[static_cast<size_t>(c.code)];
      row.handler(*this, c.code, row.name);
    } else if (c.set == kSetPdi && c.code < 0x40) {
      int opcode = c.code;
      next_code_byte();  // onto the first operand byte
      const HandlerRow& row = pdi_table[static_cast<size_t>(opcode - 0x20)];
      row.handler(*this, opcode, row.name);
    } else if (is_text_set(c.set)) {
      write_text_run();
    } else {
      write_gset_run();  // PDI operand bytes with no command among them
    }
    writer_.end_line();
    if (statement_observer_ != nullptr) statement_observer_->statement_listed(*this);
  }
}

void Decoder::next_code_byte_after_text() {
  if (state_.push_back_size == 0 && !input_ended_ &&
      state_.sets.left() == kSetPrimary) {
    // Graphic bytes are never filtered: these are just what next_code_byte
    // would give.
    const uint8_t* in = reader_->ahead();
    size_t ahead = reader_->ahead_size();
    size_t n = 0;
    while (n < ahead && in[n] >= 0x20 && in[n] < 0x80) ++n;
    if (n > 0) {
      writer_.type_text(in, n);
      reader_->skip(n);
    }
  }
  next_code_byte();
}

// The run advances through the filtering reader, so shifts and designations
// that keep a text set in use do not interrupt the TYPE line.
void Decoder::write_text_run() {
  for (;;) {
    const CodeByte& c = state_.current;
    if (c.set == kSetPrimary || (c.code == 0x20 && c.set != kSetPdi)) {
      // A space of any character set; in the PDI set 0x20 is the RESET
      // opcode and ends the run.
      writer_.type_char(static_cast<uint8_t>(c.code));
      next_code_byte_after_text();
    } else if (c.set == kSetKatakana || c.set == kSetKatakanaAlt) {
      writer_.type_char(static_cast<uint8_t>(c.code + 0x80));
      next_code_byte();
    } else if (is_kanji_set(c.set)) {
      int first = c.code;
      next_code_byte();
      // A first byte cut off by anything but a second one is dropped.
      if (!is_kanji_set(state_.current.set)) return;
      uint16_t sjis = naplps::jis_to_sjis(static_cast<uint16_t>((first << 8) | state_.current.code));
      writer_.type_char(static_cast<uint8_t>(sjis >> 8));
      writer_.type_char_unbroken(static_cast<uint8_t>(sjis & 0xFF));
      next_code_byte();
    } else {
      return;
    }
  }
}

void Decoder::write_gset_run() {
  uint16_t set = state_.current.set;
  switch (set) {
    case kSetPdi: writer_.write_line("* PDI Set"); break;
    case kSetMacro: writer_.write_line("* MACRO Set"); break;
    case kSetDrcs: writer_.write_line("* DRCS"); break;
    case kSetSupplementary: writer_.write_line("* Supplementary Character Set"); break;
    case kSetMosaic: writer_.write_line("* MOSAIC Set"); break;
    default: break;
  }
  TokenText text;
  text.append("GSET,(");
  text.append_hex(set);
  text.append(')');
  writer_.emit_token(text);
  auto in_run = [this, set] {
    const CodeByte& c = state_.current;
    if (set == kSetPdi) return c.set == kSetPdi && c.code >= 0x40;
    return c.raw != kEndOfInput && c.set == set;
  };
  do {
    writer_.emit_hex(static_cast<uint16_t>(state_.current.code));
    next_code_byte();
  } while (in_run());
}

// ---------------------------------------------------------------------------
// PDI operands.

template <class Add>
[[gnu::always_inline]] inline void Decoder::take_operand(int count, Add add) {
  add(0, static_cast<unsigned>(state_.current.code) & 0x3F);
  int taken = 1;
  if (state_.push_back_size == 0 && !input_ended_) {
    // The bytes already in the input buffer are taken in place while they
    // are operand bytes: graphic bytes are never filtered and are classified
    // with the invocations in force, so each is just what next_code_byte
    // would give.
    const uint8_t* in = reader_->ahead();
    size_t ahead = reader_->ahead_size();
    size_t i = 0;
    if (count > 1) {
      OperandTest is_operand = operand_test();
      for (; taken < count && i < ahead && is_operand(in[i]); ++i, ++taken) add(taken, in[i] & 0x3Fu);
    }
    if (i < ahead && in[i] >= 0x20) {  // the byte after the operand
      reader_->skip(i + 1);
      classify(in[i]);
      return;
    }
    reader_->skip(i);
  }
  next_code_byte();
  for (; taken < count && at_operand(); ++taken) {
    add(taken, static_cast<unsigned>(state_.current.code) & 0x3F);
    next_code_byte();
  }
}

void Decoder::emit_fields(std::initializer_list<int> fields) {
  char* to = writer_.open_token(2 * fields.size() - 1);
  for (int field : fields) {  // one digit each; the comma after the last is never written out
    *to++ = static_cast<char>('0' + field);
    *to++ = ',';
  }
}

[[gnu::always_inline]] inline void Decoder::emit_point(const ScaledTextCache::Entry& tx,
                                                        const ScaledTextCache::Entry& ty,
                                                        ListingWriter::Cursor& at) {
  char* to = writer_.open_token(at, 3u + tx.size + ty.size);
  *to++ = '(';
  to = ScaledTextCache::copy(to, tx);
  *to++ = ',';
  to = ScaledTextCache::copy(to, ty);
  *to = ')';
}

// Three bits of x and of y per byte, most significant first, filled from bit
// 13 down; bit 13 is the sign.
bool Decoder::decode_point() {
  if (!at_operand()) return false;
  PointBits point;
  take_operand(state_.multi_value_length + 1, [&point](int i, unsigned c) { point.add(i, c); });
  ScaledTextCache::Entry scratch_x, scratch_y;
  const ScaledTextCache::Entry& tx = coordinates_.entry(point.x_bits(), scratch_x);
  const ScaledTextCache::Entry& ty = coordinates_.entry(point.y_bits(), scratch_y);
  ListingWriter::Cursor at = writer_.cursor();
  emit_point(tx, ty, at);
  writer_.set_cursor(at);
  return true;
}

// The usual run of points, each of the whole multi-value length and all in
// the input buffer, is listed straight from the buffer; each byte is just
// what next_code_byte would give, as in take_operand. Returns with the
// current byte on the first byte after the points, or on the first byte of
// a point this does not list. Called with no byte pushed back and the input
// not at its end.
template <int kCount>
void Decoder::points_in_place_of(OperandTest is_operand) {
  static_assert(kCount >= 1 && kCount <= 8);
  if (!coordinates_.has_table()) return;
  const uint8_t* const start = reader_->ahead();  // the byte after the current one
  const uint8_t* const end = start + reader_->ahead_size();
  const uint8_t* in = start;
  unsigned first = static_cast<unsigned>(state_.current.code) & 0x3F;
  ListingWriter::Cursor at = writer_.cursor();
  while (end - in >= kCount) {  // the rest of the point and the byte after it
    bool whole = true;
    for (int i = 1; i < kCount; ++i) whole &= is_operand(in[i - 1]);
    if (!whole) break;  // cut short: listed by decode_point
    PointBits point;
    point.add(0, first);
    for (int i = 1; i < kCount; ++i) point.add(i, in[i - 1] & 0x3Fu);
    emit_point(coordinates_.table_entry(point.x_bits()), coordinates_.table_entry(point.y_bits()), at);
    unsigned next = in[kCount - 1];
    in += kCount;
    if (!is_operand(next)) {
      writer_.set_cursor(at);
      reader_->skip(static_cast<size_t>(in - start));
      if (next >= 0x20) {
        classify(static_cast<int>(next));
      } else {
        next_control_byte(static_cast<int>(next));
      }
      return;
    }
    first = next & 0x3F;
  }
  writer_.set_cursor(at);
  if (in == start) return;
  reader_->skip(static_cast<size_t>(in - start));
  classify(in[-1]);  // the first byte of the next point, taken already
}

OperandTest Decoder::operand_test() const {
  bool left = state_.sets.left() == kSetPdi;
  bool right = state_.sets.right() == kSetPdi;
  if (left && right) return {0x40, 0x40};
  if (right) return {0xC0, 0xC0};
  if (left) return {0xC0, 0x40};
  return {0, 1};  // none
}

// The colour's three components as 13-bit fractions (longer ones cut).
bool Decoder::decode_color() {
  if (!at_operand()) return false;
  std::array<uint8_t, naplps::kMaxMultiValueLength> bytes{};  // missing bytes are zero
  const int n = state_.multi_value_length + 1;
  take_operand(n, [&bytes](int i, unsigned c) { bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(c); });
  const naplps::ColourComponents colour = naplps::colour_components(bytes.data(), n);
  int k[3];
  for (size_t j = 0; j < 3; ++j) k[j] = static_cast<int>(naplps::fraction_bits(colour.value[j], colour.bits, 13));
  ScaledTextCache::Entry scratch[3];
  const ScaledTextCache::Entry& t0 = color_values_.entry(static_cast<unsigned>(k[0]), scratch[0]);
  const ScaledTextCache::Entry& t1 = color_values_.entry(static_cast<unsigned>(k[1]), scratch[1]);
  const ScaledTextCache::Entry& t2 = color_values_.entry(static_cast<unsigned>(k[2]), scratch[2]);
  char* to = writer_.open_token(4u + t0.size + t1.size + t2.size);
  *to++ = '(';
  to = ScaledTextCache::copy(to, t0);
  *to++ = ',';
  to = ScaledTextCache::copy(to, t1);
  *to++ = ',';
  to = ScaledTextCache::copy(to, t2);
  *to = ')';
  return true;
}

// The address as a 13-bit fraction (a longer one cut).
bool Decoder::decode_single() {
  if (!at_operand()) return false;
  std::array<uint8_t, naplps::kMaxSingleValueLength> bytes{};
  const int n = state_.single_value_length + 1;
  take_operand(n, [&bytes](int i, unsigned c) { bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(c); });
  const int v = static_cast<int>(naplps::fraction_bits(naplps::single_value(bytes.data(), n), 6 * n, 13));
  ScaledTextCache::Entry scratch;
  const ScaledTextCache::Entry& t = color_addresses_.entry(static_cast<unsigned>(v), scratch);
  ScaledTextCache::copy(writer_.open_token(t.size), t);
  return true;
}

void Decoder::print_points() {
  while (at_operand()) {
    if (state_.push_back_size == 0 && !input_ended_) {
      OperandTest test = operand_test();
      switch (state_.multi_value_length) {  // a fixed length unrolls the byte loop
        case 0: points_in_place_of<1>(test); break;
        case 1: points_in_place_of<2>(test); break;
        case 2: points_in_place_of<3>(test); break;
        case 3: points_in_place_of<4>(test); break;
        case 4: points_in_place_of<5>(test); break;
        case 5: points_in_place_of<6>(test); break;
        case 6: points_in_place_of<7>(test); break;
        default: points_in_place_of<8>(test); break;
      }
      if (!at_operand()) return;
    }
    decode_point();
  }
}

// ---------------------------------------------------------------------------
// Numbers.

namespace {
// Bits 13 to 28 of the product of two 16-bit magnitudes.
uint16_t magnitude_mul(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>((static_cast<uint32_t>(a) * b) >> 13);
}
uint16_t magnitude(int16_t v) { return static_cast<uint16_t>(v < 0 ? -v : v); }
}  // namespace

int16_t fixed_mul(int16_t a, int16_t b) {
  uint16_t m = magnitude_mul(magnitude(a), magnitude(b));
  bool negative = (a < 0) != (b < 0);
  return static_cast<int16_t>(negative ? static_cast<uint16_t>(-m) : m);
}

void append_scaled(TokenText& out, int16_t value, int16_t factor) {
  if (value < 0) out.append('-');
  uint16_t v = magnitude(value);
  // Factors are powers of two from 4 to 8192, so 8192 / factor is a whole
  // number of at least 1; a factor outside 1-8192 would leave none, and is
  // taken as 8192.
  int f = factor >= 1 && factor <= 8192 ? factor : 8192;
  out.append_decimal(magnitude_mul(v, static_cast<uint16_t>(f)));
  // The fraction is r / u with u = 8192 / f, written digit by digit.
  if ((f & (f - 1)) == 0) {  // the usual case: u is a power of two too
    int shift = 13 - std::countr_zero(static_cast<unsigned>(f));
    int mask = (1 << shift) - 1;
    int r = v & mask;
    if (r == 0) return;
    out.append('.');
    for (int i = 0; i < 10 && r != 0; ++i) {
      out.append(static_cast<char>('0' + ((r * 10) >> shift)));
      r = (r * 10) & mask;
    }
    return;
  }
  int u = 8192 / f;
  int r = v % u;
  if (r == 0) return;
  out.append('.');
  for (int i = 0; i < 10 && r != 0; ++i) {
    out.append(static_cast<char>('0' + (r * 10) / u));
    r = (r * 10) % u;
  }
}

TokenText format_scaled(int16_t value, int16_t factor) {
  TokenText out;
  append_scaled(out, value, factor);
  return out;
}

}  // namespace pixdis
