// The reader's shortcuts against the ways they shorten, on the same
// sources in process: words taken from a classified block of standard input
// against words scanned byte by byte (the source handed over in pieces too
// small to classify), given-back words taken from the word buffer against
// given-back words scanned again, hashed table lookups against row-by-row
// search, and decimal operands converted in place against parse_number.
// The sources are generated: statements of the real table with numbers,
// functions, comments, text, long words and the bytes the reader treats
// apart (CR, LF, NUL, Ctrl-Z), some longer than the 64 KiB read buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "asm/source.h"
#include "asm/statements.h"
#include "tests/asm/asm_test_helpers.h"
#include "tests/support/test_support.h"

namespace pixasm {
namespace {

using testing_support::hex;

class SourceMaker {
 public:
  explicit SourceMaker(uint32_t seed) : rnd_(seed) {}

  std::string source(size_t size) {
    std::string s;
    while (s.size() < size) {
      statement(&s);
      s += pick({"\n", "\n", "\r\n", " ", "\n\n", "\t"});
      if (below(25) == 0) s += std::string(60 + below(90), ' ');  // words across block ends
    }
    // Now and then the end: NUL where a statement is due ends the run, and
    // Ctrl-Z ends the source; what follows is not read.
    // A word that names no statement ends it too.
    switch (below(9)) {
      case 0: s += std::string(1, '\0') + "cs\n"; break;
      case 1: s += "\x1a" "cs\n"; break;
      case 2: s += "cs " + from("abcdefghijklmnopqrstuvwxyz$.", 1 + below(300)) + " cs\n"; break;
      default: break;
    }
    return s;
  }

  std::string number() {
    switch (below(13)) {
      case 0: return std::to_string(below(100000));
      case 1: return pick({"32767", "32768", "32769", "65535", "99999", "10000", "12345", "0", "1"});
      case 2: return digits(1 + below(11));
      case 3: return "0x" + from("0123456789abcdefABCDEF", below(6));
      case 4: return "0" + from("01234567", below(7));
      case 5: return std::to_string(below(300)) + "." + digits(below(7));
      case 6: return pick({"-", "+", "--", "+-"}) + std::to_string(below(300));
      case 7: return pick({"-", "+", ".", ".5", "00.5", "0X1F", "08", "12abc", "1.5.7", "-.25", "1e5"});
      case 8: return pick({"add ", "sub "}) + number() + " " + number();
      case 9: return std::string(1 + below(300), '0') + "7";  // long words, read whole
      default: return std::to_string(below(256));
    }
  }

 private:
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rnd_); }
  std::string pick(std::initializer_list<const char*> options) {
    return *(options.begin() + below(options.size()));
  }
  std::string from(std::string_view chars, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += chars[below(chars.size())];
    return s;
  }
  std::string digits(size_t n) { return from("0123456789", n); }

  // How many operands a statement of the first 64 rows reads at most;
  // the drawing statements, any number.
  static size_t most_operands(std::string_view name) {
    struct Most {
      std::string_view name;
      size_t count;
    };
    static constexpr Most kMost[] = {
        {"apb", 0},     {"apf", 0},     {"apd", 0},      {"apu", 0},         {"apr", 0},
        {"aph", 0},     {"cs", 0},      {"can", 0},      {"bel", 0},         {"small", 0},
        {"medium", 0},  {"normal", 0},  {"wheight", 0},  {"wsize", 0},       {"aps", 2},
        {"nsr", 2},     {"domain", 5},  {"text", 8},     {"texture", 5},     {"setcolor", 3},
        {"wait", 1},    {"reset", 9},   {"field", 4},    {"selectcolor", 2},
    };
    for (const Most& m : kMost) {
      if (m.name == name) return m.count;
    }
    return 10;
  }

  std::string text() {
    std::string s;
    for (size_t i = below(12); i > 0; --i) {
      switch (below(5)) {
        case 0: s += pick({"\x93\xfa\x96\x7b", "\xb1\xb2", "\x88\x9f", "\x81\x40", "\x80", "\xfc\xfc"}); break;
        case 1: {
          // Any byte but NUL, LF and Ctrl-Z, which would end the text.
          const char c = static_cast<char>(1 + below(255));
          s += c == '\n' || c == '\x1a' ? '\r' : c;
          break;
        }
        default: s += pick({"A", "hello", " ", "\"", ".", "x"});
      }
    }
    return s;
  }

