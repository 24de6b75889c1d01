// The listing meant to be assembled again.
//
// One input is decoded once to find where each statement ends; the shifts
// and designations that the decoder absorbs after a statement are counted
// with the statement that follows, since the assembler writes them before
// the byte that needs them. Each statement is then decoded alone, from the
// decoder state its predecessors left, and its lines are assembled in
// process from the assembler state they left. Lines that give back exactly
// the statement's bytes are kept. Otherwise, in this order: the same lines
// in the other coding; the statement cut at its shifts and designations,
// which are then listed where they stand; a PDI command as its opcode and
// fixed fields followed by its operands with all their digits; and last,
// controls by name, characters of a named set and raw bytes. Every line
// that is written has been checked, so the listing assembles to the input.
#include "dis/relisting.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "asm/assembler.h"
#include "asm/io.h"
#include "asm/settings.h"
#include "asm/source.h"
#include "dis/decoder.h"
#include "dis/listing.h"
#include "naplps/naplps.h"
#include "stream/stream.h"

namespace pixdis {

// ---------------------------------------------------------------------------
// LineChecker

LineChecker::LineChecker()
    : settings_(std::make_unique<pixasm::Settings>()),
      out_(std::make_unique<pixasm::OutputStream>(&out_text_)),
      err_(std::make_unique<pixasm::OutputStream>(&err_text_)) {
  settings_->ignore_case = true;
  model_.terminal_init();
}

LineChecker::~LineChecker() = default;

bool LineChecker::eight_bit() const { return settings_->eight_bit; }

namespace {

// One assembler run on a piece of source, from a given state.
struct CheckRun {
  CheckRun(const pixasm::Settings& settings, std::string_view source, pixasm::OutputStream& out,
           pixasm::OutputStream& err)
      : input(source), as(settings, input, out, err) {}
  pixasm::InputStream input;
  pixasm::Assembler as;
};

}  // namespace

bool LineChecker::take(std::string_view source, std::string_view code) {
  out_text_.clear();
  err_text_.clear();
  auto run = std::make_unique<CheckRun>(*settings_, source, *out_, *err_);
  run->as.terminal = model_;
  bool ran = true;
  try {
    pixasm::Invocation& root = run->as.reader.prepare_root();
    pixasm::run_invocation(root);
  } catch (...) {  // a fatal end of the run: the piece does not assemble
    ran = false;
  }
  out_->flush();
  err_->flush();
  if (!ran || run->as.status() != pixasm::kStatusOk || !err_text_.empty() || out_text_ != code) {
    return false;
  }
  model_ = run->as.terminal;
  *settings_ = run->as.settings;
  return true;
}

// ---------------------------------------------------------------------------
// Relister

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr uint8_t kSI = naplps::c0::SI;
constexpr uint8_t kSO = naplps::c0::SO;
constexpr uint8_t kSS2 = naplps::c0::SS2;
constexpr uint8_t kSS3 = naplps::c0::SS3;
constexpr uint8_t kESC = naplps::c0::ESC;

// The length of the shift, single shift or designation that starts at
// code[p], as the decoder's filtering takes them; 0 if none starts there.
size_t item_length(std::string_view code, size_t p, size_t end) {
  const uint8_t c = static_cast<uint8_t>(code[p]);
  if (c == kSI || c == kSO || c == kSS2 || c == kSS3) return 1;
  if (c != kESC) return 0;
  naplps::EscapeParser escape;
  escape.start();
  for (size_t q = p + 1; q < end; ++q) {
    switch (escape.feed(static_cast<uint8_t>(code[q]))) {
      case naplps::EscapeParser::Kind::Pending: continue;
      case naplps::EscapeParser::Kind::LockingShift:
      case naplps::EscapeParser::Kind::Designation: return q + 1 - p;
      default: return 0;
    }
  }
  return 0;
}

// What an item does to the decoder's code-set state.
void apply_item(DecoderState& d, std::string_view item) {
  const uint8_t c = static_cast<uint8_t>(item[0]);
  if (c == kSI) d.sets.invoke(naplps::CodeSets::GLArea, naplps::CodeSets::G0);
  if (c == kSO) d.sets.invoke(naplps::CodeSets::GLArea, naplps::CodeSets::G1);
  if (c != kESC) return;
  naplps::EscapeParser escape;
  escape.start();
  for (size_t i = 1; i < item.size(); ++i) escape.feed(static_cast<uint8_t>(item[i]));
  (void)d.sets.apply(escape);
}

std::string hex(unsigned v) {
  char t[16];
  const int n = std::snprintf(t, sizeof t, "0x%x", v);
  return std::string(t, static_cast<size_t>(n));
}

// Tokens into lines as the listing writer breaks them: a comma between
// tokens, a new line before a token that would reach column 80.
class Lines {
 public:
  void token(std::string_view t) {
    if (column_ != 0 && column_ + t.size() + 1 >= static_cast<size_t>(ListingWriter::kWidth)) {
      end();
    }
    if (column_ != 0) {
      text_ += ',';
      ++column_;
    }
    text_ += t;
    column_ += t.size();
  }
  void end() {
    if (column_ == 0) return;
    text_ += kLineEnd;
    column_ = 0;
  }
  std::string take() {
    end();
    return std::move(text_);
  }

