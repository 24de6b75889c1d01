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
#include <cstring>
#include <new>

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

uint32_t name_hash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(ascii_lower(c))) * 16777619u;
  return h;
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
    : statement_table(builtin_statements()), function_table(builtin_functions()), as_(as) {
  root_source_.kind = SourceKind::Stdin;
  root_source_.name = "<ROOT>";
  word_.resize(256);
}

SourceReader::~SourceReader() = default;

Invocation& SourceReader::prepare_root() {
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
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string_view name = table[i].name;
    lengths_[i] = name.size();
    if (name.empty()) continue;
    // Either case: the lookup decides with names_equal.
    first_chars_[static_cast<uint8_t>(name[0])] = true;
    first_chars_[static_cast<uint8_t>(ascii_lower(name[0]))] = true;
    first_chars_[static_cast<uint8_t>(ascii_upper(name[0]))] = true;
  }
  // From the last row: where names could collide, the later row is met first.
  for (size_t i = table.size(); i-- > 0;) {
    size_t k = name_hash(table[i].name) % kSlots;
    while (slots_[k] >= 0) k = (k + 1) % kSlots;
    slots_[k] = static_cast<int16_t>(i);
  }
}

const Builtin* SourceReader::TableIndex::find_hashed(std::string_view word, bool ignore_case) const {
  for (size_t k = name_hash(word) % kSlots; slots_[k] >= 0; k = (k + 1) % kSlots) {
    const size_t i = static_cast<size_t>(slots_[k]);
    if (lengths_[i] == word.size() &&
        names_equal(word, std::string_view(table_[i].name, lengths_[i]), ignore_case)) {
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
  for (Invocation* p = &inv; p != nullptr; p = p->parent) {
    std::span<const Builtin> table = function ? p->functions : p->statements;
    const Builtin* row = index.covers(table) ? index.find(word, ignore_case)
                                             : find_builtin(word, table, ignore_case);
    if (row != nullptr) return row;
  }
  return nullptr;
}

}  // namespace

const Builtin* lookup_builtin(Invocation& inv, std::string_view word, bool function) {
  return lookup(inv, word, function);
}

inline int SourceReader::next_char(Invocation& inv) {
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
      c = as_.input.get();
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

InputSource* SourceReader::new_memory_entry() {
  if (free_entries_.empty()) {
    try {
      entries_.push_back(std::make_unique<InputSource>());
      free_entries_.reserve(entries_.size());  // so that discard never allocates
      return entries_.back().get();
    } catch (const std::bad_alloc&) {
      as_.fatal("allocation memory too small\n");
    }
  }
  InputSource* e = free_entries_.back();
  free_entries_.pop_back();
  return e;
}

void SourceReader::discard(InputSource* entry) {
  if (entry->kind == SourceKind::Memory) free_entries_.push_back(entry);
}

void SourceReader::copy_text(std::string_view text, std::string_view suffix) {
  if (!text.empty()) std::memcpy(restore_memory_, text.data(), text.size());
  if (!suffix.empty()) std::memcpy(restore_memory_ + text.size(), suffix.data(), suffix.size());
}

void SourceReader::push(Invocation& inv, std::string_view text, std::string_view suffix) {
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

SourceReader::CallFrame& SourceReader::enter_call(const Builtin& row, Invocation* parent) {
  if (depth_ >= kMaxCallDepth) as_.fatal("memory too small\n");
  if (depth_ == frames_.size()) {
    try {
      frames_.push_back(std::make_unique<CallFrame>());
    } catch (const std::bad_alloc&) {
      as_.fatal("memory too small\n");
    }
  }
  CallFrame& f = *frames_[depth_++];
  f.entry = InputSource{};
  f.entry.kind = SourceKind::Builtin;
  f.entry.routine = row.routine;
  f.entry.name = row.name;
  init_invocation(f.inv, &f.entry);
  f.inv.assembler = &as_;
  f.inv.parent = parent;
  return f;
}

void SourceReader::leave_call() {
  free_arguments(frames_[--depth_]->inv);
}

// ---------------------------------------------------------------------------
// Characters and words

int read_char(Invocation& inv) { return inv.assembler->reader.next_char(inv); }

void SourceReader::grow_word() {
  try {
    word_.resize(word_.size() * 2);
  } catch (const std::bad_alloc&) {
    as_.fatal("memory too small\n");
  } catch (const std::length_error&) {
    as_.fatal("memory too small\n");
  }
}

size_t SourceReader::next_word(Invocation& inv) {
  size_t n = 0;  // characters stored; 0 while delimiters are skipped
  auto room_for = [&](size_t k) {
    while (n + k + 1 > word_.size()) grow_word();
  };
  for (;;) {
    InputSource* top = inv.sources;
    if (top == nullptr || top->kind != SourceKind::Stdin) {
      // A memory text (or nothing): one character at a time.
      const int c = next_char(inv);
      if (c == 0) break;
      if (kIsDelimiter[static_cast<size_t>(c)]) {
        if (n == 0) continue;
        break;
      }
      room_for(1);
      word_[n++] = static_cast<char>(c);
      continue;
    }
    // Standard input, the common case: scan its buffer. Only the byte that
    // ends the word decides the line-start flag.
    const std::span<const uint8_t> buf = stdin_ended_ ? std::span<const uint8_t>() : as_.input.buffered();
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
    char* const w = word_.data();
    while (p < limit && kCharClass[*p] == kWordChar) w[n++] = static_cast<char>(*p++);
    if (p == limit) {
      as_.input.take(static_cast<size_t>(p - begin));  // the word may go on
      continue;
    }
    const uint8_t b = *p;
    as_.input.take(static_cast<size_t>(p + 1 - begin));
    if (kCharClass[b] == kDropped) continue;  // CR inside a word
    inv.at_line_start = b == 0x0A;
    if (kCharClass[b] == kEndOfInput) {
      as_.input.end_here();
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
  return std::string_view(r.word_.data(), r.word_length_);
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
    while (read_word(inv) != 0) {
      const Builtin* row = lookup(inv, word_text(inv), false);
      if (row == nullptr) {
        // The rest of the source is not read.
        inv.assembler->report_error("error: '%s' in procedure %s\n", r.word_.data(),
                                    inv.sources->name);
        break;
      }
      SourceReader::CallFrame& call = r.enter_call(*row, &inv);
      run_invocation(call.inv);
      r.leave_call();  // operands read but not used are lost with the call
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

void append_argument(Invocation& inv, Operand value, ArgumentKind kind, const char* name,
                     bool present) {
  try {
    inv.arguments.push_back(Argument{value, kind, present, name});
  } catch (const std::bad_alloc&) {
    inv.assembler->fatal("memory too small\n");
  }
}

namespace {

// read_parameter with the value it obtained.
bool read_parameter_value(Invocation& inv, Operand* out) {
  if (inv.parent == nullptr) return false;
  Invocation& caller = *inv.parent;
  SourceReader& r = inv.assembler->reader;
  Operand value = 0;
  bool present = false;
  if (inv.character_mode) {
    int c = read_text_char(caller);
    if (c < 0) {
      inv.character_mode = false;
    } else {
      value = from_int(c);
      present = true;
    }
  } else if (read_word(caller) != 0) {
    std::string_view word = word_text(caller);
    if (const Builtin* function = lookup(caller, word, true)) {
      // The function reads its own operands from the caller's input: the
      // words after its name.
      value = r.call_function(*function, caller);
      present = true;
    } else if (evaluate_word(word, &value)) {
      present = true;
    } else {
      // Not a number (this includes parameter references, "$" and a digit:
      // no argument carries the name they look for). The word is given
      // back and ends the operand list. It is followed by a blank, or by a
      // line end when a line end ended it, so that it is read again as it
      // stood: a "*" alone on its line stays an empty comment instead of
      // taking the next line with it.
      r.push(caller, word, caller.at_line_start ? "\n" : " ");
    }
  }
  append_argument(inv, value, ArgumentKind::Parameter, "<PARA>", present);
  if (out != nullptr) *out = value;
  return present;
}

}  // namespace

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

bool read_parameter(Invocation& inv) { return read_parameter_value(inv, nullptr); }

bool get_operand(Invocation& inv, int n, Operand* value) {
  if (n < 1) return false;
  int seen = 0;
  for (const Argument& a : inv.arguments) {
    if (a.kind != ArgumentKind::Parameter) continue;
    if (!a.present) return false;  // the end marker
    if (++seen == n) {
      if (value != nullptr) *value = a.value;
      return true;
    }
  }
  if (inv.parent == nullptr) return false;
  Operand last = 0;
  for (; seen < n; ++seen) {
    if (!read_parameter_value(inv, &last)) return false;
  }
  if (value != nullptr) *value = last;
  return true;
}

int get_operands(Invocation& inv, int count, Operand* values) {
  int k = 0;
  while (k < count && get_operand(inv, k + 1, &values[k])) ++k;
  for (int i = k; i < count; ++i) values[i] = 0;
  return k;
}

void drop_operands(Invocation& inv, int count) {
  if (count <= 0) return;
  auto& args = inv.arguments;
  auto limit = args.begin() + static_cast<std::ptrdiff_t>(std::min(args.size(), static_cast<size_t>(count)));
  auto kept = std::remove_if(args.begin(), limit,
                             [](const Argument& a) { return a.kind == ArgumentKind::Parameter; });
  args.erase(kept, limit);
}

}  // namespace pixasm
