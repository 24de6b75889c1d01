// The source side of the assembler: input sources and the character and word
// reader, invocations and the built-in tables, the statement loop, and the
// operand interface through which statement routines read their operands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asm/diagnostics.h"
#include "asm/io.h"
#include "asm/operand.h"
#include "asm/settings.h"

namespace pixasm {

class Assembler;
class SourceReader;
struct Invocation;

// A statement or function routine. What it returns is not used.
using Routine = void (*)(Invocation& inv);

enum class SourceKind : uint8_t { Stdin = 1, Memory = 2, Builtin = 3 };

struct InputSource {
  InputSource* below = nullptr;
  SourceKind kind = SourceKind::Stdin;
  const uint8_t* position = nullptr;  // Memory: next character
  const uint8_t* end = nullptr;       // Memory: the terminator
  Routine routine = nullptr;          // Builtin
  const char* name = "";              // shown by "error: '%s' in procedure %s"
};

enum class ArgumentKind : uint8_t { Parameter = 4, Result = 6 };

struct Argument {
  Operand value = 0;
  ArgumentKind kind = ArgumentKind::Parameter;
  bool present = false;
  const char* name = "<PARA>";
};

// An invocation's argument list, in the order the arguments were added. It
// keeps its first arguments in place and grows on the heap only beyond
// them; removing arguments from its front moves nothing.
class ArgumentList {
 public:
  ArgumentList() = default;
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;

  size_t size() const { return tail_ - head_; }
  bool empty() const { return tail_ == head_; }
  Argument* begin() { return data_ + head_; }
  Argument* end() { return data_ + tail_; }
  const Argument* begin() const { return data_ + head_; }
  const Argument* end() const { return data_ + tail_; }
  // How many arguments at the front are parameters with a value: operand n
  // is the n-th argument while n is at most this.
  size_t leading_operands() const { return leading_; }

  void clear() { head_ = tail_ = leading_ = 0; }
  // Adds an argument at the end; false when there is no memory for it.
  [[gnu::always_inline]] bool push_back(const Argument& a) {
    if (tail_ == capacity_ && !make_room()) return false;
    const bool leads = leading_ == tail_ - head_ && a.kind == ArgumentKind::Parameter && a.present;
    data_[tail_++] = a;
    leading_ += leads;
    return true;
  }
  // Removes the parameters among the first count arguments.
  void drop_parameters(size_t count) {
    const size_t k = count < size() ? count : size();
    if (k <= leading_) {
      head_ += k;
      leading_ -= k;
      return;
    }
    drop_mixed(k);
  }

 private:
  static constexpr size_t kInline = 16;
  bool make_room();
  void drop_mixed(size_t k);

