// The code-stream decoder: keeps the code-set state of one input, reads the
// stream byte by byte (absorbing shifts and designations unless they are to
// be listed), and lists controls, escape sequences, text runs, GSET runs and
// PDI commands with their operands through the listing writer.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "dis/listing.h"
#include "dis/listing_options.h"
#include "naplps/naplps.h"
#include "stream/stream.h"

namespace pixdis {

// Set codes (naplps::set_code) of the sets the listing gives a meaning. The
// macro and DRCS sets are known by their final bytes, a one-byte set's code.
inline constexpr uint16_t kSetC0 = naplps::set_code(naplps::kC0Set);
inline constexpr uint16_t kSetC1 = naplps::set_code(naplps::kC1Set);
inline constexpr uint16_t kSetPdi = naplps::set_code(naplps::kPdiSet);
inline constexpr uint16_t kSetPrimary = naplps::set_code(naplps::kPrimarySet);
inline constexpr uint16_t kSetKatakana = naplps::set_code(naplps::kKatakanaSet);
inline constexpr uint16_t kSetKatakanaAlt = naplps::set_code(naplps::kKatakanaAltSet);
inline constexpr uint16_t kSetMacro = naplps::kFinalMacro;
inline constexpr uint16_t kSetDrcs = naplps::kFinalDrcs;
inline constexpr uint16_t kSetSupplementary = naplps::set_code(naplps::kSupplementarySet);
inline constexpr uint16_t kSetMosaic = naplps::set_code(naplps::kMosaicSet);
inline constexpr uint16_t kSetKanji = naplps::set_code(naplps::kKanjiSet);
inline constexpr uint16_t kSetKanjiOld = naplps::set_code(naplps::kKanjiOldSet);

inline constexpr int16_t kEndOfInput = -1;

struct CodeByte {
  int16_t raw = kEndOfInput;  // 0-255 as read, -1 at the end of the input
  uint16_t set = kSetC0;      // naplps::set_code of the set it was read in
  int16_t code = kEndOfInput;  // 7-bit value: raw, or raw - 0x80 from 0x80 up
};

// The designations and invocations of the input, with the set codes of the
// sets GL and GR hold, which the classification of every byte reads; every
// change goes through here, so that the two stay with the sets.
class InvokedSets {
 public:
  InvokedSets() { refresh(); }

  const naplps::CodeSets& sets() const { return sets_; }
  uint16_t left() const { return left_; }
  uint16_t right() const { return right_; }

  void reset() {
    sets_ = naplps::CodeSets::defaults();
    refresh();
  }
  void invoke(naplps::CodeSets::Slot area, int16_t row) {
    sets_.invoke(area, row);
    refresh();
  }
  [[nodiscard]] int16_t single_shift(int16_t row) {
    int16_t held = sets_.single_shift(row);
    refresh();
    return held;
  }
  void end_single_shift(int16_t held) {
    sets_.end_single_shift(held);
    refresh();
  }
  // A locking shift or designation the parser read; false for any other.
  bool apply(const naplps::EscapeParser& escape) {
    if (!escape.apply_to(sets_)) return false;
    refresh();
    return true;
  }

 private:
  void refresh() {
    left_ = naplps::set_code(sets_.set_in(naplps::Area::GL));
    right_ = naplps::set_code(sets_.set_in(naplps::Area::GR));
  }

  naplps::CodeSets sets_ = naplps::CodeSets::defaults();
  uint16_t left_ = 0;
  uint16_t right_ = 0;
};

struct DecoderState {
  static constexpr int kPushBackDepth = 16;

  InvokedSets sets;
  int single_value_length = naplps::kDefaultSingleValueLength - 1;
  int multi_value_length = naplps::kDefaultMultiValueLength - 1;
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
  // on the way, as write_text_run would type them one by one.
  void next_code_byte_after_text();
  // Lists the run of text that begins with the current byte, up to the
  // first byte that is neither text nor a space.
  void write_text_run();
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
      c.set = state_.sets.left();
      c.code = static_cast<int16_t>(v);
    } else {
      c.set = v < 0xA0 ? kSetC1 : state_.sets.right();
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
