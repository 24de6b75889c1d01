// The listing writer: statements as comma-separated tokens on lines of at
// most 80 columns, TYPE lines for text in Shift-JIS, and the lines written
// whole (header and set comments). Everything goes through one output buffer;
// lines end with CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dis/streams.h"

namespace pixdis {

class Decoder;

// Scratch text for composing one token (a number, a point, a field list)
// without allocating or formatting through printf. Text beyond its 256
// characters is dropped; no token comes near that.
class TokenText {
 public:
  static constexpr size_t kCapacity = 256;
  static constexpr size_t kCopyBlock = 48;  // longer than any point or colour

  void append(char c) {
    if (size_ < kCapacity) chars_[size_++] = c;
  }
  void append(std::string_view text) {
    if (kCapacity - size_ < text.size()) text = text.substr(0, kCapacity - size_);
    for (char c : text) chars_[size_++] = c;
  }
  // Appends the first `size` of kBlock characters at `text`, copying the
  // whole block (one fixed-size move instead of a loop).
  static constexpr size_t kBlock = 16;
  void append_block(const char* text, size_t size) {
    if (kCapacity - size_ < kBlock) return append(std::string_view(text, size));
    std::memcpy(chars_ + size_, text, kBlock);
    size_ += size;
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
  static constexpr size_t kBufferSize = 64 * 1024;

  explicit ListingWriter(ByteOutput& output);
  ~ListingWriter();
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;

  // Appends one token to the current line, after a comma unless the line is
  // empty; a token that would reach column 80 starts a new line. Composed
  // tokens and mnemonics are copied to the output in one fixed-size block.
  void emit_token(std::string_view text) { emit_block(text, 0); }
  void emit_token(const TokenText& token) { emit_block(token.view(), TokenText::kCopyBlock); }
  void emit_token(const NameBlock& name) { emit_block(name.view(), sizeof name.text); }
  // Ends the current line if it holds anything.
  void end_line();
  void emit_hex(uint16_t value);     // "0x%x"
  void emit_decimal(int16_t value);  // "%d"
  // One byte of a TYPE line; opens the line with TYPE " when it is empty.
  void type_char(uint8_t byte);
  // The second byte of a two-byte character: written without the width test,
  // so that a character is never split across lines.
  void type_char_unbroken(uint8_t byte);
  // A line written whole (header, set comment), while the current line is
  // empty; the column stays 0.
  void write_line(std::string_view text);

  int column() const { return column_; }

  // Hands the buffer to the output. False once any write has failed; after
  // a failure nothing more is written.
  bool flush();
  bool failed() const { return failed_; }

 private:
  // `text` is followed by readable bytes up to `block` in all (0: none).
  void emit_block(std::string_view text, size_t block) {
    int n = static_cast<int>(text.size());
    if (column_ + n + 1 >= kWidth) end_line();
    if (column_ != 0) {
      put(',');
      ++column_;
    }
    if (text.size() <= block && kBufferSize - len_ >= block && block != 0) {
      std::memcpy(buffer_ + len_, text.data(), block);
      len_ += text.size();
    } else {
      put(text);
    }
    column_ += n;
  }
  void put(char c) {
    if (len_ == kBufferSize) flush();
    buffer_[len_++] = c;
  }
  void put(std::string_view text) {
    if (kBufferSize - len_ < text.size()) {
      flush();
      if (text.size() > kBufferSize) {  // never for a listing line; kept safe
        for (char c : text) put(c);
        return;
      }
    }
    char* to = buffer_ + len_;  // tokens are short: a loop beats a memcpy call
    for (char c : text) *to++ = c;
    len_ += text.size();
  }

  ByteOutput& output_;
  char* buffer_;
  size_t len_ = 0;
  int column_ = 0;
  bool failed_ = false;
};

// Lists the run of text that begins with the decoder's current byte, up to
// the first byte that is neither text nor a space.
void write_text_run(Decoder& decoder);

// JIS X 0208 code (row byte high) to Shift-JIS (lead byte high).
constexpr uint16_t jis_to_sjis(uint16_t jis) {
  if (jis == 0x2121) return 0x8140;  // ideographic space
  int j1 = (jis >> 8) & 0x7F;
  int j2 = jis & 0x7F;
  int s2 = j2 + 0x1F;
  int r = j1 >> 1;
  if ((j1 & 1) == 0) {
    r -= 1;
    s2 += 0x5E;
  }
  if (s2 >= 0x7F) s2 += 1;
  int s1 = r < 0x2F ? r + 0x71 : r + 0xB1;
  return static_cast<uint16_t>(((s1 & 0xFF) << 8) | (s2 & 0xFF));
}

}  // namespace pixdis
