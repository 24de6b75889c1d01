// The source side of the assembler. The root procedure reads the source from
// standard input one word at a time; each word names a built-in statement,
// which runs as a call whose operands are read from the root's input as the
// routine asks for them. A word that ends an operand list is given back
// through the restore memory, so that the statement loop reads it next.
//
// Storage is reused: the word buffer keeps its capacity, call frames (the
// invocation of a statement or function with its argument list) are kept by
// nesting depth, and memory entries go back to a free list.
#include "asm/source.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "asm/assembler.h"

namespace pixasm {

// The invocation of one statement or function call and its input entry.
struct SourceReader::CallFrame {
  Invocation inv;
  InputSource entry;
};

namespace {

constexpr std::string_view kDelimiters = "(),{}[] \t\r\n";

constexpr std::array<bool, 256> make_delimiter_table() {
  std::array<bool, 256> table{};
  for (char c : kDelimiters) table[static_cast<uint8_t>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kIsDelimiter = make_delimiter_table();

// How the word reader treats a byte of standard input's buffer.
enum CharClass : uint8_t { kWordChar = 0, kDelimiter = 1, kDropped = 2, kNoChar = 3, kEndOfInput = 4 };
constexpr std::array<uint8_t, 256> make_class_table() {
  std::array<uint8_t, 256> table{};
  for (char c : kDelimiters) table[static_cast<uint8_t>(c)] = kDelimiter;
  table[0x0D] = kDropped;     // CR never reaches the reader
  table[0x00] = kNoChar;      // NUL reads as no character
  table[0x1A] = kEndOfInput;  // Ctrl-Z ends the source
  return table;
}
constexpr std::array<uint8_t, 256> kCharClass = make_class_table();

constexpr char kCommandLine[] = ".command";  // ends character mode at a line start

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The first eight characters of a name packed into a number, the first in
// the low byte; zero beyond the end. padded: eight bytes may be read.
inline uint64_t name_key(const char* s, size_t n, bool padded) {
  if (padded && std::endian::native == std::endian::little) {
    uint64_t k;
    std::memcpy(&k, s, 8);
    return n >= 8 ? k : k & ((uint64_t{1} << (8 * n)) - 1);
  }
  uint64_t k = 0;
  for (size_t i = 0; i < n && i < 8; ++i) k |= uint64_t{static_cast<uint8_t>(s[i])} << (8 * i);
  return k;
}

// The key with bit 5 of every character set: names that are equal but for
// ASCII case get the same folded key (and so the same hash).
inline uint64_t folded_key(uint64_t key, size_t n) {
  const uint64_t fold = 0x2020202020202020u;
  return key | (n >= 8 ? fold : fold & ((uint64_t{1} << (8 * n)) - 1));
}

inline size_t name_slot(uint64_t folded, size_t n, size_t slots) {
  return static_cast<size_t>(((folded ^ n) * 0x9E3779B97F4A7C15u) >> 55) % slots;
}

// "add" and "sub": operand 2 is asked for first, which reads operands 1 and
// 2 in that order; without operand 2 the result is 0.
void add_or_sub(Invocation& f, bool subtract, const char* name) {
  Operand a = 0;
  Operand b = 0;
  uint32_t result = 0;
  if (get_operand(f, 2, &b) && get_operand(f, 1, &a)) {
    result = subtract ? static_cast<uint32_t>(a) - static_cast<uint32_t>(b)
                      : static_cast<uint32_t>(a) + static_cast<uint32_t>(b);
  }
  append_argument(f, static_cast<Operand>(result), ArgumentKind::Result, name, true);
}

void add_routine(Invocation& f) { add_or_sub(f, false, "add"); }
void sub_routine(Invocation& f) { add_or_sub(f, true, "sub"); }

constexpr std::array<Builtin, 2> kFunctions = {{
    {"add", add_routine},
    {"sub", sub_routine},
}};

// A digit of the base, lower-case letters taken as upper case; -1 if none.
int digit_value(char c, int base) {
  int d;
  if (c >= '0' && c <= '9') {
    d = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    d = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    d = c - 'a' + 10;
  } else {
    return -1;
  }
  return d < base ? d : -1;
}

}  // namespace

std::span<const Builtin> builtin_functions() { return kFunctions; }

bool is_delimiter(int c) { return c >= 0 && c < 256 && kIsDelimiter[static_cast<size_t>(c)]; }

// ---------------------------------------------------------------------------
// SourceReader

SourceReader::SourceReader(Assembler& as)
    : statement_table(builtin_statements()), function_table(builtin_functions()), as_(as), input_(as.input) {
  root_source_.kind = SourceKind::Stdin;
  root_source_.name = "<ROOT>";
  word_.reset(new char[word_capacity_ + kWordSlack]());
}

SourceReader::~SourceReader() = default;

Invocation& SourceReader::prepare_root() {
  given_back_ = nullptr;
  init_invocation(root_, &root_source_);
  root_.assembler = &as_;
  link_builtins(root_);
  return root_;
}

void SourceReader::TableIndex::build(std::span<const Builtin> table) {
  table_ = table;
  indexed_ = table.size() <= kMaxRows;
  if (!indexed_) return;
  for (int16_t& slot : slots_) slot = -1;
  for (bool& f : first_chars_) f = false;
  lengths_seen_ = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string_view name = table[i].name;
    lengths_[i] = name.size();
    lengths_seen_ |= name.size() < 63 ? uint64_t{1} << name.size() : ~uint64_t{0};
    keys_[i] = name_key(name.data(), name.size(), false);
    folded_keys_[i] = folded_key(keys_[i], name.size());
    if (name.empty()) continue;
    // Either case: the lookup decides with names_equal.
    first_chars_[static_cast<uint8_t>(name[0])] = true;
    first_chars_[static_cast<uint8_t>(ascii_lower(name[0]))] = true;
    first_chars_[static_cast<uint8_t>(ascii_upper(name[0]))] = true;
  }
  // From the last row: where names could collide, the later row is met first.
  for (size_t i = table.size(); i-- > 0;) {
    size_t k = name_slot(folded_keys_[i], lengths_[i], kSlots);
    while (slots_[k] >= 0) k = (k + 1) % kSlots;
    slots_[k] = static_cast<int16_t>(i);
  }
}

[[gnu::always_inline]] inline const Builtin* SourceReader::TableIndex::find_hashed(
    std::string_view word, bool ignore_case, bool padded) const {
  const size_t n = word.size();
  const uint64_t key = name_key(word.data(), n, padded);
  const uint64_t folded = folded_key(key, n);
  for (size_t k = name_slot(folded, n, kSlots); slots_[k] >= 0; k = (k + 1) % kSlots) {
    const size_t i = static_cast<size_t>(slots_[k]);
    if (lengths_[i] != n) continue;
    const char* name = table_[i].name;
    if (ignore_case) {
      if (folded_keys_[i] == folded && names_equal(word, std::string_view(name, n), true)) return &table_[i];
    } else if (keys_[i] == key && (n <= 8 || std::memcmp(word.data() + 8, name + 8, n - 8) == 0)) {
      return &table_[i];
    }
  }
  return nullptr;
}

namespace {

// lookup_builtin for the statement loop and the operand reader, where it
// runs once a word.
[[gnu::always_inline]] inline const Builtin* lookup(Invocation& inv, std::string_view word,
                                                   bool function) {
  const SourceReader& r = inv.assembler->reader;
  const SourceReader::TableIndex& index = r.index(function);
  const bool ignore_case = inv.assembler->settings.ignore_case;
  const bool padded = word.data() == r.word_data();
  for (Invocation* p = &inv; p != nullptr; p = p->parent) {
    std::span<const Builtin> table = function ? p->functions : p->statements;
    const Builtin* row = index.covers(table) ? index.find(word, ignore_case, padded)
                                             : find_builtin(word, table, ignore_case);
    if (row != nullptr) return row;
  }
  return nullptr;
}

}  // namespace

const Builtin* lookup_builtin(Invocation& inv, std::string_view word, bool function) {
  return lookup(inv, word, function);
}

int SourceReader::next_char_general(Invocation& inv) {
  for (;;) {
    InputSource* top = inv.sources;
    if (top == nullptr) return 0;
    inv.at_line_start = false;
    while (top->kind == SourceKind::Memory && top->position == top->end && top->below != nullptr) {
      inv.sources = top->below;
      discard(top);
      top = inv.sources;
    }
    int c;
    if (top->kind == SourceKind::Stdin) {
      if (stdin_ended_) return 0;
      c = input_.get();
      if (c < 0) {
        stdin_ended_ = true;
        return 0;
      }
    } else if (top->kind == SourceKind::Memory) {
      if (top->position == top->end) return 0;
      c = *top->position++;
    } else {
      return 0;  // a routine yields no characters
    }
    if (c == 0x0D) continue;
    if (c == 0x0A) inv.at_line_start = true;
    return c;  // a NUL byte counts as no character
  }
}

// The top entry of inv's stack once the memory texts read to their end are
// gone, as every read drops them first.
[[gnu::always_inline]] inline InputSource* SourceReader::settled_top(Invocation& inv) {
  InputSource* top = inv.sources;
  while (top != nullptr && top->kind == SourceKind::Memory && top->position == top->end &&
         top->below != nullptr) {
    inv.sources = top->below;
    discard(top);
    top = inv.sources;
  }
  return top;
}

// The common case inline: a byte of standard input's buffer that is no CR
// and no Ctrl-Z.
inline int SourceReader::next_char(Invocation& inv) {
  InputSource* top = settled_top(inv);
  if (top != nullptr && top->kind == SourceKind::Stdin && input_.available() != 0) {
    const uint8_t c = *input_.cursor();
    if (c != 0x0D && c != 0x1A) {
      input_.take(1);
      inv.at_line_start = c == 0x0A;
      return c;
    }
  }
  return next_char_general(inv);
}

InputSource* SourceReader::new_memory_entry() {
  if (free_entries_ == nullptr) {
    try {
      entries_.push_back(std::make_unique<InputSource>());
      return entries_.back().get();
    } catch (const std::bad_alloc&) {
      as_.fatal("allocation memory too small\n");
    }
  }
  InputSource* e = free_entries_;
  free_entries_ = e->below;
  return e;
}

void SourceReader::discard(InputSource* entry) {
  if (entry == given_back_) given_back_ = nullptr;
  if (entry->kind == SourceKind::Memory) {
    entry->below = free_entries_;  // the free list runs through below
    free_entries_ = entry;
  }
}

void SourceReader::copy_text(std::string_view text, std::string_view suffix) {
  if (!text.empty()) std::memcpy(restore_memory_, text.data(), text.size());
  if (!suffix.empty()) std::memcpy(restore_memory_ + text.size(), suffix.data(), suffix.size());
}

void SourceReader::push(Invocation& inv, std::string_view text, std::string_view suffix) {
  given_back_ = nullptr;
  const size_t n = text.size() + suffix.size();
  if (n + 1 > kRestoreMemorySize) as_.fatal("restore memory too small\n");
  // Texts already read to their end go now (read_char would drop them next).
  while (inv.sources != nullptr && inv.sources->kind == SourceKind::Memory &&
         inv.sources->position == inv.sources->end && inv.sources->below != nullptr) {
    InputSource* e = inv.sources;
    inv.sources = e->below;
    discard(e);
  }
  InputSource* top = inv.sources;
  if (top != nullptr && top->kind == SourceKind::Memory) {
    // The earlier text is not yet read to its end and lives in the same
    // restore memory: keep its unread rest behind the new text, so that
    // copying the new text cannot overwrite it.
    const size_t rest = static_cast<size_t>(top->end - top->position);
    if (n + rest + 1 > kRestoreMemorySize) as_.fatal("restore memory too small\n");
    if (rest > 0) std::memmove(restore_memory_ + n, top->position, rest);
    copy_text(text, suffix);
    restore_memory_[n + rest] = 0;
    top->position = restore_memory_;
    top->end = restore_memory_ + n + rest;
    return;
  }
  copy_text(text, suffix);
  restore_memory_[n] = 0;
  InputSource* e = new_memory_entry();
  e->kind = SourceKind::Memory;
  e->below = top;
  e->position = restore_memory_;
  e->end = restore_memory_ + n;
  e->routine = nullptr;
  e->name = top != nullptr ? top->name : "";
  inv.sources = e;
}

void SourceReader::add_frame() {
  if (depth_ >= kMaxCallDepth) as_.fatal("memory too small\n");
  try {
    frames_.push_back(std::make_unique<CallFrame>());
  } catch (const std::bad_alloc&) {
    as_.fatal("memory too small\n");
  }
}

// A call of row on behalf of parent: its invocation on the routine's entry,
// as init_invocation sets it up.
inline SourceReader::CallFrame& SourceReader::enter_call(const Builtin& row, Invocation* parent) {
  if (depth_ >= frames_.size()) add_frame();
  CallFrame& f = *frames_[depth_++];
  f.entry.below = nullptr;
  f.entry.kind = SourceKind::Builtin;
  f.entry.position = nullptr;
  f.entry.end = nullptr;
  f.entry.routine = row.routine;
  f.entry.name = row.name;
  Invocation& c = f.inv;
  c.assembler = &as_;
  c.parent = parent;
  c.sources = &f.entry;
  c.arguments.clear();
  c.statements = {};
  c.functions = {};
  c.character_mode = false;
  c.at_line_start = false;
  return f;
}

// enter_call, run_invocation of the call, leave_call.
[[gnu::always_inline]] inline void SourceReader::run_call(const Builtin& row, Invocation* parent) {
  CallFrame& f = enter_call(row, parent);
  Invocation& c = f.inv;
  if (row.routine != nullptr) row.routine(c);
  if (c.sources != nullptr && c.sources->below != nullptr) pop_sources(c);
  leave_call();
}

inline void SourceReader::leave_call() { frames_[--depth_]->inv.arguments.clear(); }

// ---------------------------------------------------------------------------
// Characters and words

int read_char(Invocation& inv) { return inv.assembler->reader.next_char(inv); }

void SourceReader::grow_word() {
  const size_t capacity = word_capacity_ * 2;
  char* bigger = new (std::nothrow) char[capacity + kWordSlack];
  if (bigger == nullptr) as_.fatal("memory too small\n");
  std::memcpy(bigger, word_.get(), word_capacity_);
  word_.reset(bigger);
  word_capacity_ = capacity;
}

namespace {

#if defined(__SSE2__)
// kWordMasks + 16 - n: n bytes of 0xFF, then zeros.
alignas(16) constexpr uint8_t kWordMasks[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// The word characters of 16 bytes of standard input: bit i of `ends` is set
// when byte i is no word character, and of `rare` when it is a CR, NUL or
// Ctrl-Z, which the scalar reader handles.
struct WindowMasks {
  uint32_t ends;
  uint32_t rare;
  uint32_t digits;  // "0"-"9"
};
inline WindowMasks classify_window(const uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  auto eq = [](__m128i a, int c) { return _mm_cmpeq_epi8(a, _mm_set1_epi8(static_cast<char>(c))); };
  // "(" and ")" differ in bit 0 only; "[" "{" and "]" "}" in bit 5 only.
  const __m128i round = _mm_or_si128(v, _mm_set1_epi8(1));
  const __m128i square = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xDF)));
  __m128i delim = _mm_or_si128(eq(v, ' '), eq(v, '\n'));
  delim = _mm_or_si128(delim, _mm_or_si128(eq(v, '\t'), eq(v, ',')));
  delim = _mm_or_si128(delim, eq(round, ')'));
  delim = _mm_or_si128(delim, _mm_or_si128(eq(square, '['), eq(square, ']')));
  const __m128i rare = _mm_or_si128(_mm_or_si128(eq(v, 0x00), eq(v, 0x0D)), eq(v, 0x1A));
  const __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                       _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
  const uint32_t r = static_cast<uint32_t>(_mm_movemask_epi8(rare));
  return {static_cast<uint32_t>(_mm_movemask_epi8(delim)) | r, r,
          static_cast<uint32_t>(_mm_movemask_epi8(digits))};
}
#endif

}  // namespace