  Argument inline_[kInline];
  std::unique_ptr<Argument[]> heap_;
  Argument* data_ = inline_;
  size_t capacity_ = kInline;
  size_t head_ = 0;
  size_t tail_ = 0;
  size_t leading_ = 0;
};

struct Builtin {
  const char* name;  // the keyword, lower case
  Routine routine;
};

struct Invocation {
  SourceReader* reader = nullptr;  // whose input stack and call frames it uses
  Assembler* assembler = nullptr;  // the run the routines work for; the reader only passes it on
  Invocation* parent = nullptr;    // whose input supplies the operands
  InputSource* sources = nullptr;  // top of the input stack
  ArgumentList arguments;
  std::span<const Builtin> statements;  // root only
  std::span<const Builtin> functions;   // root only
  bool character_mode = false;
  bool at_line_start = false;
};

// --- operand interface used by every statement routine ---

// Operand n (n >= 1) of inv, read from the parent's input when not yet read.
bool get_operand_slow(Invocation& inv, int n, Operand* value);
inline bool get_operand(Invocation& inv, int n, Operand* value) {
  if (n >= 1 && static_cast<size_t>(n) <= inv.arguments.leading_operands()) {
    if (value != nullptr) *value = inv.arguments.begin()[n - 1].value;
    return true;
  }
  return get_operand_slow(inv, n, value);
}
// Operands 1..count into values (0 for the missing ones); how many exist.
int get_operands(Invocation& inv, int count, Operand* values);
// In character mode: operand 1 as a character (0-255), removed again as
// drop_operands(inv, 1) removes it; -1 when there is none (the end marker
// stays in the list).
int take_text_char(Invocation& inv);
// Removes the parameters among the first count arguments.
inline void drop_operands(Invocation& inv, int count) {
  if (count > 0) inv.arguments.drop_parameters(static_cast<size_t>(count));
}

// The function table: "add", "sub".
std::span<const Builtin> builtin_functions();

// --- the reader: characters, words and memory texts ---

// The characters that separate words: "(),{}[] \t\r\n".
bool is_delimiter(int c);
// The next character of inv's input, 1..255, or 0 when there is none.
// CR bytes are dropped; LF sets inv.at_line_start.
int read_char(Invocation& inv);
// Reads the next word of inv's input; its length, 0 when the input has no
// further word. The word is word_text(inv) until the next read_word.
size_t read_word(Invocation& inv);
std::string_view word_text(const Invocation& inv);
// Makes text the next input of inv. A text that does not fit in the restore
// memory ends the run with "restore memory too small".
void push_text(Invocation& inv, std::string_view text);
// The next character in character mode, or -1 at the end of the text (end
// of input, NUL, or a line that begins with ".command" and a delimiter).
int read_text_char(Invocation& inv);

// --- invocations and the built-in tables ---

// Equal names; with ignore_case ASCII letters match either case.
bool names_equal(std::string_view word, std::string_view name, bool ignore_case);
// The row of table named word, searched from the last row; nullptr if none.
const Builtin* find_builtin(std::string_view word, std::span<const Builtin> table,
                            bool ignore_case);
// source becomes inv's only input entry; no arguments, no tables, flags clear.
void init_invocation(Invocation& inv, InputSource* source);
// Attaches the run's statement and function tables to root.
void link_builtins(Invocation& root);
// The statement (or function) named word in inv's tables or, failing that,
// in its parents'; nullptr if none.
const Builtin* lookup_builtin(Invocation& inv, std::string_view word, bool function);
// Runs a call (its routine) or a procedure (its statement loop).
void run_invocation(Invocation& inv);
// The root invocation at the end of inv's chain of parents.
Invocation& root_of(Invocation& inv);
// Discards every entry of inv's input stack but the bottom one.
void pop_sources(Invocation& inv);

// --- operands ---

// Reads one more operand of inv from its parent's input into its arguments;
// whether a value was obtained.
bool read_parameter(Invocation& inv);
// Adds an argument at the end of inv's list.
void append_argument(Invocation& inv, Operand value, ArgumentKind kind, const char* name,
                     bool present);
// The value of a number word: signs, base (0x.. hex, 0.. octal, else
// decimal), integer part below 32768, up to four fraction digits.
Operand parse_number(std::string_view word);
// Whether word is a number (begins with a digit, "+", "-" or "."), and its value.
bool evaluate_word(std::string_view word, Operand* value);

// The source-side state of one run: the input stack's memory texts and the
// restore memory they live in, the word buffer, the end-of-input flag, the
// root invocation on its standard-input entry, and the reused invocations of
// statement and function calls.
class SourceReader {
 public:
  static constexpr size_t kRestoreMemorySize = 4096;
  // Calls nested deeper than this (functions within functions) end the run
  // with "memory too small".
  static constexpr size_t kMaxCallDepth = 1024;

  // statements: the statement table to link to the root; owner: what
  // each invocation's `assembler` points to, for the routines.
  SourceReader(InputStream& input, const Settings& settings, Diagnostics& diagnostics,
               std::span<const Builtin> statements, Assembler* owner);
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;
  ~SourceReader();

  // Sets root up on the standard-input entry "<ROOT>" with the built-in tables.
  Invocation& prepare_root();
  Invocation& root() { return root_; }
  // The statement and function tables linked to root; a test may replace
  // them before prepare_root.
  std::span<const Builtin> statement_table;
  std::span<const Builtin> function_table;

  // Whether a word given back and read again at once is taken from the word
  // buffer, where it still is, instead of being scanned again; a test
  // turns this off to compare both ways.
  bool reuse_given_back_words = true;

  // Makes text followed by suffix the next input of inv (see push_text).
  void push(Invocation& inv, std::string_view text, std::string_view suffix);
  // Calls a function on behalf of caller, whose input supplies its
  // operands; the value of its result.
  Operand call_function(const Builtin& function, Invocation& caller);

  // A hash index of a built-in table, so that a word is not compared with
  // every row.
  class TableIndex {
   public:
    void build(std::span<const Builtin> table);
    bool covers(std::span<const Builtin> table) const {
      return indexed_ && table.data() == table_.data() && table.size() == table_.size();
    }
    // Whether a name of the table may begin with the character.
    bool may_begin(uint8_t c) const { return first_chars_[c]; }
    // padded: the word lies in a buffer with at least 8 readable bytes.
    const Builtin* find(std::string_view word, bool ignore_case, bool padded) const {
      // Most operand words are numbers, which no function name begins like,
      // and most other words have a length no function name has.
      if (word.empty() || !first_chars_[static_cast<uint8_t>(word[0])]) return nullptr;
      if (word.size() < 64 && ((lengths_seen_ >> word.size()) & 1) == 0) return nullptr;
      return find_hashed(word, ignore_case, padded);
    }

   private:
    const Builtin* find_hashed(std::string_view word, bool ignore_case, bool padded) const;

    static constexpr size_t kSlots = 512;
    static constexpr size_t kMaxRows = kSlots / 2;  // larger tables are searched row by row
    std::span<const Builtin> table_;
    bool indexed_ = false;
    int16_t slots_[kSlots];
    // Per row: the name's length and its first eight characters packed,
    // as they are and with ASCII letters folded to one case.
    size_t lengths_[kMaxRows];
    uint64_t keys_[kMaxRows];
    uint64_t folded_keys_[kMaxRows];
    bool first_chars_[256];
    uint64_t lengths_seen_ = 0;  // bit n: a name of length n; all bits for a name of 63 or more
  };
  // The index of the statement table or of the function table.
  const TableIndex& index(bool functions) const {
    return functions ? function_index_ : statement_index_;
  }
  // The word buffer, which has room to read beyond the word.
  const char* word_data() const { return word_.get(); }
  const Settings& settings() const { return settings_; }

