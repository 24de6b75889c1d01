// The source reader, the statement loop and the operand interface, run with
// a statement table of the tests' own whose routines write what they were
// given as text on the code stream.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/source.h"

namespace pixasm {
namespace {

using namespace std::literals;

// An operand as text: the integer part, and the fraction in 1/65536 when
// there is one ("1+32768/65536" is 1.5).
std::string show(Operand v) {
  std::string s = std::to_string(int_part(v));
  if (uint16_t frac = static_cast<uint16_t>(v)) s += "+" + std::to_string(frac) + "/65536";
  return s;
}

void put(Invocation& inv, const std::string& s) { inv.assembler->out.write(s); }

// "s": every operand, walking the open list as the real statements do.
void all_operands(Invocation& inv) {
  std::string s = "s[";
  Operand v;
  for (bool first = true; get_operand(inv, 1, &v); first = false) {
    s += (first ? "" : " ") + show(v);
    drop_operands(inv, 1);
  }
  put(inv, s + "]");
}

// "pair": get_operands with a count of 2: how many, then both values.
void pair(Invocation& inv) {
  Operand v[2] = {123, 456};
  int k = get_operands(inv, 2, v);
  put(inv, "pair[" + std::to_string(k) + " " + show(v[0]) + " " + show(v[1]) + "]");
}

// "three": asks for operand 3 twice, then for operands 1 and 2.
void three(Invocation& inv) {
  Operand v;
  std::string s = "three[";
  s += get_operand(inv, 3, &v) ? show(v) : "-";
  s += get_operand(inv, 3, &v) ? " " + show(v) : " -";
  for (int n = 1; n <= 2; ++n) s += get_operand(inv, n, &v) ? " " + show(v) : " -";
  put(inv, s + "]");
}

// "dropper": reads three operands, drops two, then lists the rest.
void dropper(Invocation& inv) {
  Operand v[3];
  get_operands(inv, 3, v);
  drop_operands(inv, 2);
  all_operands(inv);
}

// "chars": every character up to the end of the text, in character mode.
void chars(Invocation& inv) {
  inv.character_mode = true;
  std::string s = "chars[";
  Operand v;
  while (get_operand(inv, 1, &v)) {
    s += static_cast<char>(int_part(v));
    drop_operands(inv, 1);
  }
  put(inv, s + "]" + (inv.character_mode ? " still in character mode" : ""));
}

// "line": characters up to and including the line end.
void line(Invocation& inv) {
  inv.character_mode = true;
  std::string s = "line[";
  Operand v;
  while (get_operand(inv, 1, &v) && int_part(v) != '\n') {
    s += static_cast<char>(int_part(v));
    drop_operands(inv, 1);
  }
  inv.character_mode = false;
  put(inv, s + "]");
}

// "star": whether the word that named it was ended by a line end.
void star(Invocation& inv) { put(inv, root_of(inv).at_line_start ? "star[eol]" : "star[mid]"); }

void nop(Invocation&) {}

constexpr Builtin kTestStatements[] = {
    {"s", all_operands}, {"pair", pair},   {"three", three}, {"dropper", dropper},
    {"chars", chars},    {".text", chars}, {"line", line},   {"star", star},
    {"nop", nop},
};

struct Outcome {
  std::string out;
  std::string err;
  int status;
};

Outcome assemble(std::string_view source, Settings settings = {}) {
  std::string out, err;
  auto input = std::make_unique<InputStream>(source);
  auto out_stream = std::make_unique<OutputStream>(&out);
  auto err_stream = std::make_unique<OutputStream>(&err);
  auto as = std::make_unique<Assembler>(settings, *input, *out_stream, *err_stream);
  as->reader.statement_table = kTestStatements;
  const int status = static_cast<int>(as->run());
  out_stream->flush();
  err_stream->flush();
  return {out, err, status};
}

struct LoopCase {
  std::string_view source;
  std::string_view out;
  std::string_view err;
  int status;
};

void check(const LoopCase& c, Settings settings = {}) {
  Outcome r = assemble(c.source, settings);
  EXPECT_EQ(r.out, c.out) << "source: " << c.source;
  EXPECT_EQ(r.err, c.err) << "source: " << c.source;
  EXPECT_EQ(r.status, c.status) << "source: " << c.source;
}

constexpr std::string_view kNoErr = "";

TEST(StatementLoop, WordsStatementsAndOperandLists) {
  const LoopCase cases[] = {
      {"", "", kNoErr, 0},
      {" \t\r\n(),{}[]\n", "", kNoErr, 0},
      {"s 1 2 3", "s[1 2 3]", kNoErr, 0},
      {"s(1,2){3}[4]\ts\n5", "s[1 2 3 4]s[5]", kNoErr, 0},
      // The word that ends an operand list is the next statement.
      {"s 1 pair 2 3 s", "s[1]pair[2 2 3]s[]", kNoErr, 0},
      // Whole words only; the rest of the source is not read.
      {"s 1 lineas 2 s 3", "s[1]", "error: 'lineas' in procedure <ROOT>\n", 2},
      {"ss", "", "error: 'ss' in procedure <ROOT>\n", 2},
      {"S 1", "", "error: 'S' in procedure <ROOT>\n", 2},
      // Functions are not statements.
      {"add 1 2", "", "error: 'add' in procedure <ROOT>\n", 2},
      // An operand too many is read as a statement.
      {"pair 1 2 3", "pair[2 1 2]", "error: '3' in procedure <ROOT>\n", 2},
      {"pair 7", "pair[1 7 0]", kNoErr, 0},
      {"pair", "pair[0 0 0]", kNoErr, 0},
      // Operand 3 of two: an end marker; asking again reads nothing more.
      {"three 1 2 s 5", "three[- - 1 2]s[5]", kNoErr, 0},
      {"three 1 2 3 4", "three[3 3 1 2]", "error: '4' in procedure <ROOT>\n", 2},
      {"dropper 1 2 3 4", "s[3 4]", kNoErr, 0},
      {"nop 1", "", "error: '1' in procedure <ROOT>\n", 2},
      // Words beginning with "." are numbers in operand position.
      {"s 1 .reset 2", "s[1 0 2]", kNoErr, 0},
      // A parameter reference never has a value: it ends the list.
      {"s 1 $1 2", "s[1]", "error: '$1' in procedure <ROOT>\n", 2},
      // CR never reaches the reader: not even as a delimiter.
      {"s 1\r2\r\ns 3", "s[12]s[3]", kNoErr, 0},
      {"star\r\nstar s", "star[eol]star[mid]s[]", kNoErr, 0},
      // A word that ends an operand list is read again as it was ended.
      {"s 1 star s 2\nstar\ns", "s[1]star[mid]s[2]star[eol]s[]", kNoErr, 0},
      {"s add 1\nstar\n", "s[0]star[eol]", kNoErr, 0},
      // NUL reads as no character: where a statement is due it ends the run.
      {"s 1 \n\0s 2"sv, "s[1]s[2]", kNoErr, 0},
      {"nop \0s 2"sv, "", kNoErr, 0},
      // Ctrl-Z ends the source.
      {"s 1\x1as 2", "s[1]", kNoErr, 0},
  };
  for (const LoopCase& c : cases) check(c);
}

TEST(StatementLoop, IgnoreCase) {
  Settings s;
  s.ignore_case = true;
  check({"S 1 PaIr 2 3", "s[1]pair[2 2 3]", kNoErr, 0}, s);
  check({"CHARS\n.COMMAND\ns", "chars[]s[]", kNoErr, 0}, s);
  check({"CHARS\n.COMMAND\ns", "", "error: 'CHARS' in procedure <ROOT>\n", 2});
  check({"chars\n.COMMAND\ns", "chars[.COMMAND\ns]", kNoErr, 0});
}

TEST(Operands, NumbersAndFunctions) {
  const LoopCase cases[] = {
      {"s add 1 sub 5 2", "s[4]", kNoErr, 0},
      {"s sub add 1 2 3", "s[0]", kNoErr, 0},
      {"s add 1 2 3", "s[3 3]", kNoErr, 0},
      {"s sub 1 3 add -1.5 0.25", "s[-2 -2+49152/65536]", kNoErr, 0},
      {"s add 32767 1", "s[-32768]", kNoErr, 0},
      // Without operand 2 the result is 0 and the word is given back twice:
      // it ends the function's operands, then the statement's.
      {"s add 5 x", "s[0]", "error: 'x' in procedure <ROOT>\n", 2},
      {"s add 5 pair 1", "s[0]pair[1 1 0]", kNoErr, 0},
      {"s add", "s[0]", kNoErr, 0},
      {"s 1.5 -1.5 --5 +-5 - +-", "s[1+32768/65536 -2+32768/65536 5 -5 0 0]", kNoErr, 0},
  };
  for (const LoopCase& c : cases) check(c);
}

TEST(Operands, DeepNesting) {
  // 1000 nested calls: each "add" takes its inner one's result and a 1.
  std::string source = "s ";
  for (int i = 0; i < 1000; ++i) source += "add ";
  for (int i = 0; i < 1001; ++i) source += "1 ";
  check({source, "s[1001]", kNoErr, 0});

  // A million levels cannot be held: a fatal end, not a stack overflow.
  std::string deep = "s ";
  for (int i = 0; i < 1000000; ++i) deep += "add ";
  check({deep + "1 2", "", "memory too small\n", 1});
}

// Decimal operand words as the reader converts them: alone in a short
// source, where each is scanned byte by byte; after and before blanks enough
// to fill the reader's 64-byte blocks and the 16 bytes it reads beyond them,
// at every offset within a block; and as an operand of "add".
TEST(Operands, DecimalWordsOnEveryReadingPath) {
  const struct {
    std::string_view word;
    std::string_view shown;
  } cases[] = {
      {"0", "0"},          {"7", "7"},          {"99", "99"},         {"3276", "3276"},
      {"10000", "10000"},  {"12345", "12345"},  {"32767", "32767"},   {"32768", "0"},
      {"32769", "0"},      {"99999", "0"},      {"123456", "0"},      {"12345678", "0"},
      {"123456789", "0"},  {"00001", "1"},      {"0777", "511"},      {"00000001", "1"},
      {"01234567", "0"},   {"00077777", "32767"}, {"0100000", "0"},  {"19", "19"},
  };
  for (const auto& c : cases) {
    const std::string word(c.word);
    const std::string alone = "s[" + std::string(c.shown) + "]";
    check({"s " + word + "\n", alone, kNoErr, 0});
    check({"s add " + word + " 0\n", alone, kNoErr, 0});
    for (size_t before = 0; before <= 70; ++before) {
      const std::string source = std::string(before, ' ') + "s " + word + std::string(100, ' ') + "s " +
                                 word + " " + word + std::string(100, '\n');
      check({source, alone + "s[" + std::string(c.shown) + " " + std::string(c.shown) + "]", kNoErr, 0});
    }
  }
}

TEST(Reader, CharacterModeAndCommandLines) {
  const LoopCase cases[] = {
      // "chars" was ended by a line end, so the next "." starts a line.
      {"chars\nab\n.command\ns 1", "chars[ab\n]s[1]", kNoErr, 0},
      {"chars\nab\n.command(s 1)", "chars[ab\n]s[1]", kNoErr, 0},
      {"chars\nab\n.commander\ns", "chars[ab\n.commander\ns]", kNoErr, 0},
      {"chars\nab\n .command\ns", "chars[ab\n .command\ns]", kNoErr, 0},
      // ".command" at the very end, with nothing after it.
      {"chars\nx\n.command", "chars[x\n.command]", kNoErr, 0},
      {"chars\n.comm", "chars[.comm]", kNoErr, 0},
      // "chars" ended by a blank: the first "." does not start a line.
      {"chars .command\n", "chars[.command\n]", kNoErr, 0},
      // Characters read ahead are read again, the line start in them too.
      {"chars\n.\n.command\ns 1", "chars[.\n]s[1]", kNoErr, 0},
      // NUL ends the text; the statements go on after it.
      {"chars ab\0s 1"sv, "chars[ab]s[1]", kNoErr, 0},
      {"line \"x\ns 2", "line[\"x]s[2]", kNoErr, 0},
  };
  for (const LoopCase& c : cases) check(c);
}

TEST(Reader, GivenBackTextsStack) {
  // "line" stops inside the characters read ahead after the "."; the word
  // "s" given back there is read before the rest of that text ("5 w").
  check({"line\n.\ns s 5 w", "line[.]s[]s[5]", "error: 'w' in procedure <ROOT>\n", 2});
}

TEST(Reader, TextModeStartsWithText) {
  Settings s;
  s.text_mode = true;
  check({".command\ns 1", "chars[]s[1]", kNoErr, 0}, s);
  check({"ab\n.command s", "chars[ab\n]s[]", kNoErr, 0}, s);
  check({"ab", "chars[ab]", kNoErr, 0}, s);
}

TEST(Reader, LongWords) {
  // Any length is read; a word given back needs room for itself, a blank
  // and the terminator in the 4096 bytes of restore memory.
  const std::string long_word(100000, 'q');
  check({long_word + " s", "", "error: '" + long_word + "' in procedure <ROOT>\n", 2});
  check({"s 1 " + long_word, "", "restore memory too small\n", 1});
  const std::string fits(4094, 'q');
  check({"s 1 " + fits, "s[1]", "error: '" + fits + "' in procedure <ROOT>\n", 2});
  const std::string too_long(4095, 'q');
  check({"s 1 " + too_long + " s 2", "", "restore memory too small\n", 1});
}

TEST(Reader, ReadWordAndReadChar) {
  std::string out, err;
  InputStream input("  linea(0,-1)\t{x}[y\r\nz \0w"sv);
  OutputStream o(&out), e(&err);
  Assembler as(Settings{}, input, o, e);
  Invocation& root = as.reader.prepare_root();
  std::vector<std::string> words;
  std::vector<bool> line_starts;
  while (read_word(root) != 0) {
    words.emplace_back(word_text(root));
    line_starts.push_back(root.at_line_start);
  }
  EXPECT_EQ(words, (std::vector<std::string>{"linea", "0", "-1", "x", "y", "z"}));
  EXPECT_EQ(line_starts, (std::vector<bool>{false, false, false, false, true, false}));
  // The NUL ended the input once; the next read goes on after it.
  EXPECT_EQ(read_word(root), 1u);
  EXPECT_EQ(word_text(root), "w");
  EXPECT_EQ(read_word(root), 0u);
  EXPECT_EQ(read_char(root), 0);

  push_text(root, "ab\n");
  EXPECT_EQ(root.sources->kind, SourceKind::Memory);
  EXPECT_EQ(root.sources->name, std::string_view("<ROOT>"));
  EXPECT_EQ(read_char(root), 'a');
  EXPECT_EQ(read_char(root), 'b');
  EXPECT_EQ(read_char(root), '\n');
  EXPECT_TRUE(root.at_line_start);
  EXPECT_EQ(read_char(root), 0);
  EXPECT_FALSE(root.at_line_start);
}

struct NumberCase {
  std::string_view word;
  Operand value;
};

TEST(Numbers, ParseNumber) {
  const Operand half = 32768;
  const NumberCase cases[] = {
      {"0", 0},
      {"1", from_int(1)},
      {"1.5", from_int(1) + half},
      {"-1.5", -(from_int(1) + half)},
      {"--5", from_int(5)},
      {"+-5", from_int(-5)},
      {"-", 0},
      {"+-", 0},
      {"0x1f", from_int(31)},
      {"0x1F", from_int(31)},
      {"0X1F", 0},
      {"017", from_int(15)},
      {"08", 0},
      {".5", half},
      {"0.5", half},
      {"00.5", from_int(0) + 40960},         // octal 0.5 = 5/8
      {"1.2345", from_int(1) + 15368},       // 2345 * 65536 / 10000 = 15368.19
      {"1.23456", from_int(1) + 15368},      // only four decimal fraction digits
      {"0x.8", half},                         // hex fraction
      {"0x1.ffff", from_int(2) - 1},          // 0xffff/0x10000
      {"0x1.fffff", from_int(2) - 1},         // a fifth hex digit is ignored
      {"0.7777", 50967},                      // decimal: 7777 * 65536 / 10000 = 50967.3
      {"00.777777", 65534},                   // octal, five digits: 32767 * 65536 / 32768
      {"32767", from_int(32767)},
      {"32767.9999", from_int(32767) + 65529},  // 9999 * 65536 / 10000 = 65529
      {"32768", 0},
      {"-32768", 0},
      {"0x8000", 0},
      {"0100000", 0},
      {"99999999999999999999", 0},
      {"12abc", from_int(12)},
      {"1.5.7", from_int(1) + half},
      {".reset", 0},
      {"0x", 0},
      {"-0x10", from_int(-16)},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(parse_number(c.word), c.value) << "word: " << c.word;
  }
}

TEST(Numbers, EvaluateWord) {
  Operand v = 99;
  for (std::string_view w : {"1", "+", "-x", ".text", "9z"}) {
    EXPECT_TRUE(evaluate_word(w, &v)) << w;
  }
  for (std::string_view w : {"x1", "$1", "add", "", "_1", ",1"}) {
    EXPECT_FALSE(evaluate_word(w, &v)) << w;
  }
}

}  // namespace
}  // namespace pixasm