void SourceReader::classify_block(const uint8_t* p) {
#if defined(__SSE2__)
  uint64_t ends = 0, rare = 0, digits = 0;
  for (unsigned i = 0; i < kBlock / 16; ++i) {
    const WindowMasks m = classify_window(p + 16 * i);
    ends |= uint64_t{m.ends} << (16 * i);
    rare |= uint64_t{m.rare} << (16 * i);
    digits |= uint64_t{m.digits} << (16 * i);
  }
  block_ = reinterpret_cast<uintptr_t>(p);
  block_fill_ = input_.fills();
  block_ends_ = ends;
  block_rare_ = rare;
  block_digits_ = digits;
#else
  (void)p;
#endif
}

// A word of standard input that the classified block shows between plain
// delimiters (no CR, NUL or Ctrl-Z), starting at the cursor; false when the
// byte-by-byte reader must decide.
[[gnu::always_inline]] inline bool SourceReader::find_plain_word(PlainWord* word) {
#if defined(__SSE2__)
  const uint8_t* const c = input_.cursor();
  uint64_t off = reinterpret_cast<uintptr_t>(c) - block_;
  if (block_fill_ != input_.fills() || off > kBlock - 16) {
    if (input_.available() < kBlockReach) return false;
    classify_block(c);
    off = 0;
  }
  for (;;) {
    const uint64_t ends = block_ends_ >> off;
    const uint64_t rare = block_rare_ >> off;
    const uint64_t starts = ~ends & (off == 0 ? ~uint64_t{0} : (uint64_t{1} << (kBlock - off)) - 1);
    if (starts != 0) {
      const unsigned first = static_cast<unsigned>(__builtin_ctzll(starts));
      const uint64_t after = ends >> first;
      if ((rare & ((uint64_t{1} << first) - 1)) != 0) return false;
      if (after != 0) {
        const unsigned length = static_cast<unsigned>(__builtin_ctzll(after));
        const unsigned stop = first + length;
        if (((rare >> stop) & 1) != 0) return false;
        const uint64_t bits = length == 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
        word->start = c + first;
        word->length = length;
        word->advance = stop + 1;
        word->line_end = c[stop] == 0x0A;
        word->digits = ((block_digits_ >> off >> first) & bits) == bits;
        return true;
      }
    }
    // The word, or the delimiters before it, reach the end of the block:
    // once more from the cursor.
    if (off == 0 || input_.available() < kBlockReach) return false;
    classify_block(c);
    off = 0;
  }
#else
  (void)word;
  return false;
#endif
}