  // With -Places: the place of the word read last and not given back (a
  // statement, or an operand taken as a number or function), which the
  // messages show. Line 0 until then, and always without -Places.
  const Place& place() const { return taken_; }
  // The place of the word taken before that one (for a point: its X).
  const Place& place_before() const { return before_taken_; }

 private:
  struct CallFrame;
  friend int read_char(Invocation& inv);
  friend size_t read_word(Invocation& inv);
  friend std::string_view word_text(const Invocation& inv);
  friend void push_text(Invocation& inv, std::string_view text);
  friend int read_text_char(Invocation& inv);
  friend void run_invocation(Invocation& inv);
  friend void pop_sources(Invocation& inv);
  friend void link_builtins(Invocation& root);

  friend bool get_operand_slow(Invocation& inv, int n, Operand* value);
  friend int get_operands(Invocation& inv, int count, Operand* values);
  friend bool read_parameter(Invocation& inv);
  friend int take_text_char(Invocation& inv);
  friend void append_argument(Invocation& inv, Operand value, ArgumentKind kind, const char* name,
                              bool present);

  // read_parameter, with the value obtained (0 when none).
  bool read_operand(Invocation& inv, Operand* value);
  bool word_value(Invocation& caller, size_t n, Operand* value);
  bool number_or_give_back(Invocation& caller, std::string_view word, Operand* value);
  bool text_operand(Invocation& inv, Operand* value);
  void add_operand(Invocation& inv, Operand value, bool present);
  InputSource* settled_top(Invocation& inv);
  int next_char(Invocation& inv);
  int text_char(Invocation& inv);
  int dot_at_line_start(Invocation& inv);
  size_t next_word(Invocation& inv);
  // next_word byte by byte, for whatever the classified block does not show.
  size_t scan_word(Invocation& inv);
  void grow_word();
  void copy_text(std::string_view text, std::string_view suffix);
  InputSource* new_memory_entry();
  void discard(InputSource* entry);
  void add_frame();
  CallFrame& enter_call(const Builtin& row, Invocation* parent);
  void run_call(const Builtin& row, Invocation* parent);
  void leave_call();

  InputStream& input_;
  const Settings& settings_;
  Diagnostics& diagnostics_;
  Assembler* const owner_;
  InputSource root_source_;
  Invocation root_;
  bool stdin_ended_ = false;
  // The word and its terminator; grows, never shrinks. kWordSlack bytes
  // beyond the capacity let the reader copy and compare in fixed widths.
  static constexpr size_t kWordSlack = 16;
  size_t word_capacity_ = 256;
  std::unique_ptr<char[]> word_;
  size_t word_length_ = 0;
  // Where the word reader classified standard input's buffer last: bit i
  // of each mask tells about block_[i] (no word character; CR, NUL or
  // Ctrl-Z), while the buffer holds the bytes it held at
  // refill block_fill_.
  struct PlainWord {
    const uint8_t* start;
    unsigned length;
    unsigned advance;  // past the delimiter that ends the word
    bool line_end;     // that delimiter is LF
  };
  static constexpr size_t kBlock = 64;
  static constexpr size_t kBlockReach = kBlock + 16;  // readable bytes it needs
  void classify_block(const uint8_t* p);
  bool find_plain_word(PlainWord* word);
  void store_word(const PlainWord& found);
  uintptr_t block_ = 0;
  uint64_t block_fill_ = ~uint64_t{0};
  uint64_t block_ends_ = 0;
  uint64_t block_rare_ = 0;
  // The memory entry of the word last given back, while it waits unread at
  // given_back_at_.
  InputSource* given_back_ = nullptr;
  const uint8_t* given_back_at_ = nullptr;
  bool given_back_line_end_ = false;
  // Places (with -Places only): standard input's bytes are counted as they
  // are taken, line and column of the next one; a word read from a memory
  // text is the word given back last, at its place.
  void count(const uint8_t* p, const uint8_t* end);
  void word_starts_here();
  void word_from_memory();
  const bool places_;
  uint32_t line_ = 1;
  uint32_t column_ = 1;
  bool trail_ = false;  // the next byte is the second of a two-byte character
  Place taken_;
  Place before_taken_;
  Place given_back_place_;
  TableIndex statement_index_;
  TableIndex function_index_;
  // The restore memory, and room beyond it for copies in fixed widths.
  uint8_t restore_memory_[kRestoreMemorySize + 16];
  std::vector<std::unique_ptr<InputSource>> entries_;  // every memory entry made
  InputSource* free_entries_ = nullptr;  // memory entries not in use, linked through below
  std::vector<std::unique_ptr<CallFrame>> frames_;
  size_t depth_ = 0;
};

}  // namespace pixasm