  void statement(std::string* s) {
    const std::span<const Builtin> table = builtin_statements();
    switch (below(24)) {
      case 0: *s += "type \"" + text() + pick({"\n", "\r\n", "\n.command\n"}); return;
      case 1:
        // After "cs": in an operand list ".text" would be a number.
        *s += "cs\n.text" + pick({"\n", " rest\n"});
        for (size_t i = 1 + below(3); i > 0; --i) {
          *s += pick({"", ".commander\n", ".\n", "..\n", " .command\n"}) + text() + "\n";
        }
        *s += ".command\n";
        return;
      case 2: *s += "* " + text() + "\n"; return;
      case 3: *s += "*\n"; return;
      case 4:
        *s += pick({"\r", "\n", "\r\n", "\r\r"});  // CR and LF anywhere
        return;
      case 5: *s += "* " + std::string(1 + below(300), 'q') + "\n"; return;
      case 6: *s += "cs .scale " + pick({"256 256 8", "128 64 4", "100", "0 1", "1 1 1"}); return;
      default: break;
    }
    // A statement of the table after the directives, with no more
    // operands than it takes (one more would end the run).
    const std::string_view name = table[8 + below(56)].name;  // the first 64 rows
    *s += name;
    for (size_t i = below(most_operands(name) + 1); i > 0; --i) {
      *s += below(5) == 0 ? pick({",", "(", ")", "{", "}", "[", "]", "\t", "\n"}) : " ";
      *s += number();
    }
  }

  std::mt19937 rnd_;
};

struct Outcome {
  test::Assembled result;
  bool operator==(const Outcome& o) const {
    return result.code == o.result.code && result.err == o.result.err && result.status == o.result.status;
  }
};

// One run on `source`: whole (0) or handed over `chunk` bytes at a time, with
// or without taking given-back words from the word buffer.
Outcome assemble(const std::string& source, const Settings& settings, size_t chunk, bool reuse_given_back) {
  Outcome r;
  auto input = chunk == 0 ? std::make_unique<InputStream>(source) : std::make_unique<InputStream>(source, chunk);
  auto out = std::make_unique<OutputStream>(&r.result.code);
  auto err = std::make_unique<OutputStream>(&r.result.err);
  {
    auto as = std::make_unique<Assembler>(settings, *input, *out, *err);
    as->reader.reuse_given_back_words = reuse_given_back;
    r.result.status = static_cast<int>(as->run());
  }
  out->flush();
  err->flush();
  return r;
}

TEST(ReaderPaths, ShortcutsAgreeWithTheGeneralWay) {
  SourceMaker maker(20261224);
  for (int i = 0; i < 160; ++i) {
    const size_t size = i % 40 == 0 ? 70000 + 1000 * static_cast<size_t>(i) : 40 + 23 * static_cast<size_t>(i);
    const std::string source = maker.source(size);
    Settings settings;
    settings.eight_bit = i % 2 == 1;
    settings.ignore_case = i % 3 == 1;
    settings.text_mode = i % 11 == 5;
    const Outcome shortcut = assemble(source, settings, 0, true);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{79}}) {
      const Outcome general = assemble(source, settings, chunk, false);
      EXPECT_TRUE(general == shortcut) << "source " << i << " in pieces of " << chunk << ": code "
                                       << hex(general.result.code.substr(0, 200)) << " against "
                                       << hex(shortcut.result.code.substr(0, 200)) << "; messages "
                                       << general.result.err.substr(0, 200) << " against "
                                       << shortcut.result.err.substr(0, 200);
    }
    // Each shortcut alone.
    EXPECT_TRUE(assemble(source, settings, 0, false) == shortcut) << "source " << i << ", words scanned again";
    EXPECT_TRUE(assemble(source, settings, 4096, true) == shortcut) << "source " << i << ", in 4096-byte pieces";
  }
}

// "n": every operand's value in hex, one per line.
void write_operands(Invocation& inv) {
  Operand v;
  while (get_operand(inv, 1, &v)) {
    inv.assembler->out.print("%08x\n", static_cast<uint32_t>(v));
    drop_operands(inv, 1);
  }
}
constexpr Builtin kWriteOperands[] = {{"n", write_operands}};

