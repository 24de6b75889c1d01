// Listing writer: tokens, line breaking and TYPE lines.
#include "dis/listing.h"

namespace pixdis {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

void TokenText::append_decimal(int value) {
  if (kCapacity - size_ < 12) return;  // never: tokens are short
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  if (value < 0) chars_[size_++] = '-';
  if (magnitude < 10) {  // most numbers of a listing are small
    chars_[size_++] = static_cast<char>('0' + magnitude);
    return;
  }
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (n > 0) chars_[size_++] = digits[--n];
}

void TokenText::append_hex(unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char digits[8];
  int n = 0;
  do {
    digits[n++] = kDigits[value & 15];
    value >>= 4;
  } while (value != 0);
  append("0x");
  while (n > 0) append(digits[--n]);
}

char* ListingWriter::open_token_slow(size_t size) {
  if (column_ + static_cast<int>(size) + 1 >= kWidth) end_line();
  if (column_ != 0) {
    put(',');
    ++column_;
  }
  if (out_.room() < size) flush();
  char* to = out_.end();
  out_.commit(to + size);
  column_ += static_cast<int>(size);
  return to;
}

void ListingWriter::emit_long_token(std::string_view text) {
  if (column_ + static_cast<int>(text.size()) + 1 >= kWidth) end_line();
  if (column_ != 0) {
    put(',');
    ++column_;
  }
  out_.write(text);
  column_ += static_cast<int>(text.size());
}

void ListingWriter::emit_hex(uint16_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  int digits = 1;
  while (digits < 4 && (value >> (4 * digits)) != 0) ++digits;
  char* to = open_token(static_cast<size_t>(2 + digits));
  to[0] = '0';
  to[1] = 'x';
  for (int i = digits + 1; i >= 2; --i, value = static_cast<uint16_t>(value >> 4)) to[i] = kDigits[value & 15];
}

void ListingWriter::emit_decimal(int16_t value) {
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  int digits = 1;
  for (unsigned rest = magnitude / 10; rest != 0; rest /= 10) ++digits;
  int sign = value < 0 ? 1 : 0;
  char* to = open_token(static_cast<size_t>(sign + digits));
  if (sign) *to++ = '-';
  for (int i = digits - 1; i >= 0; --i, magnitude /= 10) to[i] = static_cast<char>('0' + magnitude % 10);
}

void ListingWriter::type_text(const uint8_t* text, size_t size) {
  while (size > 0) {
    type_char(*text++);  // the line end, the opening and the flush as each byte has them
    --size;
    // The bytes that then still fit on the line and in the buffer.
    size_t n = static_cast<size_t>(kWidth - 1 - column_);
    if (n > out_.room()) n = out_.room();
    if (n > size) n = size;
    char* to = out_.end();
    std::memcpy(to, text, n);
    out_.commit(to + n);
    column_ += static_cast<int>(n);
    text += n;
    size -= n;
  }
}

void ListingWriter::write_line(std::string_view text) {
  end_line();  // callers write these only on an empty line; kept safe
  out_.write(text);
  out_.write(kLineEnd);
}

}  // namespace pixdis
