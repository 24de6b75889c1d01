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

SourceReader::SourceReader(InputStream& input, const Settings& settings, Diagnostics& diagnostics,
                           std::span<const Builtin> statements, Assembler* owner)
    : statement_table(statements),
      function_table(builtin_functions()),
      input_(input),
      settings_(settings),
      diagnostics_(diagnostics),
      owner_(owner),
      places_(settings.places) {
  if (places_) diagnostics_.show_places(&taken_);
  root_source_.kind = SourceKind::Stdin;
  root_source_.name = "<ROOT>";
  word_.reset(new char[word_capacity_ + kWordSlack]());
}

SourceReader::~SourceReader() = default;

Invocation& SourceReader::prepare_root() {
  given_back_ = nullptr;
  init_invocation(root_, &root_source_);
  root_.assembler = owner_;
  root_.reader = this;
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
  const SourceReader& r = *inv.reader;
  const SourceReader::TableIndex& index = r.index(function);
  const bool ignore_case = r.settings().ignore_case;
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

inline int SourceReader::next_char(Invocation& inv) {
  for (;;) {
    InputSource* const top = settled_top(inv);
    if (top == nullptr) return 0;
    int c;
    if (top->kind == SourceKind::Stdin) {
      c = stdin_ended_ ? -1 : input_.next();
      if (c == 0x1A) input_.end_here();  // Ctrl-Z ends the source
      if (places_ && c > 0 && c != 0x1A) {
        const uint8_t b = static_cast<uint8_t>(c);
        count(&b, &b + 1);
      }
      if (c < 0 || c == 0x1A) {
        stdin_ended_ = true;
        inv.at_line_start = false;
        return 0;
      }
    } else if (top->kind == SourceKind::Memory && top->position != top->end) {
      c = *top->position++;
    } else {
      inv.at_line_start = false;  // the bottom text read to its end, or a routine
      return 0;
    }
    if (c == 0x0D) continue;
    inv.at_line_start = c == 0x0A;
    return c;  // a NUL byte counts as no character
  }
}

InputSource* SourceReader::new_memory_entry() {
  if (free_entries_ == nullptr) {
    try {
      entries_.push_back(std::make_unique<InputSource>());
      return entries_.back().get();
    } catch (const std::bad_alloc&) {
      diagnostics_.fatal("allocation memory too small\n");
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
  // The suffix is a line end or a blank, or nothing.
  for (size_t i = 0; i < suffix.size(); ++i) restore_memory_[text.size() + i] = static_cast<uint8_t>(suffix[i]);
}

void SourceReader::push(Invocation& inv, std::string_view text, std::string_view suffix) {
  given_back_ = nullptr;
  if (places_) {
    // A word given back: it is no longer the word taken last.
    given_back_place_ = taken_;
    taken_ = before_taken_;
  }
  const size_t n = text.size() + suffix.size();
  if (n + 1 > kRestoreMemorySize) diagnostics_.fatal("restore memory too small\n");
  // Texts already read to their end go now (read_char would drop them next).
  InputSource* const top = settled_top(inv);
  if (top != nullptr && top->kind == SourceKind::Memory) {
    // The earlier text is not yet read to its end and lives in the same
    // restore memory: keep its unread rest behind the new text, so that
    // copying the new text cannot overwrite it.
    const size_t rest = static_cast<size_t>(top->end - top->position);
    if (n + rest + 1 > kRestoreMemorySize) diagnostics_.fatal("restore memory too small\n");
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
  if (depth_ >= kMaxCallDepth) diagnostics_.fatal("memory too small\n");
  try {
    frames_.push_back(std::make_unique<CallFrame>());
  } catch (const std::bad_alloc&) {
    diagnostics_.fatal("memory too small\n");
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
  c.assembler = owner_;
  c.reader = this;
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

int read_char(Invocation& inv) { return inv.reader->next_char(inv); }

void SourceReader::grow_word() {
  const size_t capacity = word_capacity_ * 2;
  char* bigger = new (std::nothrow) char[capacity + kWordSlack];
  if (bigger == nullptr) diagnostics_.fatal("memory too small\n");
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
  const uint32_t r = static_cast<uint32_t>(_mm_movemask_epi8(rare));
  return {static_cast<uint32_t>(_mm_movemask_epi8(delim)) | r, r};
}
#endif

}  // namespace

void SourceReader::classify_block(const uint8_t* p) {
#if defined(__SSE2__)
  uint64_t ends = 0, rare = 0;
  for (unsigned i = 0; i < kBlock / 16; ++i) {
    const WindowMasks m = classify_window(p + 16 * i);
    ends |= uint64_t{m.ends} << (16 * i);
    rare |= uint64_t{m.rare} << (16 * i);
  }
  block_ = reinterpret_cast<uintptr_t>(p);
  block_fill_ = input_.fills();
  block_ends_ = ends;
  block_rare_ = rare;
#else
  (void)p;
#endif
}

// A word of standard input that the classified block shows between plain
// delimiters (no CR, NUL or Ctrl-Z), starting at the cursor; false when the
// byte-by-byte reader must decide.
[[gnu::always_inline]] inline bool SourceReader::find_plain_word(PlainWord* word) {
#if defined(__SSE2__)
  const uint8_t* const c = input_.ahead();
  uint64_t off = reinterpret_cast<uintptr_t>(c) - block_;
  if (block_fill_ != input_.fills() || off > kBlock - 16) {
    if (input_.ahead_size() < kBlockReach) return false;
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
        word->start = c + first;
        word->length = length;
        word->advance = stop + 1;
        word->line_end = c[stop] == 0x0A;
        return true;
      }
    }
    // The word, or the delimiters before it, reach the end of the block:
    // once more from the cursor.
    if (off == 0 || input_.ahead_size() < kBlockReach) return false;
    classify_block(c);
    off = 0;
  }
#else
  (void)word;
  return false;
#endif
}

// The word found into the word buffer, as scan_word leaves it.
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
  // A word just given back, not yet read: it is still the word in the word
  // buffer, and the delimiter after it in the text says the line start.
  if (InputSource* const g = given_back_) {
    given_back_ = nullptr;
    if (inv.sources == g && g->position == given_back_at_) {
      g->position += word_length_ + 1;
      inv.at_line_start = given_back_line_end_;
      if (places_) word_from_memory();
      return word_length_;
    }
  }
  // A word among plain delimiters of standard input, as the classified
  // block shows it; everything else is scanned byte by byte.
  const InputSource* top = settled_top(inv);
  PlainWord found;
  if (top != nullptr && top->kind == SourceKind::Stdin && find_plain_word(&found)) {
    store_word(found);
    inv.at_line_start = found.line_end;
    if (places_) {
      const uint8_t* const a = input_.ahead();
      count(a, found.start);
      word_starts_here();
      count(found.start, a + found.advance);
    }
    input_.skip(found.advance);
    return found.length;
  }
  if (places_ && top != nullptr && top->kind == SourceKind::Memory) word_from_memory();
  return scan_word(inv);
}

void SourceReader::count(const uint8_t* p, const uint8_t* end) {
  for (; p < end; ++p) {
    const uint8_t b = *p;
    if (b == 0x0A) {
      ++line_;
      column_ = 1;
      trail_ = false;
    } else if (trail_) {
      trail_ = false;
    } else if (b != 0x0D) {
      ++column_;
      trail_ = (b >= 0x81 && b <= 0x9F) || b >= 0xE0;
    }
  }
}

void SourceReader::word_starts_here() {
  before_taken_ = taken_;
  taken_ = Place{line_, column_};
}

void SourceReader::word_from_memory() {
  before_taken_ = taken_;
  taken_ = given_back_place_;
}

size_t SourceReader::scan_word(Invocation& inv) {
  size_t n = 0;  // characters stored; 0 while delimiters are skipped
  for (;;) {
    // The bytes of the top entry not yet read: a memory text where it lies,
    // or standard input's buffer.
    InputSource* const top = settled_top(inv);
    if (top == nullptr) break;
    const bool memory = top->kind == SourceKind::Memory;
    std::span<const uint8_t> bytes;
    if (memory) {
      bytes = {top->position, top->end};
    } else if (top->kind == SourceKind::Stdin && !stdin_ended_) {
      bytes = input_.buffered();
      if (bytes.empty()) stdin_ended_ = true;
    }
    if (bytes.empty()) {
      inv.at_line_start = false;  // no character: the end of the input, or a routine
      break;
    }
    const uint8_t* const begin = bytes.data();
    const uint8_t* const end = begin + bytes.size();
    const uint8_t* p = begin;
    if (n == 0) {
      while (p < end && (kCharClass[*p] == kDelimiter || kCharClass[*p] == kDropped)) ++p;
      if (places_ && !memory && p < end) {
        count(begin, p);
        word_starts_here();
      }
    }
    const uint8_t* const counted = n == 0 && places_ && !memory && p < end ? p : begin;
    // Copy in pieces of a bounded size with room made beforehand, so that
    // the copy loop needs no checks.
    const uint8_t* const limit = end - p > 4096 ? p + 4096 : end;
    while (n + static_cast<size_t>(limit - p) + 1 > word_capacity_) grow_word();
    char* const w = word_.get();
    for (;;) {
      while (p < limit && kCharClass[*p] == kWordChar) w[n++] = static_cast<char>(*p++);
      // Ctrl-Z ends standard input only; in a memory text it is a character.
      if (p == limit || !memory || *p != 0x1A) break;
      w[n++] = static_cast<char>(*p++);
    }
    if (p == limit) {
      // The word may go on: after the memory text, or after a refill.
      if (memory) {
        top->position = p;
      } else {
        if (places_) count(counted, p);
        input_.skip(static_cast<size_t>(p - begin));
      }
      continue;
    }
    const uint8_t b = *p;
    if (memory) {
      top->position = p + 1;
    } else {
      if (places_ && kCharClass[b] != kEndOfInput) count(counted, p + 1);
      input_.skip(static_cast<size_t>(p + 1 - begin));
    }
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

size_t read_word(Invocation& inv) { return inv.reader->next_word(inv); }

std::string_view word_text(const Invocation& inv) {
  const SourceReader& r = *inv.reader;
  return std::string_view(r.word_.get(), r.word_length_);
}

void push_text(Invocation& inv, std::string_view text) {
  inv.reader->push(inv, text, {});
}

inline int SourceReader::text_char(Invocation& inv) {
  const bool starts_line = inv.at_line_start;
  const int c = next_char(inv);
  if (c == 0) return -1;
  if (c != '.' || !starts_line) return c;
  return dot_at_line_start(inv);
}

// A "." at a line start: -1 when the line is ".command" and a delimiter,
// else "." with the characters read after it given back.
int SourceReader::dot_at_line_start(Invocation& inv) {
  char ahead[8];
  size_t n = 0;
  while (n < sizeof ahead) {
    const int d = next_char(inv);
    if (d == 0) break;
    ahead[n++] = static_cast<char>(d);
  }
  if (n == sizeof ahead && kIsDelimiter[static_cast<uint8_t>(ahead[7])]) {
    char line[8] = {'.'};
    std::memcpy(line + 1, ahead, 7);
    if (names_equal(std::string_view(line, 8), kCommandLine, settings_.ignore_case)) return -1;
  }
  if (n > 0) push(inv, std::string_view(ahead, n), {});
  return '.';
}

int read_text_char(Invocation& inv) { return inv.reader->text_char(inv); }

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
  SourceReader& r = *root.reader;
  root.statements = r.statement_table;
  root.functions = r.function_table;
  r.statement_index_.build(r.statement_table);
  r.function_index_.build(r.function_table);
}

Invocation& root_of(Invocation& inv) {
  Invocation* p = &inv;
  while (p->parent != nullptr) p = p->parent;
  return *p;
}

void pop_sources(Invocation& inv) {
  SourceReader& r = *inv.reader;
  while (inv.sources != nullptr && inv.sources->below != nullptr) {
    InputSource* e = inv.sources;
    inv.sources = e->below;
    r.discard(e);
  }
}


void run_invocation(Invocation& inv) {
  if (inv.sources != nullptr && inv.sources->kind == SourceKind::Builtin) {
    if (inv.sources->routine != nullptr) inv.sources->routine(inv);
  } else {
    SourceReader& r = *inv.reader;
    for (size_t n; (n = r.next_word(inv)) != 0;) {
      const Builtin* row = lookup(inv, std::string_view(r.word_.get(), n), false);
      if (row == nullptr) {
        // The rest of the source is not read.
        r.diagnostics_.report_error("error: '%s' in procedure %s\n", r.word_.get(),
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
    inv.reader->diagnostics_.fatal("memory too small\n");
  }
}

namespace {

// The value of a plain decimal word of at most eight digits that does not
// begin with "0" (or is "0"), as parse_number gives it; false for any other
// word.
inline bool plain_decimal(const char* w, size_t n, Operand* value) {
  if (n > 8 || (w[0] == '0' && n > 1)) return false;
  uint32_t v = 0;  // at most 99999999
  for (size_t i = 0; i < n; ++i) {
    const uint32_t d = static_cast<uint8_t>(w[i]) - uint32_t{'0'};
    if (d > 9) return false;
    v = v * 10 + d;
  }
  *value = v >= 32768 ? 0 : from_int(static_cast<int>(v));
  return true;
}

}  // namespace

// The value of the word just read from caller's input into the word buffer:
// read_parameter's steps after read_word. False when the word is no number
// and names no function: it is then given back. Inline up to the plain
// decimal word, the common operand.
[[gnu::always_inline]] inline bool SourceReader::word_value(Invocation& caller, size_t n, Operand* value) {
  const std::string_view word(word_.get(), n);
  // A root whose indexed function table has no name that begins like the
  // word (the usual case for a number) needs no lookup.
  const bool may_name_function = caller.parent != nullptr || !function_index_.covers(caller.functions) ||
                                 function_index_.may_begin(static_cast<uint8_t>(word[0]));
  if (const Builtin* function = may_name_function ? lookup(caller, word, true) : nullptr) {
    // The function reads its own operands from the caller's input: the
    // words after its name.
    *value = call_function(*function, caller);
    return true;
  }
  return plain_decimal(word.data(), n, value) || number_or_give_back(caller, word, value);
}

bool SourceReader::number_or_give_back(Invocation& caller, std::string_view word, Operand* value) {
  if (evaluate_word(word, value)) return true;
  // Not a number (this includes parameter references, "$" and a digit:
  // no argument carries the name they look for). The word is given back
  // and ends the operand list. It is followed by a blank, or by a line
  // end when a line end ended it, so that it is read again as it stood: a
  // "*" alone on its line stays an empty comment instead of taking the
  // next line with it.
  const bool line_end = caller.at_line_start;
  push(caller, word, line_end ? "\n" : " ");
  if (reuse_given_back_words) {
    given_back_ = caller.sources;
    given_back_at_ = given_back_->position;
    given_back_line_end_ = line_end;
  }
  *value = 0;
  return false;
}

[[gnu::always_inline]] inline void SourceReader::add_operand(Invocation& inv, Operand value, bool present) {
  if (!inv.arguments.push_back(Argument{value, ArgumentKind::Parameter, present, "<PARA>"})) {
    diagnostics_.fatal("memory too small\n");
  }
}

// In character mode: the next character of the caller's input as an
// operand value; at the end of the text character mode ends.
[[gnu::always_inline]] inline bool SourceReader::text_operand(Invocation& inv, Operand* value) {
  const int c = text_char(*inv.parent);
  if (c < 0) {
    inv.character_mode = false;
    *value = 0;
    return false;
  }
  *value = from_int(c);
  return true;
}

// read_parameter, with the value obtained (0 when none).
[[gnu::always_inline]] inline bool SourceReader::read_operand(Invocation& inv, Operand* out) {
  if (inv.parent == nullptr) return false;
  Invocation& caller = *inv.parent;
  Operand value = 0;
  bool present;
  if (inv.character_mode) {
    present = text_operand(inv, &value);
  } else {
    const size_t n = next_word(caller);
    present = n != 0 && word_value(caller, n, &value);
  }
  add_operand(inv, value, present);
  *out = value;
  return present;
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
  return inv.reader->read_operand(inv, &v);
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
  SourceReader& r = *inv.reader;
  Operand last = 0;
  for (; seen < n; ++seen) {
    if (!r.read_operand(inv, &last)) return false;
  }
  if (value != nullptr) *value = last;
  return true;
}

int take_text_char(Invocation& inv) {
  Operand v;
  if (inv.character_mode && inv.parent != nullptr && inv.arguments.empty()) {
    // Operand 1 would be read and dropped at once; only an end marker stays.
    SourceReader& r = *inv.reader;
    if (r.text_operand(inv, &v)) return int_part(v) & 0xFF;
    r.add_operand(inv, 0, false);
    return -1;
  }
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
      SourceReader& r = *inv.reader;
      while (k < count && r.read_operand(inv, &values[k])) ++k;
    } else {
      while (k < count && get_operand_slow(inv, k + 1, &values[k])) ++k;
    }
  }
  for (int i = k; i < count; ++i) values[i] = 0;
  return k;
}

}  // namespace pixasm