TEST(ReaderPaths, DecimalOperandsAsParseNumberGivesThem) {
  SourceMaker maker(7);
  std::string source;
  std::string expected;
  char line[16];
  for (int i = 0; i < 6000; ++i) {
    const std::string w = maker.number();
    if (w.find(' ') != std::string::npos) continue;  // a function call
    source += (i % 40 == 0 ? std::string(70, ' ') : std::string()) + "n " + w + (i % 3 == 0 ? "\n" : " ");
    std::snprintf(line, sizeof line, "%08x\n", static_cast<uint32_t>(parse_number(w)));
    expected += line;
  }
  for (size_t chunk : {size_t{0}, size_t{13}}) {
    std::string code, messages;
    auto input = chunk == 0 ? std::make_unique<InputStream>(source) : std::make_unique<InputStream>(source, chunk);
    auto out = std::make_unique<OutputStream>(&code);
    auto err = std::make_unique<OutputStream>(&messages);
    {
      auto as = std::make_unique<Assembler>(Settings{}, *input, *out, *err);
      as->reader.statement_table = kWriteOperands;
      EXPECT_EQ(as->run(), ExitStatus::Ok) << messages;
    }
    out->flush();
    EXPECT_EQ(code, expected) << "in pieces of " << chunk;
  }
}

// "take": characters up to the end of the text through take_text_char, which
// reads them straight when the list is empty; "list": the same through
// get_operand and drop_operands. Both write what they got, and the end.
void take_chars(Invocation& inv) {
  inv.character_mode = true;
  for (int c; (c = take_text_char(inv)) >= 0;) inv.assembler->out.put(static_cast<uint8_t>(c));
  inv.assembler->out.write(inv.character_mode ? "<still>" : "<end>");
}
void list_chars(Invocation& inv) {
  inv.character_mode = true;
  Operand v;
  while (get_operand(inv, 1, &v)) {
    inv.assembler->out.put(static_cast<uint8_t>(int_part(v) & 0xFF));
    drop_operands(inv, 1);
  }
  inv.assembler->out.write(inv.character_mode ? "<still>" : "<end>");
}
constexpr Builtin kTake[] = {{"t", take_chars}, {".command", nullptr}};
constexpr Builtin kList[] = {{"t", list_chars}, {".command", nullptr}};

TEST(ReaderPaths, TextCharactersAsTheOperandListGivesThem) {
  SourceMaker maker(99);
  for (int i = 0; i < 60; ++i) {
    // Text blocks with dot lines, ".command" lines, NUL, CR and given-back words.
    std::string source = maker.source(200 + 97 * static_cast<size_t>(i));
    source = "t\n" + source;
    for (size_t p = source.find(".command"); p != std::string::npos; p = source.find(".command", p + 1)) {
      if (i % 3 == 0) source.insert(p + 8, "\nt x");  // a statement after the text ends, with a given-back word
    }
    std::string outs[2];
    int k = 0;
    for (std::span<const Builtin> table : {std::span<const Builtin>(kTake), std::span<const Builtin>(kList)}) {
      std::string messages;
      auto input = std::make_unique<InputStream>(source);
      auto out = std::make_unique<OutputStream>(&outs[k]);
      auto err = std::make_unique<OutputStream>(&messages);
      {
        auto as = std::make_unique<Assembler>(Settings{}, *input, *out, *err);
        as->reader.statement_table = table;
        as->run();
      }
      out->flush();
      err->flush();
      outs[k] += "|" + messages;
      ++k;
    }
    EXPECT_EQ(hex(outs[0]), hex(outs[1])) << "source " << i;
  }
}

TEST(ReaderPaths, HashedLookupsAgreeWithRowByRowSearch) {
  auto input = std::make_unique<InputStream>(std::string_view());
  std::string out_text, err_text;
  auto out = std::make_unique<OutputStream>(&out_text);
  auto err = std::make_unique<OutputStream>(&err_text);
  for (bool ignore_case : {false, true}) {
    Settings settings;
    settings.ignore_case = ignore_case;
    auto as = std::make_unique<Assembler>(settings, *input, *out, *err);
    Invocation& root = as->reader.prepare_root();
    std::vector<std::string> words = {"", "x", "add", "ADD", "Sub", "subx", "ad", "1", "0x10"};
    for (const Builtin& row : builtin_statements()) {
      std::string name = row.name;
      words.push_back(name);
      words.push_back(name + "x");
      words.push_back(name.substr(0, name.size() - 1));
      for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      words.push_back(name);
      name[0] = static_cast<char>(name[0] >= 'A' && name[0] <= 'Z' ? name[0] + 32 : name[0]);
      words.push_back(name);
    }
    for (const std::string& w : words) {
      EXPECT_EQ(lookup_builtin(root, w, false), find_builtin(w, root.statements, ignore_case)) << w;
      EXPECT_EQ(lookup_builtin(root, w, true), find_builtin(w, root.functions, ignore_case)) << w;
    }
  }
}

}  // namespace
}  // namespace pixasm
