// The listing writer: statements as comma-separated tokens on lines of at
// most 80 columns, TYPE lines for text in Shift-JIS, and the lines written
// whole (header and set comments). Everything goes through one output buffer;
// lines end with CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "stream/stream.h"

namespace pixdis {

// Scratch text for composing one token (a number, a point, a field list)
// without allocating or formatting through printf. Text beyond its 256
// characters is dropped; no token comes near that.
class TokenText {
 public:
  static constexpr size_t kCapacity = 256;

  void append(char c) {
    if (size_ < kCapacity) chars_[size_++] = c;
  }
  void append(std::string_view text) {
    if (kCapacity - size_ < text.size()) text = text.substr(0, kCapacity - size_);
    for (char c : text) chars_[size_++] = c;
  }
  void append_decimal(int value);
  void append_hex(unsigned value);  // "0x" and lower-case digits
  std::string_view view() const { return {chars_, size_}; }

 private:
  char chars_[kCapacity];
  size_t size_ = 0;
};

// A mnemonic held in one fixed block, so that it is copied in one move.
struct NameBlock {
  char text[16] = {};
  uint8_t size = 0;

  constexpr NameBlock() = default;
  constexpr explicit NameBlock(std::string_view name) {
    size = static_cast<uint8_t>(name.size() < sizeof text ? name.size() : sizeof text);
    for (size_t i = 0; i < size; ++i) text[i] = name[i];
  }
  std::string_view view() const { return {text, size}; }
};

class ListingWriter {
 public:
  static constexpr int kWidth = 80;
  static constexpr size_t kBufferSize = pixstream::BufferedWriter::kBufferSize;
  // Room after the end of the buffer, so that a token may be composed with
  // fixed-size block copies that run past its last character.
  static constexpr size_t kSlack = pixstream::BufferedWriter::kSlack;

  explicit ListingWriter(pixstream::ByteOutput& output) : out_(output) {}
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;

  // Appends one token to the current line, after a comma unless the line is
  // empty; a token that would reach column 80 starts a new line.
  void emit_token(std::string_view text) {
    if (text.size() > TokenText::kCapacity) return emit_long_token(text);  // never in a listing
    char* to = open_token(text.size());
    for (char c : text) *to++ = c;  // tokens are short: a loop beats a memcpy call
  }
  void emit_token(const TokenText& token) { emit_token(token.view()); }
  void emit_token(const NameBlock& name) {
    std::memcpy(open_token(name.size), name.text, sizeof name.text);
  }
  // Makes room for a token of `size` characters, exactly as emit_token
  // places it, and answers where its characters go. The caller writes all
  // `size` of them there, and may write up to kSlack bytes beyond them; what
  // lies beyond is overwritten by the next token or never written out.
  char* open_token(size_t size) {
    Cursor at = cursor();
    char* to = open_token(at, size);
    set_cursor(at);
    return to;
  }
  // The end of the listing and the column, held by a caller that writes a
  // run of tokens in a tight loop (so that they stay in registers) with
  // open_token(cursor, size), and handed back by set_cursor before any other
  // call of the writer.
  struct Cursor {
    char* to;
    char* limit;  // the end of the buffer
    int column;
  };
  Cursor cursor() { return {out_.end(), out_.limit(), column_}; }
  void set_cursor(const Cursor& at) {
    out_.commit(at.to);
    column_ = at.column;
  }
  char* open_token(Cursor& at, size_t size) {
    int n = static_cast<int>(size);
    if (static_cast<size_t>(at.limit - at.to) < size + 3) {  // line end or comma
      set_cursor(at);
      char* to = open_token_slow(size);
      at = cursor();
      return to;
    }
    char* to = at.to;
    if (at.column != 0) {
      if (at.column + n + 1 >= kWidth) {
        to[0] = '\r';
        to[1] = '\n';
        to += 2;
        at.column = 0;
      } else {
        *to++ = ',';
        ++at.column;
      }
    }
    at.column += n;
    at.to = to + size;
    return to;
  }
  // Ends the current line if it holds anything.
  void end_line() {
    if (column_ == 0) return;
    if (out_.room() < 2) flush();
    char* at = out_.end();  // not read again after the store below
    std::memcpy(at, "\r\n", 2);
    out_.commit(at + 2);
    column_ = 0;
  }
  void emit_hex(uint16_t value);     // "0x%x"
  void emit_decimal(int16_t value);  // "%d"
  // One byte of a TYPE line; opens the line with TYPE " when it is empty.
  void type_char(uint8_t byte) {
    if (column_ + 1 >= kWidth) end_line();
    if (column_ == 0) emit_token(std::string_view("TYPE \""));
    put(static_cast<char>(byte));
    ++column_;
  }
  // type_char of each of `size` bytes, copied in pieces as long as a line
  // allows.
  void type_text(const uint8_t* text, size_t size);
  // The second byte of a two-byte character: written without the width test,
  // so that a character is never split across lines.
  void type_char_unbroken(uint8_t byte) {
    put(static_cast<char>(byte));
    ++column_;
  }
  // A line written whole (header, set comment), while the current line is
  // empty; the column stays 0.
  void write_line(std::string_view text);

  int column() const { return column_; }

  // Hands the buffer to the output. False once any write has failed; after
  // a failure nothing more is written.
  bool flush() { return out_.flush(); }
  bool failed() const { return out_.failed(); }

 private:
  // open_token near the end of the buffer: the line end, the comma and the
  // token each go to the buffer whole, the buffer handed on before any of
  // them that would not fit.
  [[gnu::noinline]] char* open_token_slow(size_t size);
  void emit_long_token(std::string_view text);
  void put(char c) { out_.put(static_cast<uint8_t>(c)); }

  pixstream::BufferedWriter out_;
  int column_ = 0;
};

}  // namespace pixdis
