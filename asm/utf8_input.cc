#include "asm/utf8_input.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace pixasm {
namespace {

// The length of the UTF-8 sequence that begins with lead; 0 if none does.
int sequence_length(int lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

bool is_continuation(int b) { return b >= 0x80 && b <= 0xBF; }

}  // namespace

Utf8Input::Utf8Input(pixstream::BufferedReader& utf8, Diagnostics& diagnostics)
    : in_(utf8), diagnostics_(diagnostics) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no conversion from UTF-8 to Shift-JIS");
  cd_ = cd;
}

Utf8Input::~Utf8Input() { iconv_close(static_cast<iconv_t>(cd_)); }

int Utf8Input::next_byte() {
  int b;
  if (pending_ >= 0) {
    b = pending_;
    pending_ = -1;
  } else {
    b = in_.next();
  }
  if (b == 0x0A) {
    ++place_.line;
    place_.column = 1;
  } else if (b >= 0 && !is_continuation(b) && b != 0x0D) {
    ++place_.column;
  }
  return b;
}

size_t Utf8Input::convert(int lead, uint8_t* out) {
  char bytes[4] = {static_cast<char>(lead)};
  const int length = sequence_length(lead);
  int have = 1;
  while (have < length) {
    const int b = in_.next();
    if (!is_continuation(b)) {
      pending_ = b;  // read again as a character of its own
      break;
    }
    bytes[have++] = static_cast<char>(b);
  }
  // Continuation bytes do not move the column.
  uint32_t code = 0;
  if (have == length) {
    code = static_cast<uint32_t>(lead) & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) code = code << 6 | (static_cast<uint8_t>(bytes[i]) & 0x3Fu);
    // Overlong forms and surrogates are no characters.
    const bool valid = !(length == 3 && code < 0x800) && !(length == 4 && (code < 0x10000 || code > 0x10FFFF)) &&
                       !(code >= 0xD800 && code <= 0xDFFF);
    if (!valid) code = 0;
  }
  if (code == 0) {
    diagnostics_.report_error_at(char_place_, "error: 0x%02X is no UTF-8 character, '?' read\n",
                                 static_cast<unsigned>(lead));
    out[0] = '?';
    return 1;
  }
  if (code == 0xFEFF && !started_) {
    place_ = char_place_;  // the byte-order mark is no character: no column
    return 0;
  }
  char* src = bytes;
  size_t src_left = static_cast<size_t>(length);
  char* dst = reinterpret_cast<char*>(out);
  size_t dst_left = 2;
  iconv(static_cast<iconv_t>(cd_), nullptr, nullptr, nullptr, nullptr);
  if (iconv(static_cast<iconv_t>(cd_), &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1)) {
    diagnostics_.report_error_at(char_place_, "error: U+%04X has no Shift-JIS code, '?' read\n", code);
    out[0] = '?';
    return 1;
  }
  return 2 - dst_left;
}

size_t Utf8Input::read_some(uint8_t* buffer, size_t capacity) {
  size_t n = 0;
  // Room for a two-byte character at every step.
  while (!ended_ && n + 2 <= capacity) {
    char_place_ = place_;
    const int b = next_byte();
    if (b < 0) {
      ended_ = true;
      break;
    }
    if (b < 0x80) {
      buffer[n++] = static_cast<uint8_t>(b);
      if (b == 0x1A) ended_ = true;  // Ctrl-Z ends the source: nothing after it is read
    } else {
      n += convert(b, buffer + n);
    }
    started_ = true;
  }
  return n;
}

}  // namespace pixasm