 private:
  std::string text_;
  size_t column_ = 0;
};

// The listing line of one item, written where it stands.
std::string item_line(std::string_view item) {
  const uint8_t c = static_cast<uint8_t>(item[0]);
  switch (c) {
    case kSI: return "SI\r\n";
    case kSO: return "SO\r\n";
    case kSS2: return "SS2\r\n";
    case kSS3: return "SS3\r\n";
    default: break;
  }
  switch (static_cast<uint8_t>(item[1])) {
    case naplps::shift::LS2: return "LS2\r\n";
    case naplps::shift::LS3: return "LS3\r\n";
    case naplps::shift::LS1R: return "LS1R\r\n";
    case naplps::shift::LS2R: return "LS2R\r\n";
    case naplps::shift::LS3R: return "LS3R\r\n";
    default: break;
  }
  Lines lines;
  lines.token("ESC");
  for (size_t i = 1; i < item.size(); ++i) lines.token(hex(static_cast<uint8_t>(item[i])));
  return lines.take();
}

// The exact decimal text of code * factor / 2^bits; factor is a power of two.
std::string exact_text(int64_t code, int bits, int factor) {
  int f = 0;
  while ((1 << (f + 1)) <= factor) ++f;
  std::string t;
  if (code < 0) {
    t += '-';
    code = -code;
  }
  uint64_t v = static_cast<uint64_t>(code);
  if (f >= bits) {
    t += std::to_string(v << (f - bits));
    return t;
  }
  const int k = bits - f;
  const uint64_t mask = (uint64_t{1} << k) - 1;
  t += std::to_string(v >> k);
  uint64_t r = v & mask;
  if (r != 0) t += '.';
  while (r != 0) {
    r *= 10;
    t += static_cast<char>('0' + (r >> k));
    r &= mask;
  }
  return t;
}

void copy_code_sets(const DecoderState& from, DecoderState& to) {
  to.sets = from.sets;
  to.single_value_length = from.single_value_length;
  to.multi_value_length = from.multi_value_length;
}

enum class OperandKind { None, Points, Colors, Addresses };

}  // namespace

struct Relister::Impl final : Decoder::StatementObserver {
  explicit Impl(const ListingOptions& given) : options(given), writer(capture), decoder(options, writer) {
    options.sdc_is_data = true;  // an input arrives already cut at its end
  }

  ListingOptions options;
  pixstream::StringOutput capture;
  ListingWriter writer;
  Decoder decoder;
  pixstream::BufferedReader reader;
  LineChecker checker;
  std::string out;
  std::string_view code;
  std::vector<size_t> ends;

