// The code-stream decoder: keeps the code-set state of one input, reads the
// stream byte by byte (absorbing shifts and designations unless they are to
// be listed), and lists controls, escape sequences, GSET runs and PDI
// commands with their operands through the listing writer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "dis/listing.h"
#include "dis/options.h"
#include "stream/stream.h"
#include "naplps/naplps.h"

namespace pixdis {

// Set codes of the current byte: 0 and 1 for the control sets, a one-byte
// graphic set by its final byte, a two-byte set by 0x2400 + its final.
inline constexpr uint16_t kSetC0 = 0;
inline constexpr uint16_t kSetC1 = 1;
inline constexpr uint16_t kSetPrimary = naplps::kFinalPrimary;
inline constexpr uint16_t kSetKatakana = naplps::kFinalKatakana;
inline constexpr uint16_t kSetKatakanaAlt = naplps::kFinalKatakanaAlt;
inline constexpr uint16_t kSetPdi = naplps::kFinalPdi;
inline constexpr uint16_t kSetMacro = naplps::kFinalMacro;
inline constexpr uint16_t kSetDrcs = naplps::kFinalDrcs;
inline constexpr uint16_t kSetSupplementary = naplps::kFinalSupplementary;
inline constexpr uint16_t kSetMosaic = naplps::kFinalMosaic;
inline constexpr uint16_t kTwoByteSet = 0x2400;
inline constexpr uint16_t kSetKanji = kTwoByteSet + naplps::kFinalKanji;
inline constexpr uint16_t kSetKanjiOld = kTwoByteSet + naplps::kFinalKanjiOld;

inline constexpr int16_t kEndOfInput = -1;

struct CodeByte {
  int16_t raw = kEndOfInput;  // 0-255 as read, -1 at the end of the input
  uint16_t set = kSetC0;
  int16_t code = kEndOfInput;  // 7-bit value: raw, or raw - 0x80 from 0x80 up
};

struct DecoderState {
  static constexpr int kPushBackDepth = 16;

  std::array<uint16_t, 4> g = {kSetPrimary, kSetPdi, kSetSupplementary, kSetMosaic};
  int gl = 0;
  int gr = 1;
  int single_value_length = 0;  // length - 1
  int multi_value_length = 2;   // length - 1
  std::array<int16_t, kPushBackDepth> push_back{};
  int push_back_size = 0;
  CodeByte current;
};

void append_scaled(TokenText& out, int16_t value, int16_t factor);

// The scaled text of every operand value for one factor, made on first use
// and then copied: a listing prints the same few thousand values again and
// again. Values are 14-bit (-8192 to 8191); the table is allocated once.
class ScaledTextCache {
 public:
  // One text in a block of 16 bytes, copied whole.
  struct Entry {
    char text[15];
    uint8_t size;  // 0 until made; a text is never empty
  };
  static_assert(sizeof(Entry) == 16 && ListingWriter::kSlack >= sizeof(Entry));

  explicit ScaledTextCache(int16_t factor);
  ~ScaledTextCache();
  ScaledTextCache(const ScaledTextCache&) = delete;
  ScaledTextCache& operator=(const ScaledTextCache&) = delete;

  // The text of the value whose 14-bit two's complement is `bits`; made in
  // `scratch` when the table could not be allocated.
  const Entry& entry(unsigned bits, Entry& scratch) {
    if (entries_ == nullptr) [[unlikely]] {
      fill(scratch, bits & 0x3FFF);
      return scratch;
    }
    return table_entry(bits);
  }
  bool has_table() const { return entries_ != nullptr; }
  // entry() when has_table().
  const Entry& table_entry(unsigned bits) {
    bits &= 0x3FFF;
    // The operands of a listing are mostly of three bytes or fewer, whose
    // values have their five low bits clear; with those bits at the top of
    // the index such values lie together in a few pages.
    Entry& e = entries_[((bits & 0x1F) << 9) | (bits >> 5)];
    if (e.size == 0) [[unlikely]] fill(e, bits);
    return e;
  }
  // Writes the text of `entry` at `to` and answers the end of it; up to 16
  // bytes are written.
  static char* copy(char* to, const Entry& entry) {
    std::memcpy(to, &entry, sizeof entry);
    return to + entry.size;
  }

 private:
  [[gnu::noinline, gnu::cold]] void fill(Entry& e, unsigned bits);

  int16_t factor_;
  Entry* entries_;
};

// The coordinates of one point operand as its bytes come: three bits of x
// and of y per byte, most significant first, filled from bit 13 down; bits
// that fall below bit 0 are lost. Bit 13 is the sign.
class PointBits {
 public:
  void add(int i, unsigned bits) {
    x_ |= ((bits & 0x38) << 8) >> (3 * i);
    y_ |= ((bits & 0x07) << 11) >> (3 * i);
  }
  // The 14-bit two's complement of each coordinate.
  unsigned x_bits() const { return x_; }
  unsigned y_bits() const { return y_; }