// The word found into the word buffer, as the general reader leaves it.
[[gnu::always_inline]] inline void SourceReader::store_word(const PlainWord& found) {
  char* const w = word_.get();  // room for the longest word of a block
#if defined(__SSE2__)
  if (found.length < 16) {
    // The word and zeros in one store (the block reaches 16 bytes further),
    // so that reading the word back at once is not held up.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(found.start));
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kWordMasks + 16 - found.length));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_and_si128(v, keep));
    word_length_ = found.length;
    return;
  }
#endif
  std::memcpy(w, found.start, found.length);
  w[found.length] = '\0';
  word_length_ = found.length;
}

inline size_t SourceReader::next_word(Invocation& inv) {
  // A word just given back is read again as it was pushed: the word in the
  // word buffer and the delimiter after it.
  if (InputSource* g = given_back_) {
    given_back_ = nullptr;
    if (inv.sources == g && g->position == given_back_at_) {
      g->position += word_length_ + 1;
      inv.at_line_start = given_back_line_end_;
      return word_length_;
    }
  }
  // A word among plain delimiters of standard input, as the classified
  // block shows it; everything else goes the general way.
  const InputSource* top = settled_top(inv);
  PlainWord found;
  if (top != nullptr && top->kind == SourceKind::Stdin && find_plain_word(&found)) {
    store_word(found);
    inv.at_line_start = found.line_end;
    input_.take(found.advance);
    return found.length;
  }
  return next_word_general(inv);
}