  // Where the statement just listed ended: the position of the current byte.
  void statement_listed(const Decoder& d) override {
    size_t pos = code.size();
    if (d.current().raw != kEndOfInput) {
      const auto* base = reinterpret_cast<const uint8_t*>(code.data());
      size_t taken = static_cast<size_t>(reader.ahead() - base) - 1;
      const DecoderState& s = d.state();
      for (int i = 0; i < s.push_back_size; ++i) {
        if (s.push_back[static_cast<size_t>(i)] >= 0) --taken;
      }
      pos = taken;
    }
    ends.push_back(pos);
  }

  // The default listing of bytes from decoder state `from`; the state after
  // them in `after`.
  std::string decode(std::string_view bytes, const DecoderState& from, DecoderState* after) {
    reader.attach_text(bytes);
    decoder.begin_input(reader);
    copy_code_sets(from, decoder.state());
    decoder.decode_stream();
    writer.end_line();
    writer.flush();
    std::string text = std::move(capture.text);
    capture.text.clear();
    if (after != nullptr) copy_code_sets(decoder.state(), *after);
    reader.attach(nullptr);
    return text;
  }

  bool try_lines(const std::string& lines, std::string_view bytes) {
    if (!checker.take(lines, bytes)) return false;
    out += lines;
    return true;
  }
  // The lines as they are, or in the other coding.
  bool try_either_coding(const std::string& lines, std::string_view bytes) {
    if (try_lines(lines, bytes)) return true;
    std::string other = checker.eight_bit() ? "BIT7\r\n" : "BIT8\r\n";
    other += lines;
    return try_lines(other, bytes);
  }

  // Raw bytes: always assemble to themselves.
  void bytes_lines(std::string_view bytes) {
    Lines lines;
    lines.token("BYTES");
    for (char c : bytes) lines.token(hex(static_cast<uint8_t>(c)));
    const std::string text = lines.take();
    if (!try_lines(text, bytes)) {
      // Cannot happen: raw bytes pass the code-set manager by.
      out += text;
    }
  }

  void control_line(uint8_t b) {
    const std::string_view one(reinterpret_cast<const char*>(&b), 1);
    std::string name;
    if (b < 0x20) {
      if (b == naplps::c0::APS || b == naplps::c0::NSR) return bytes_lines(one);
      name = b == kSS2 ? "SS2" : b == kSS3 ? "SS3" : std::string(naplps::kC0Names[b]);
    } else {
      name = std::string(naplps::kC1Names[b - 0x80]);
    }
    name += kLineEnd;
    if (!try_either_coding(name, one)) bytes_lines(one);
  }

  void gset_line(uint16_t set, std::string_view bytes) {
    Lines lines;
    lines.token("GSET,(" + hex(set) + ")");
    for (char c : bytes) lines.token(hex(static_cast<uint8_t>(c) & 0x7F));
    if (!try_either_coding(lines.take(), bytes)) bytes_lines(bytes);
  }