 private:
  unsigned x_ = 0;
  unsigned y_ = 0;
};

// Tells the operand bytes among raw bytes under the invocations in force:
// those of the left half (0x40-0x7F) when GL holds the PDI set, of the
// right half (0xC0-0xFF) when GR does.
struct OperandTest {
  unsigned mask;
  unsigned want;
  bool operator()(unsigned raw) const { return (raw & mask) == want; }
};

class Decoder {
 public:
  Decoder(const ListingOptions& options, ListingWriter& writer);
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Starts a new input: default state, and bytes from `reader`.
  void begin_input(pixstream::BufferedReader& reader);
  // Lists the input from its first byte to its end.
  void decode_stream();

  // Default designations, invocations and domain (also the effect of NSR).
  void reset_decoder_state();
  // Takes the next byte (pushed back or from the input) into the current byte.
  void read_code_byte();
  void push_back_byte(int16_t value);
  // Advances to the next byte that means something to the listing; without
  // "-v" shifts and well-formed designations are absorbed on the way.
  // Called for every byte: a graphic byte straight from the input buffer
  // takes the inline path.
  void next_code_byte() {
    if (state_.push_back_size == 0 && !input_ended_) {
      int v = reader_->next();
      if (v >= 0x20) {
        classify(v);  // nothing to filter
      } else {
        next_control_byte(v);
      }
      return;
    }
    next_code_byte_slow();
  }
  // next_code_byte after a character of a TYPE line; the characters of the
  // primary set in the left half that follow in the input buffer are typed
  // on the way, as the text-run writer would type them one by one.
  void next_code_byte_after_text();
  // Lists a run of bytes of a set with no text or PDI meaning.
  void write_gset_run();

  // PDI operands at the current byte; each answers false, having listed
  // nothing, when the current byte is not an operand byte.
  bool decode_point();
  bool decode_color();
  bool decode_single();
  void print_points();
  // Lists a token of comma-separated bit fields ("0,2,0"), each at most
  // three bits wide.
  void emit_fields(std::initializer_list<int> fields);

  bool at_operand() const {
    return state_.current.set == kSetPdi && state_.current.code >= 0x40;
  }
  const CodeByte& current() const { return state_.current; }
  DecoderState& state() { return state_; }
  const DecoderState& state() const { return state_; }
  ListingWriter& writer() { return writer_; }

  // Told after each statement has been listed, its line ended, with the
  // first byte it did not take as the current byte.
  class StatementObserver {
   public:
    virtual ~StatementObserver() = default;
    virtual void statement_listed(const Decoder& decoder) = 0;
  };
  // Not owned; null (the default) for none.
  void set_statement_observer(StatementObserver* observer) { statement_observer_ = observer; }
  const ListingOptions& options() const { return options_; }

 private:
  void classify(int v) {
    if (v < 0x20) return classify_control(v);
    CodeByte& c = state_.current;
    c.raw = static_cast<int16_t>(v);
    if (v < 0x80) {
      c.set = state_.g[static_cast<size_t>(state_.gl)];
      c.code = static_cast<int16_t>(v);
    } else {
      c.set = v < 0xA0 ? kSetC1 : state_.g[static_cast<size_t>(state_.gr)];
      c.code = static_cast<int16_t>(v - 0x80);
    }
  }
  void classify_control(int v);
  [[gnu::noinline]] void next_control_byte(int v);
  [[gnu::noinline]] void next_code_byte_slow();
  void filter_controls();
  bool absorb_escape();
  // Takes the current operand byte and up to count - 1 more that follow it,
  // as next_code_byte gives them, calling add(i, bits) with the six data
  // bits of the i-th; the first byte after them is then the current byte.
  template <class Add>
  void take_operand(int count, Add add);
  OperandTest operand_test() const;
  template <int kCount>
  void points_in_place_of(OperandTest is_operand);
  void emit_point(const ScaledTextCache::Entry& x, const ScaledTextCache::Entry& y,
                  ListingWriter::Cursor& at);

  const ListingOptions& options_;
  ListingWriter& writer_;
  ScaledTextCache coordinates_;
  ScaledTextCache color_values_;
  ScaledTextCache color_addresses_;
  pixstream::BufferedReader* reader_ = nullptr;
  bool input_ended_ = true;
  DecoderState state_;
  StatementObserver* statement_observer_ = nullptr;
};

// Decimal text of value * factor / 8192: exact, the fraction cut after ten
// digits, no trailing zeros. At most 13 characters.
TokenText format_scaled(int16_t value, int16_t factor);

// Product of two fixed-point values with 13 fraction bits.
int16_t fixed_mul(int16_t a, int16_t b);

}  // namespace pixdis
