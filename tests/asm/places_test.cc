// -Places: each message of the run begins with the line and column of the
// word it is about; -Utf8: a UTF-8 source read as the Shift-JIS it stands for.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "asm_test_helpers.h"

namespace pixasm {
namespace {

using test::assemble;

Settings with_places(bool utf8 = false) {
  Settings s;
  s.places = true;
  s.utf8 = utf8;
  return s;
}

TEST(Places, MessageBeginsWithTheWordsLineAndColumn) {
  const struct {
    const char* source;
    const char* messages;
  } cases[] = {
      // The X of a point is the word in front of its Y.
      {"linea 0 0 300 0\n", "1:11: error: Out of scale 'X', ignore\n"},
      {"linea (0,0) (300,\n0)\n", "1:14: error: Out of scale 'X', ignore\n"},
      {"setcolor 1 2 3\n  linea (0,0)\n (1,\n-900)\n", "4:1: error: Out of scale 'Y', ignore\n"},
      // The word that ended the operand list (on the next line) is not the
      // place: the zero is.
      {".scale 0\nlinea 0 0 1 1\n", "1:8: Illegal scale facter\n"},
      // A word given back and read again as a statement keeps its place.
      {".scale 2\n  foo\n", "2:3: error: 'foo' in procedure <ROOT>\n"},
      {"linea 0 0 add 1 bar\n", "1:17: error: 'bar' in procedure <ROOT>\n"},
      // CR LF line ends, tabs, comments and text lines.
      {"\tlinea 0 0\r\n* a comment\r\ntype \"xy\r\n\tfoo\r\n", "4:2: error: 'foo' in procedure <ROOT>\n"},
      {"rectl 1 1\ncs\n.text\nsome text\n.command\nsetcolor 0 9 0\n", "6:14: error: Out of Color Value, ignore\n"},
      {"srectfa (1,1)\n", "1:12: warning: There is no 2nd operand\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(assemble(c.source, with_places()).err, c.messages) << c.source;
  }
}

TEST(Places, WithoutTheSwitchMessagesHaveNoPlace) {
  EXPECT_EQ(assemble("linea 0 0 300 0\nfoo\n").err,
            "error: Out of scale 'X', ignore\nerror: 'foo' in procedure <ROOT>\n");
}

TEST(Places, SameOnEveryPathThroughTheReader) {
  // Long enough for the block reader; read whole and a few bytes at a time.
  std::string source;
  for (int i = 0; i < 300; ++i) source += "linea 0 0 1 1  * a line\n";
  source += "  pseta 0 (300) 0\n     foo\n";
  const std::string want = "301:12: error: Out of scale 'Y', ignore\n302:6: error: 'foo' in procedure <ROOT>\n";
  EXPECT_EQ(assemble(source, with_places()).err, want);
  for (size_t chunk : {1, 3, 7, 64}) {
    auto input = std::make_unique<InputStream>(source, chunk);
    EXPECT_EQ(assemble(*input, with_places()).err, want) << chunk;
  }
}

TEST(Places, TwoByteCharacterIsOneColumn) {
  // Kanji and half-width katakana in front of the word on its line.
  auto as_reader = [](std::string_view source) {
    auto input = std::make_unique<InputStream>(source);
    std::string code, err;
    auto out = std::make_unique<OutputStream>(&code);
    auto errs = std::make_unique<OutputStream>(&err);
    auto as = std::make_unique<Assembler>(with_places(), *input, *out, *errs);
    Invocation& root = as->reader.prepare_root();
    read_word(root);
    read_word(root);
    return as->reader.place();
  };
  const Place p = as_reader("\x8a\xbf\x8e\x9a\xb1 word");
  EXPECT_EQ(p.line, 1u);
  EXPECT_EQ(p.column, 5u);
}

TEST(Utf8, SourceReadsAsItsShiftJis) {
  const struct {
    const char* utf8;
    const char* shift_jis;
  } cases[] = {
      {"type \"漢字ｱ\\~\n", "type \"\x8a\xbf\x8e\x9a\xb1\\~\n"},
      {"\xEF\xBB\xBFlinea 0 0 1 1\n", "linea 0 0 1 1\n"},  // the byte-order mark is dropped
      {".text\n全角〜－\n.command\n", ".text\n\x91\x53\x8a\x70\x81\x60\x81\x7c\n.command\n"},
  };
  for (const auto& c : cases) {
    const auto want = assemble(c.shift_jis);
    const auto got = assemble(c.utf8, with_places(true));
    EXPECT_EQ(got.code, want.code) << c.utf8;
    EXPECT_EQ(got.err, "") << c.utf8;
    // A character split across reads of the input.
    auto input = std::make_unique<InputStream>(c.utf8, 1);
    EXPECT_EQ(assemble(*input, with_places(true)).code, want.code) << c.utf8;
  }
}

TEST(Utf8, UnconvertibleCharactersBecomeQuestionMarks) {
  Settings utf8;
  utf8.utf8 = true;
  // An emoji has no Shift-JIS code; 0xFF and a cut-short sequence are no UTF-8.
  const std::string source = "* 漢字\ntype \"a😀b\xff" "c\xe6\xbc" "d\n";
  const auto got = assemble(source, with_places(true));
  EXPECT_EQ(got.code, assemble("type \"a?b?c?d\n").code);
  EXPECT_EQ(got.err,
            "2:8: error: U+1F600 has no Shift-JIS code, '?' read\n"
            "2:10: error: 0xFF is no UTF-8 character, '?' read\n"
            "2:12: error: 0xE6 is no UTF-8 character, '?' read\n");
  EXPECT_EQ(got.status, 2);
  EXPECT_EQ(assemble(source, utf8).err,
            "error: U+1F600 has no Shift-JIS code, '?' read\n"
            "error: 0xFF is no UTF-8 character, '?' read\n"
            "error: 0xE6 is no UTF-8 character, '?' read\n");
}

TEST(Utf8, AByteOrderMarkTakesNoColumn) {
  // 0xFF right after the mark is the first character of line 1, for the
  // reader and the converter alike.
  const auto got = assemble("\xef\xbb\xbf\xff" "bogus 1\n", with_places(true));
  EXPECT_EQ(got.err.rfind("1:1: error: 0xFF is no UTF-8 character, '?' read\n", 0), 0u) << got.err;
  EXPECT_EQ(assemble("\xef\xbb\xbf" "linea 0 0 1 1\n", with_places(true)).code, assemble("linea 0 0 1 1\n").code);
}

TEST(Utf8, NothingAfterCtrlZIsRead) {
  const auto got = assemble("linea 0 0 1 1\x1a\xff\xfe", with_places(true));
  EXPECT_EQ(got.err, "");
  EXPECT_EQ(got.code, assemble("linea 0 0 1 1").code);
}

}  // namespace
}  // namespace pixasm