  // Controls by name, runs of one set as GSET lines, raw bytes where
  // neither assembles back.
  void raw_lines(std::string_view bytes, const DecoderState& d) {
    size_t i = 0;
    const auto set_of = [&](uint8_t b) { return b < 0x80 ? d.sets.left() : d.sets.right(); };
    while (i < bytes.size()) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (naplps::is_control_byte(b)) {
        control_line(b);
        ++i;
        continue;
      }
      const uint16_t set = set_of(b);
      size_t j = i + 1;
      while (j < bytes.size() && !naplps::is_control_byte(static_cast<uint8_t>(bytes[j])) &&
             set_of(static_cast<uint8_t>(bytes[j])) == set) {
        ++j;
      }
      gset_line(set, bytes.substr(i, j - i));
      i = j;
    }
  }

  // A PDI command as its opcode and fixed fields, then its operands with
  // every digit; false when the bytes are not one whole command of the PDI
  // set. The first `lead` bytes are shifts and designations, which the
  // opcode's line must give back with it.
  bool command_lines(std::string_view whole_bytes, size_t lead, const DecoderState& before) {
    DecoderState d = before;
    for (size_t p = 0; p < lead;) {
      const size_t k = item_length(whole_bytes, p, lead);
      if (k == 0) return false;
      apply_item(d, whole_bytes.substr(p, k));
      p += k;
    }
    const std::string_view bytes = whole_bytes.substr(lead);
    const size_t n = bytes.size();
    if (n == 0) return false;
    std::vector<uint8_t> codes(n);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (naplps::is_control_byte(b) || (b < 0x80 ? d.sets.left() : d.sets.right()) != kSetPdi) return false;
      codes[i] = b & 0x7F;
      if (i > 0 && codes[i] < naplps::pdi::kFirstOperand) return false;
    }
    const uint8_t op = codes[0];
    if (!naplps::pdi::is_opcode(op) || (op >= naplps::pdi::INCRPOINT && op <= naplps::pdi::INCRPOLY)) {
      return false;
    }
    Lines head;
    size_t i = 1;
    OperandKind kind = OperandKind::Points;
    const auto fields = [&](std::initializer_list<int> values) {
      std::string t;
      for (int v : values) {
        if (!t.empty()) t += ',';
        t += std::to_string(v);
      }
      head.token(t);
    };
    std::string name(naplps::kPdiNames[op - naplps::pdi::kFirstOpcode]);
    head.token(name);
    switch (op) {
      case naplps::pdi::DOMAIN:
        if (i < n) {
          const naplps::DomainFields f = naplps::domain_fields(codes[i++]);
          fields({f.dimension, f.multi_value, f.single_value});
        }
        break;
      case naplps::pdi::TEXT:
        for (int k = 0; k < 2 && i < n; ++k) {
          const naplps::TextFields f = naplps::text_fields(codes[i++]);
          fields({f.high, f.middle, f.low});
        }
        break;
      case naplps::pdi::TEXTURE:
        if (i < n) {
          const naplps::TextureFields f = naplps::texture_fields(codes[i++]);
          fields({f.pattern, f.highlight, f.line});
        }
        break;
      case naplps::pdi::RESET:
        if (i < n) {
          const naplps::ResetFields f = naplps::reset_fields(codes[i++]);
          fields({f.blink, f.colour_mode, f.domain});
        }
        if (i < n) {
          const naplps::ResetFlags g = naplps::reset_flags(codes[i++]);
          fields({g.drcs, g.macros, g.texture, g.field, g.blink, g.text});
        }
        break;
      case naplps::pdi::WAIT:
        if (n >= 3 && codes[1] == naplps::pdi::kWaitFixedByte) {
          head.token(std::to_string(codes[2] & 0x3F));
          i = 3;
        } else {
          head = Lines();
          head.token("GSET,(0x57)");
          head.token(hex(op));
        }
        kind = OperandKind::None;
        break;
      case naplps::pdi::SETCOLOR: kind = OperandKind::Colors; break;
      case naplps::pdi::SELECTCOLOR:
      case naplps::pdi::BLINK: kind = OperandKind::Addresses; break;
      default: break;
    }
    // First the statement with the operands it takes itself, as far as they
    // read back to their bits; else its opcode line alone.
    size_t takes = 0;
    int length = checker.terminal().multi_value_length();
    switch (op) {
      case naplps::pdi::SETCOLOR: takes = 1; break;
      case naplps::pdi::SELECTCOLOR:
        takes = 2;
        length = checker.terminal().single_value_length();
        break;
      case naplps::pdi::FIELD: takes = 2; break;
      case naplps::pdi::DOMAIN:
        takes = i > 1 ? 1 : 0;
        length = i > 1 ? naplps::domain_fields(codes[1]).multi_value + 1 : length;
        break;
      case naplps::pdi::TEXTURE: takes = i > 1 ? 1 : 0; break;
      case naplps::pdi::TEXT: takes = i > 2 ? 1 : 0; break;
      default:
        if (op >= naplps::pdi::PSETA && op <= naplps::pdi::SPOLYF) takes = SIZE_MAX;
        break;
    }
    const size_t size = static_cast<size_t>(length);
    const size_t inline_ops = size == 0 ? 0 : std::min(takes, (n - i) / size);
    if (inline_ops > 0) {
      Lines line = head;
      for (size_t k = 0; k < inline_ops; ++k) line.token(operand_token(kind, codes.data() + i + k * size, size));
      const size_t end = i + inline_ops * size;
      if (try_either_coding(line.take(), whole_bytes.substr(0, lead + end))) {
        operand_lines(bytes.substr(end), codes.data() + end, kind, d);
        return true;
      }
    }
    if (!try_either_coding(head.take(), whole_bytes.substr(0, lead + i))) return false;
    operand_lines(bytes.substr(i), codes.data() + i, kind, d);
    return true;
  }

  // One operand of the kind, of `size` bytes, with every digit.
  std::string operand_token(OperandKind kind, const uint8_t* c, size_t size) const {
    if (kind == OperandKind::Points) {
      const naplps::PointComponents p = naplps::point_components(c, static_cast<int>(size));
      return "(" + exact_text(p.x, p.bits - 1, options.scale_factor) + "," +
             exact_text(p.y, p.bits - 1, options.scale_factor) + ")";
    }
    if (kind == OperandKind::Colors) {
      const naplps::ColourComponents k3 = naplps::colour_components(c, static_cast<int>(size));
      return "(" + exact_text(k3.value[0], k3.bits, options.color_value_factor) + "," +
             exact_text(k3.value[1], k3.bits, options.color_value_factor) + "," +
             exact_text(k3.value[2], k3.bits, options.color_value_factor) + ")";
    }
    const int64_t v = static_cast<int64_t>(naplps::single_value(c, static_cast<int>(size)));
    return exact_text(v, 6 * static_cast<int>(size), 16);
  }

  // Operands of the kind at the lengths now in force, then what is left
  // over (a cut operand, BLINK's data bytes) as raw lines.
  void operand_lines(std::string_view bytes, const uint8_t* codes, OperandKind kind,
                     const DecoderState& d) {
    const int n = checker.terminal().multi_value_length();
    const int m = checker.terminal().single_value_length();
    size_t size = kind == OperandKind::Addresses ? static_cast<size_t>(m) : static_cast<size_t>(n);
    if (kind == OperandKind::None || size < 1 || size > 8) size = 0;
    size_t whole = size == 0 ? 0 : bytes.size() / size * size;
    if (whole > 0) {
      Lines lines;
      lines.token(kind == OperandKind::Points   ? "POINTS"
                  : kind == OperandKind::Colors ? "COLORS"
                                                : "ADDRESSES");
      for (size_t at = 0; at < whole; at += size) lines.token(operand_token(kind, codes + at, size));
      if (!try_either_coding(lines.take(), bytes.substr(0, whole))) {
        raw_lines(bytes.substr(0, whole), d);
      }
    }
    if (whole < bytes.size()) raw_lines(bytes.substr(whole), d);
  }

  // A piece with no shift or designation inside.
  void run_lines(std::string_view bytes, const DecoderState& d, const std::string* listed) {
    if (listed != nullptr && try_either_coding(*listed, bytes)) return;
    if (command_lines(bytes, 0, d)) return;
    raw_lines(bytes, d);
  }

  void item_lines(std::string_view item) {
    if (!try_lines(item_line(item), item)) bytes_lines(item);
  }

  // One statement with the shifts and designations before it, whose
  // default lines `listed` (from decoder state `d`) did not give back its
  // bytes as they are.
  void segment_lines(std::string_view bytes, const DecoderState& d, const std::string& listed) {
    std::string other = checker.eight_bit() ? "BIT7\r\n" : "BIT8\r\n";
    other += listed;
    if (try_lines(other, bytes)) return;
    // The shifts and designations before the statement, and whether there
    // are others inside it.
    size_t lead = 0;
    while (lead < bytes.size()) {
      const size_t k = item_length(bytes, lead, bytes.size());
      if (k == 0) break;
      lead += k;
    }
    bool inner_item = false;
    for (size_t p = lead; p < bytes.size() && !inner_item; ++p) {
      inner_item = item_length(bytes, p, bytes.size()) > 0;
    }
    if (!inner_item) {
      // A command whose opcode line writes the shifts before it.
      if (lead > 0 && command_lines(bytes, lead, d)) return;
      if (lead == 0) return run_lines(bytes, d, nullptr);
    }
    // Cut at the shifts and designations, each then listed where it stands.
    DecoderState state = d;
    size_t run = 0;
    size_t p = 0;
    const auto flush_run = [&](size_t to) {
      if (to == run) return;
      const std::string_view piece = bytes.substr(run, to - run);
      DecoderState piece_after = state;
      const std::string piece_listed = decode(piece, state, &piece_after);
      run_lines(piece, state, &piece_listed);
      state = piece_after;
    };
    while (p < bytes.size()) {
      const size_t k = item_length(bytes, p, bytes.size());
      if (k == 0) {
        ++p;
        continue;
      }
      flush_run(p);
      const std::string_view item = bytes.substr(p, k);
      item_lines(item);
      apply_item(state, item);
      p += k;
      run = p;
    }
    flush_run(bytes.size());
  }

  // Where the meaningful bytes of [start, end) end: what follows them is
  // shifts and designations absorbed while looking for the next statement.
  size_t meaningful_end(size_t start, size_t end) const {
    size_t last = start;
    for (size_t p = start; p < end;) {
      const size_t k = item_length(code, p, end);
      if (k > 0) {
        p += k;
      } else {
        last = ++p;
      }
    }
    return last;
  }

  void relist(std::string_view input) {
    code = input;
    out.clear();
    if (options.scale_factor != 256 || options.color_value_factor != 8) {
      char line[64];
      const int k = std::snprintf(line, sizeof line, ".scale %d,%d,%d\r\n", options.scale_factor,
                                  options.scale_factor, options.color_value_factor);
      try_lines(std::string(line, static_cast<size_t>(k)), {});
    }
    bool eight = false;
    for (char c : code) eight |= static_cast<uint8_t>(c) >= 0x80;
    try_lines(eight ? "BIT8\r\n" : "BIT7\r\n", {});
    if (code.empty()) return;

    ends.clear();
    reader.attach_text(code);
    decoder.begin_input(reader);
    decoder.set_statement_observer(this);
    decoder.decode_stream();
    decoder.set_statement_observer(nullptr);
    writer.end_line();
    writer.flush();
    capture.text.clear();
    reader.attach(nullptr);

    // The statements, each with the shifts and designations before it, and
    // their default lines.
    struct Segment {
      size_t start;
      size_t end;
      DecoderState before;
      std::string listed;
    };
    std::vector<Segment> segments;
    DecoderState d;
    decoder.reset_decoder_state();
    copy_code_sets(decoder.state(), d);
    const auto add = [&](size_t from, size_t to) {
      Segment seg{from, to, d, {}};
      seg.listed = decode(code.substr(from, to - from), seg.before, &d);
      segments.push_back(std::move(seg));
    };
    size_t start = 0;
    for (size_t e : ends) {
      if (e <= start || e > code.size()) continue;
      const size_t t = options.verbose_shifts ? e : meaningful_end(start, e);
      if (t <= start) continue;
      add(start, t);
      start = t;
    }
    if (start < code.size()) add(start, code.size());

    // Runs of statements whose default lines give back their bytes are
    // taken in one check; the run grows while they do and shrinks to the
    // one statement that does not, which is then listed again.
    size_t span = 16;
    for (size_t i = 0; i < segments.size();) {
      const size_t j = std::min(segments.size(), i + span);
      std::string lines;
      for (size_t k = i; k < j; ++k) lines += segments[k].listed;
      const std::string_view bytes = code.substr(segments[i].start, segments[j - 1].end - segments[i].start);
      if (try_lines(lines, bytes)) {
        i = j;
        span = std::min<size_t>(span * 2, 256);
      } else if (j - i > 1) {
        span = (j - i) / 2;
      } else {
        segment_lines(bytes, segments[i].before, segments[i].listed);
        ++i;
        span = 2;
      }
    }
  }
};

Relister::Relister(const ListingOptions& options) : impl_(std::make_unique<Impl>(options)) {}
Relister::~Relister() = default;

std::string Relister::relist(std::string_view code) {
  impl_->relist(code);
  return std::move(impl_->out);
}

}  // namespace pixdis
