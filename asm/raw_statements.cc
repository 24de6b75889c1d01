// Statements that write code exactly as a listing shows it. The controls,
// shifts and raw bytes go out through emit_byte, so the terminal model sees
// them as it sees every other byte; the code-set statements and the PDI
// operands go through the code-set manager.
#include "asm/raw_statements.h"

#include <string>
#include <string_view>

#include "asm/assembler.h"
#include "asm/encoder.h"
#include "naplps/naplps.h"

namespace pixasm::raw {
namespace {

// The run a statement belongs to.
Assembler& run_of(Invocation& inv) { return *inv.assembler; }

uint8_t low_byte(Operand v) { return static_cast<uint8_t>(int_part(v) & 0xFF); }

// Each operand's low byte, raw, as many as follow.
void write_operand_bytes(Invocation& inv) {
  Emitter& e = run_of(inv).emitter;
  Operand v;
  while (get_operand(inv, 1, &v)) {
    e.emit_byte(low_byte(v));
    drop_operands(inv, 1);
  }
}

// ---------------------------------------------------------------------------
// Exact operand values: sign * mantissa / 10^decimals.

using Wide = unsigned __int128;

struct Exact {
  bool negative = false;
  Wide mantissa = 0;
  int decimals = 0;
};

constexpr int kMaxIntegerDigits = 6;
constexpr int kMaxFractionDigits = 24;  // more than any operand's bits need

Wide power_of_ten(int n) {
  Wide p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// A plain decimal: an optional sign, digits, an optional point and digits.
// Fraction digits past kMaxFractionDigits are ignored.
bool parse_decimal(std::string_view w, Exact* out) {
  Exact v;
  size_t i = 0;
  if (i < w.size() && (w[i] == '-' || w[i] == '+')) v.negative = w[i++] == '-';
  int int_digits = 0;
  int frac_digits = 0;
  bool any = false;
  while (i < w.size() && w[i] >= '0' && w[i] <= '9') {
    if (++int_digits > kMaxIntegerDigits) return false;
    v.mantissa = v.mantissa * 10 + static_cast<unsigned>(w[i++] - '0');
    any = true;
  }
  if (i < w.size() && w[i] == '.') {
    ++i;
    while (i < w.size() && w[i] >= '0' && w[i] <= '9') {
      if (frac_digits < kMaxFractionDigits) {
        v.mantissa = v.mantissa * 10 + static_cast<unsigned>(w[i] - '0');
        ++frac_digits;
      }
      ++i;
      any = true;
    }
  }
  if (!any || i != w.size()) return false;
  // A leading zero followed by digits is octal to the operand reader; such
  // words take the reader's value.
  if (int_digits > 1 && w[v.negative || w[0] == '+' ? 1 : 0] == '0') return false;
  v.decimals = frac_digits;
  *out = v;
  return true;
}

// A 16.16 operand as an exact value: v / 2^16 = v * 5^16 / 10^16.
Exact from_operand(Operand op) {
  Exact v;
  const int64_t w = op;
  v.negative = w < 0;
  v.mantissa = static_cast<Wide>(w < 0 ? -w : w) * 152587890625ull;  // 5^16
  v.decimals = 16;
  return v;
}

// The next operand of a statement that reads its own words: a plain decimal
// with every digit, or any other number or function call as the operand
// reader takes it. False at the first word that is neither; it is given
// back and ends the statement.
bool next_exact(Invocation& inv, Exact* v) {
  if (inv.parent == nullptr) return false;
  Invocation& caller = *inv.parent;
  if (read_word(caller) == 0) return false;
  const std::string_view w = word_text(caller);
  if (parse_decimal(w, v)) return true;
  if (const Builtin* f = lookup_builtin(caller, w, true)) {
    *v = from_operand(run_of(inv).reader.call_function(*f, caller));
    return true;
  }
  Operand op;
  if (evaluate_word(w, &op)) {
    *v = from_operand(op);
    return true;
  }
  std::string back(w);
  back += caller.at_line_start ? '\n' : ' ';
  push_text(caller, back);
  return false;
}

// An operand rejected: the message, and the run's status notes an error.
void report(Assembler& as, const char* message) { as.diagnostics.report_error("%s", message); }

// floor(v * 2^bits / scale), or false when it lies outside [low, high).
bool scaled_code(const Exact& v, int bits, int scale, int64_t low, int64_t high, int64_t* code) {
  if (scale == 0) return false;
  const Wide num = v.mantissa << bits;
  const Wide den = power_of_ten(v.decimals) * static_cast<Wide>(scale < 0 ? -scale : scale);
  Wide q = num / den;
  const bool rest = num % den != 0;
  const bool negative = (v.negative != (scale < 0)) && num != 0;
  if (negative && rest) ++q;
  if (q > (Wide{1} << 40)) return false;
  const int64_t c = negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
  if (c < low || c >= high) return false;
  *code = c;
  return true;
}

// A colour-map address (entries of 16) as a single-value at the length in
// force.
void write_address(Assembler& as, const Exact& a) {
  const int m = as.terminal.single_value_length();
  const int bits = 6 * m;
  int64_t code = 0;
  if (!scaled_code(a, bits, 16, 0, int64_t{1} << bits, &code)) {
    report(as, "error: Out of color-map-address, ignore\n");
    return;
  }
  std::array<uint8_t, naplps::kMaxSingleValueLength> bytes{};
  naplps::single_value_bytes(static_cast<uint64_t>(code), m, bytes.data());
  for (int i = 0; i < m; ++i) as.emitter.emit_pdi(bytes[static_cast<size_t>(i)]);
}

}  // namespace

void write_c0(Invocation& inv, uint8_t code) { run_of(inv).emitter.emit_byte(code); }

void write_c1(Invocation& inv, uint8_t fe, bool takes_name) {
  Emitter& e = run_of(inv).emitter;
  e.emit_in_set(0, naplps::kBytesControl, naplps::kSizeControl, fe);
  Operand name;
  if (takes_name && get_operand(inv, 1, &name)) {
    e.emit_byte(low_byte(name));
    drop_operands(inv, 1);
  }
}

void write_escape_final(Invocation& inv, uint8_t final_byte) {
  Emitter& e = run_of(inv).emitter;
  e.emit_byte(naplps::c0::ESC);
  e.emit_byte(final_byte);
}

void esc(Invocation& inv) {
  run_of(inv).emitter.emit_byte(naplps::c0::ESC);
  write_operand_bytes(inv);
}

void bytes(Invocation& inv) { write_operand_bytes(inv); }

void gset(Invocation& inv) {
  Operand v;
  if (!get_operand(inv, 1, &v)) return;
  drop_operands(inv, 1);
  const unsigned set = static_cast<uint16_t>(int_part(v));
  const int16_t bytes_per_char = (set >> 8) == 0x24 ? 2 : 1;
  const int16_t final_byte = static_cast<int16_t>(set & 0xFF);
  Assembler& as = run_of(inv);
  const naplps::CodeSets& sets = as.terminal.code_sets();
  // The size of the set where a register holds it (GL's first), else the
  // size the set has by default.
  int16_t size = (final_byte == naplps::kFinalPdi || final_byte == naplps::kFinalMosaic) &&
                         bytes_per_char == 1
                     ? naplps::kSize96
                     : naplps::kSize94;
  const int16_t rows[5] = {sets.gl(), 0, 1, 2, 3};
  for (int16_t row : rows) {
    if (row < 0 || row > 3) continue;
    const naplps::CodeSet& s = sets.designation_table[static_cast<size_t>(row)];
    if (s.final_byte == final_byte && s.bytes_per_char == bytes_per_char) {
      size = s.set_size;
      break;
    }
  }
  while (get_operand(inv, 1, &v)) {
    as.emitter.emit_in_set(final_byte, bytes_per_char, size, low_byte(v));
    drop_operands(inv, 1);
  }
}

void bit7(Invocation& inv) { run_of(inv).settings.eight_bit = false; }
void bit8(Invocation& inv) { run_of(inv).settings.eight_bit = true; }

void blink(Invocation& inv) {
  Assembler& as = run_of(inv);
  as.emitter.emit_pdi(naplps::pdi::BLINK);
  Operand v;
  if (!get_operand(inv, 1, &v)) return;
  drop_operands(inv, 1);
  write_address(as, from_operand(v));
  for (int i = 0; i < 3 && get_operand(inv, 1, &v); ++i) {
    as.emitter.emit_pdi(static_cast<uint8_t>(0x40 | (int_part(v) & 0x3F)));
    drop_operands(inv, 1);
  }
}

void points(Invocation& inv) {
  Assembler& as = run_of(inv);
  for (;;) {
    Exact x;
    if (!next_exact(inv, &x)) return;
    Exact y;
    const bool has_y = next_exact(inv, &y);
    const int n = as.terminal.multi_value_length();
    const int bits = 3 * n - 1;
    const int64_t top = int64_t{1} << bits;
    int64_t cx = 0;
    int64_t cy = 0;
    if (!scaled_code(x, bits, as.settings.x_scale, -top, top, &cx)) {
      report(as, "error: Out of scale 'X', ignore\n");
    } else if (has_y && !scaled_code(y, bits, as.settings.y_scale, -top, top, &cy)) {
      report(as, "error: Out of scale 'Y', ignore\n");
    } else {
      std::array<uint8_t, naplps::kMaxMultiValueLength> bytes{};
      naplps::point_bytes(cx, cy, 3 * n, n, bytes.data());
      for (int i = 0; i < n; ++i) as.emitter.emit_pdi(bytes[static_cast<size_t>(i)]);
    }
    if (!has_y) return;
  }
}

void colors(Invocation& inv) {
  Assembler& as = run_of(inv);
  for (;;) {
    Exact c[3];
    if (!next_exact(inv, &c[0])) return;
    int k = 1;
    while (k < 3 && next_exact(inv, &c[k])) ++k;
    const int n = as.terminal.multi_value_length();
    const int bits = 2 * n;
    int64_t code[3] = {0, 0, 0};
    bool ok = true;
    for (int i = 0; i < k && ok; ++i) {
      ok = scaled_code(c[i], bits, as.settings.color_scale, 0, int64_t{1} << bits, &code[i]);
    }
    if (!ok) {
      report(as, "error: Out of Color Value, ignore\n");
    } else {
      std::array<uint8_t, naplps::kMaxMultiValueLength> bytes{};
      naplps::colour_bytes({static_cast<uint32_t>(code[0]), static_cast<uint32_t>(code[1]), static_cast<uint32_t>(code[2])},
                           n, bytes.data());
      for (int i = 0; i < n; ++i) as.emitter.emit_pdi(bytes[static_cast<size_t>(i)]);
    }
    if (k < 3) return;
  }
}

void addresses(Invocation& inv) {
  Assembler& as = run_of(inv);
  Exact a;
  while (next_exact(inv, &a)) {
    write_address(as, a);
  }
}

}  // namespace pixasm::raw