size_t SourceReader::next_word_general(Invocation& inv) {
  size_t n = 0;  // characters stored; 0 while delimiters are skipped
  auto room_for = [&](size_t k) {
    while (n + k + 1 > word_capacity_) grow_word();
  };
  for (;;) {
    InputSource* top = inv.sources;
    if (top == nullptr) break;
    if (top->kind == SourceKind::Memory) {
      // Texts read to their end go, as read_char drops them.
      while (top->kind == SourceKind::Memory && top->position == top->end && top->below != nullptr) {
        inv.sources = top->below;
        discard(top);
        top = inv.sources;
      }
    }
    if (top->kind == SourceKind::Memory) {
      // A memory text: scan it where it lies. CR is dropped and NUL ends the
      // word as no character.
      const uint8_t* p = top->position;
      const uint8_t* const end = top->end;
      if (p == end) {  // the bottom entry: no character
        inv.at_line_start = false;
        break;
      }
      if (n == 0) {
        while (p < end && (kIsDelimiter[*p] || *p == 0x0D)) ++p;
      }
      room_for(static_cast<size_t>(end - p));
      char* const w = word_.get();
      while (p < end && !kIsDelimiter[*p] && *p != 0x00) {
        if (*p != 0x0D) w[n++] = static_cast<char>(*p);
        ++p;
      }
      if (p == end) {
        top->position = p;
        continue;  // the word may go on below
      }
      const uint8_t b = *p;
      top->position = p + 1;
      inv.at_line_start = b == 0x0A;
      break;  // a delimiter, or NUL (no character)
    }
    if (top->kind != SourceKind::Stdin) {
      inv.at_line_start = false;  // a routine yields no characters
      break;
    }
    // Standard input, the common case: scan its buffer. Only the byte that
    // ends the word decides the line-start flag.
    const std::span<const uint8_t> buf = stdin_ended_ ? std::span<const uint8_t>() : input_.buffered();
    if (buf.empty()) {
      stdin_ended_ = true;
      inv.at_line_start = false;
      break;
    }
    const uint8_t* const begin = buf.data();
    const uint8_t* const end = begin + buf.size();
    const uint8_t* p = begin;
    if (n == 0) {
      while (p < end && (kCharClass[*p] == kDelimiter || kCharClass[*p] == kDropped)) ++p;
    }
    // Copy in pieces of a bounded size with room made beforehand, so that
    // the copy loop needs no checks.
    const uint8_t* const limit = end - p > 4096 ? p + 4096 : end;
    room_for(static_cast<size_t>(limit - p));
    char* const w = word_.get();
    while (p < limit && kCharClass[*p] == kWordChar) w[n++] = static_cast<char>(*p++);
    if (p == limit) {
      input_.take(static_cast<size_t>(p - begin));  // the word may go on
      continue;
    }
    const uint8_t b = *p;
    input_.take(static_cast<size_t>(p + 1 - begin));
    if (kCharClass[b] == kDropped) continue;  // CR inside a word
    inv.at_line_start = b == 0x0A;
    if (kCharClass[b] == kEndOfInput) {
      input_.end_here();
      stdin_ended_ = true;
    }
    break;  // a delimiter, NUL (no character) or Ctrl-Z (the end)
  }
  word_[n] = '\0';
  word_length_ = n;
  return n;
}

size_t read_word(Invocation& inv) { return inv.assembler->reader.next_word(inv); }

std::string_view word_text(const Invocation& inv) {
  const SourceReader& r = inv.assembler->reader;
  return std::string_view(r.word_.get(), r.word_length_);
}

void push_text(Invocation& inv, std::string_view text) {
  inv.assembler->reader.push(inv, text, {});
}

int read_text_char(Invocation& inv) {
  SourceReader& r = inv.assembler->reader;
  const bool starts_line = inv.at_line_start;
  int c = r.next_char(inv);
  if (c == 0) return -1;
  if (c != '.' || !starts_line) return c;
  // A "." at a line start: is this line ".command" and a delimiter?
  char ahead[8];
  size_t n = 0;
  while (n < sizeof ahead) {
    int d = r.next_char(inv);
    if (d == 0) break;
    ahead[n++] = static_cast<char>(d);
  }
  if (n == sizeof ahead && kIsDelimiter[static_cast<uint8_t>(ahead[7])]) {
    char line[8] = {'.'};
    std::memcpy(line + 1, ahead, 7);
    if (names_equal(std::string_view(line, 8), kCommandLine, inv.assembler->settings.ignore_case))
      return -1;
  }
  if (n > 0) r.push(inv, std::string_view(ahead, n), {});
  return '.';
}

// ---------------------------------------------------------------------------
// Invocations and tables

bool names_equal(std::string_view word, std::string_view name, bool ignore_case) {
  if (word.size() != name.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (word[i] == name[i]) continue;
    if (!ignore_case || ascii_lower(word[i]) != ascii_lower(name[i])) return false;
  }
  return true;
}

const Builtin* find_builtin(std::string_view word, std::span<const Builtin> table,
                            bool ignore_case) {
  if (word.empty()) return nullptr;
  const char first = ascii_lower(word[0]);
  for (size_t i = table.size(); i-- > 0;) {
    const char* name = table[i].name;
    if (name[0] != word[0] && (!ignore_case || ascii_lower(name[0]) != first)) continue;
    if (names_equal(word, name, ignore_case)) return &table[i];
  }
  return nullptr;
}

void init_invocation(Invocation& inv, InputSource* source) {
  inv.parent = nullptr;
  inv.sources = source;
  inv.arguments.clear();
  inv.statements = {};
  inv.functions = {};
  inv.character_mode = false;
  inv.at_line_start = false;
}

void link_builtins(Invocation& root) {
  SourceReader& r = root.assembler->reader;
  root.statements = r.statement_table;
  root.functions = r.function_table;
  r.statement_index_.build(r.statement_table);
  r.function_index_.build(r.function_table);
  r.digit_free_functions_ = nullptr;
  if (r.function_index_.covers(r.function_table)) {
    bool digit_free = true;
    for (uint8_t c = '0'; c <= '9'; ++c) digit_free = digit_free && !r.function_index_.may_begin(c);
    if (digit_free) {
      r.digit_free_functions_ = r.function_table.data();
      r.digit_free_functions_size_ = r.function_table.size();
    }
  }
}

Invocation& root_of(Invocation& inv) {
  Invocation* p = &inv;
  while (p->parent != nullptr) p = p->parent;
  return *p;
}

void pop_sources(Invocation& inv) {
  SourceReader& r = inv.assembler->reader;
  while (inv.sources != nullptr && inv.sources->below != nullptr) {
    InputSource* e = inv.sources;
    inv.sources = e->below;
    r.discard(e);
  }
}

void free_arguments(Invocation& inv) { inv.arguments.clear(); }

void run_invocation(Invocation& inv) {
  if (inv.sources != nullptr && inv.sources->kind == SourceKind::Builtin) {
    if (inv.sources->routine != nullptr) inv.sources->routine(inv);
  } else {
    SourceReader& r = inv.assembler->reader;
    for (size_t n; (n = r.next_word(inv)) != 0;) {
      const Builtin* row = lookup(inv, std::string_view(r.word_.get(), n), false);
      if (row == nullptr) {
        // The rest of the source is not read.
        inv.assembler->report_error("error: '%s' in procedure %s\n", r.word_.get(),
                                    inv.sources->name);
        break;
      }
      r.run_call(*row, &inv);  // operands read but not used are lost with the call
    }
  }
  pop_sources(inv);
}

// ---------------------------------------------------------------------------
// Operands

Operand parse_number(std::string_view w) {
  size_t i = 0;
  bool negative = false;
  for (; i < w.size() && (w[i] == '-' || w[i] == '+'); ++i) {
    if (w[i] == '-') negative = !negative;
  }
  int base = 10;
  if (i < w.size() && w[i] == '0' && !(i + 1 < w.size() && w[i + 1] == '.')) {
    if (i + 1 < w.size() && w[i + 1] == 'x') {  // lower case only
      base = 16;
      i += 2;
    } else {
      base = 8;
      i += 1;
    }
  }
  uint32_t value = 0;
  for (int d; i < w.size() && (d = digit_value(w[i], base)) >= 0; ++i) {
    value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    if (value >= 32768) return 0;
  }
  value <<= 16;
  if (i < w.size() && w[i] == '.') {
    ++i;
    uint64_t fraction = 0;
    uint64_t divisor = 1;
    for (int d; divisor <= 9999 && i < w.size() && (d = digit_value(w[i], base)) >= 0; ++i) {
      fraction = fraction * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
      divisor *= static_cast<uint64_t>(base);
    }
    value += static_cast<uint32_t>(fraction * 65536 / divisor);
  }
  if (negative) value = 0u - value;
  return static_cast<Operand>(value);
}

bool evaluate_word(std::string_view word, Operand* value) {
  if (word.empty()) return false;
  const char c = word[0];
  if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return false;
  *value = parse_number(word);
  return true;
}

bool ArgumentList::make_room() {
  if (head_ > 0) {
    // The front has been dropped: move the rest down.
    std::copy(data_ + head_, data_ + tail_, data_);
    tail_ -= head_;
    head_ = 0;
    return true;
  }
  const size_t capacity = capacity_ * 2;
  Argument* bigger = new (std::nothrow) Argument[capacity];
  if (bigger == nullptr) return false;
  std::copy(data_, data_ + tail_, bigger);
  heap_.reset(bigger);
  data_ = bigger;
  capacity_ = capacity;
  return true;
}

void ArgumentList::drop_mixed(size_t k) {
  Argument* const first = data_ + head_;
  Argument* kept = std::remove_if(first, first + k,
                                  [](const Argument& a) { return a.kind == ArgumentKind::Parameter; });
  kept = std::copy(first + k, data_ + tail_, kept);
  tail_ = static_cast<size_t>(kept - data_);
  leading_ = 0;
  while (head_ + leading_ < tail_ && data_[head_ + leading_].kind == ArgumentKind::Parameter &&
         data_[head_ + leading_].present) {
    ++leading_;
  }
}

void append_argument(Invocation& inv, Operand value, ArgumentKind kind, const char* name,
                     bool present) {
  if (!inv.arguments.push_back(Argument{value, kind, present, name})) {
    inv.assembler->fatal("memory too small\n");
  }
}

namespace {

// The value of a plain decimal word of at most eight digits that does not
// begin with "0" (or is "0"), as parse_number gives it; false for any other
// word. The word lies in a buffer with eight readable bytes.
inline bool plain_decimal(const char* w, size_t n, Operand* value) {
  if (n > 8 || (w[0] == '0' && n > 1) || std::endian::native != std::endian::little) return false;
  uint64_t x;
  std::memcpy(&x, w, 8);
  const uint64_t keep = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
  // The bytes beyond the word read as "0" for the test.
  const uint64_t y = (x & keep) | (0x3030303030303030u & ~keep);
  if ((y & 0xF0F0F0F0F0F0F0F0u) != 0x3030303030303030u ||
      ((y + 0x0606060606060606u) & 0xF0F0F0F0F0F0F0F0u) != 0x3030303030303030u) {
    return false;
  }
  // Digits right-aligned behind leading zeros, the first in the low byte;
  // then pairs, fours and all eight combined.
  uint64_t d = ((x & keep) << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0Fu;
  d = (d * 2561) >> 8;
  d = ((d & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
  d = ((d & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
  const uint32_t v = static_cast<uint32_t>(d);
  *value = v >= 32768 ? 0 : from_int(static_cast<int>(v));
  return true;
}

}  // namespace

// The operand of a word just read from caller's input into the word buffer:
// read_parameter's steps after read_word.
bool SourceReader::word_operand(Invocation& inv, Invocation& caller, size_t n, Operand* out) {
  const std::string_view word(word_.get(), n);
  Operand value = 0;
  bool present = false;
  if (const Builtin* function = lookup(caller, word, true)) {
    // The function reads its own operands from the caller's input: the
    // words after its name.
    value = call_function(*function, caller);
    present = true;
  } else if (plain_decimal(word.data(), n, &value) || evaluate_word(word, &value)) {
    present = true;
  } else {
    // Not a number (this includes parameter references, "$" and a digit:
    // no argument carries the name they look for). The word is given back
    // and ends the operand list. It is followed by a blank, or by a line
    // end when a line end ended it, so that it is read again as it stood: a
    // "*" alone on its line stays an empty comment instead of taking the
    // next line with it.
    give_back_word(caller);
  }
  add_operand(inv, value, present);
  *out = value;
  return present;
}

[[gnu::always_inline]] inline void SourceReader::add_operand(Invocation& inv, Operand value, bool present) {
  if (!inv.arguments.push_back(Argument{value, ArgumentKind::Parameter, present, "<PARA>"})) {
    as_.fatal("memory too small\n");
  }
}

// read_parameter. The common cases inline: a word of standard input among
// plain delimiters, converted at once when it is plain decimal and no
// function name can begin like it; in character mode a byte that is no CR,
// NUL, Ctrl-Z or line-start dot.
[[gnu::always_inline]] inline bool SourceReader::read_operand(Invocation& inv, Operand* out) {
  Invocation* const caller = inv.parent;
  if (caller != nullptr && given_back_ == nullptr) {
    const InputSource* const top = settled_top(*caller);
    if (top != nullptr && top->kind == SourceKind::Stdin) {
      if (inv.character_mode) {
        if (input_.available() != 0) {
          const uint8_t c = *input_.cursor();
          if (c != 0x00 && c != 0x0D && c != 0x1A && !(c == '.' && caller->at_line_start)) {
            input_.take(1);
            caller->at_line_start = c == 0x0A;
            add_operand(inv, from_int(c), true);
            *out = from_int(c);
            return true;
          }
        }
      } else if (PlainWord found; find_plain_word(&found)) {
        // As next_word takes it.
        store_word(found);
        caller->at_line_start = found.line_end;
        input_.take(found.advance);
        if (found.digits && (found.start[0] != '0' || found.length == 1) && digits_name_no_function(*caller) &&
            std::endian::native == std::endian::little) {
          // parse_number of a decimal word: six digits or more, the first
          // not 0, make 32768 or more, which gives 0.
          uint32_t v = 32768;
          if (found.length <= 5) {
            uint64_t d;
            std::memcpy(&d, found.start, 8);  // readable: the block reaches further
            d = (d << (8 * (8 - found.length))) & 0x0F0F0F0F0F0F0F0Fu;
            d = (d * 2561) >> 8;
            d = ((d & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
            v = static_cast<uint32_t>(((d & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32);
          }
          const Operand value = v >= 32768 ? 0 : from_int(static_cast<int>(v));
          add_operand(inv, value, true);
          *out = value;
          return true;
        }
        return word_operand(inv, *caller, found.length, out);
      }
    }
  }
  return read_operand_general(inv, out);
}

bool SourceReader::read_operand_general(Invocation& inv, Operand* out) {
  if (inv.parent == nullptr) return false;
  Invocation& caller = *inv.parent;
  if (!inv.character_mode) {
    if (const size_t n = next_word(caller); n != 0) return word_operand(inv, caller, n, out);
    add_operand(inv, 0, false);
    *out = 0;
    return false;
  }
  const int c = read_text_char(caller);
  if (c < 0) inv.character_mode = false;
  const Operand value = c < 0 ? 0 : from_int(c);
  add_operand(inv, value, c >= 0);
  *out = value;
  return c >= 0;
}

void SourceReader::give_back_word(Invocation& inv) {
  const bool line_end = inv.at_line_start;
  InputSource* const top = inv.sources;
  const size_t n = word_length_;
  if (top != nullptr && top->kind != SourceKind::Memory && n + 2 <= kRestoreMemorySize &&
      free_entries_ != nullptr) {
    // push with nothing to keep below the text and an entry at hand.
    if (n < 16) {
      std::memcpy(restore_memory_, word_.get(), 16);  // both have room beyond
    } else {
      std::memcpy(restore_memory_, word_.get(), n);
    }
    restore_memory_[n] = line_end ? '\n' : ' ';
    restore_memory_[n + 1] = 0;
    InputSource* e = free_entries_;
    free_entries_ = e->below;
    e->kind = SourceKind::Memory;
    e->below = top;
    e->position = restore_memory_;
    e->end = restore_memory_ + n + 1;
    e->routine = nullptr;
    e->name = top->name;
    inv.sources = e;
  } else {
    push(inv, std::string_view(word_.get(), n), line_end ? "\n" : " ");
  }
  given_back_ = inv.sources;
  given_back_at_ = inv.sources->position;
  given_back_line_end_ = line_end;
}

Operand SourceReader::call_function(const Builtin& function, Invocation& caller) {
  CallFrame& call = enter_call(function, &caller);
  run_invocation(call.inv);
  Operand value = 0;
  for (const Argument& a : call.inv.arguments) {
    if (a.kind == ArgumentKind::Result) {
      value = a.value;
      break;
    }
  }
  leave_call();
  return value;
}

bool read_parameter(Invocation& inv) {
  Operand v;
  return inv.assembler->reader.read_operand(inv, &v);
}

bool get_operand_slow(Invocation& inv, int n, Operand* value) {
  if (n < 1) return false;
  const ArgumentList& args = inv.arguments;
  int seen = 0;
  if (args.leading_operands() == args.size()) {
    seen = static_cast<int>(args.size());  // all present parameters, fewer than n
  } else {
    for (const Argument& a : args) {
      if (a.kind != ArgumentKind::Parameter) continue;
      if (!a.present) return false;  // the end marker
      if (++seen == n) {
        if (value != nullptr) *value = a.value;
        return true;
      }
    }
  }
  if (inv.parent == nullptr) return false;
  SourceReader& r = inv.assembler->reader;
  Operand last = 0;
  for (; seen < n; ++seen) {
    if (!r.read_operand(inv, &last)) return false;
  }
  if (value != nullptr) *value = last;
  return true;
}

int SourceReader::quick_text_char(Invocation& inv) {
  Invocation* const caller = inv.parent;
  if (caller == nullptr || given_back_ != nullptr || !inv.character_mode || !inv.arguments.empty()) return -1;
  const InputSource* const top = settled_top(*caller);
  if (top == nullptr || top->kind != SourceKind::Stdin || input_.available() == 0) return -1;
  const uint8_t c = *input_.cursor();
  if (c == 0x00 || c == 0x0D || c == 0x1A || (c == '.' && caller->at_line_start)) return -1;
  // read_operand's quick case; the operand it adds is dropped at once.
  input_.take(1);
  caller->at_line_start = c == 0x0A;
  return c;
}

int take_text_char(Invocation& inv) {
  const int c = inv.assembler->reader.quick_text_char(inv);
  if (c >= 0) return c;
  Operand v;
  if (!get_operand(inv, 1, &v)) return -1;
  drop_operands(inv, 1);
  return int_part(v) & 0xFF;
}

int get_operands(Invocation& inv, int count, Operand* values) {
  const ArgumentList& args = inv.arguments;
  int k = 0;
  while (k < count && static_cast<size_t>(k) < args.leading_operands()) {
    values[k] = args.begin()[k].value;
    ++k;
  }
  if (k < count) {
    if (args.leading_operands() == args.size() && inv.parent != nullptr) {
      // Operand k + 1 and on are read in turn: the list holds exactly k.
      SourceReader& r = inv.assembler->reader;
      while (k < count && r.read_operand(inv, &values[k])) ++k;
    } else {
      while (k < count && get_operand_slow(inv, k + 1, &values[k])) ++k;
    }
  }
  for (int i = k; i < count; ++i) values[i] = 0;
  return k;
}

}  // namespace pixasm
