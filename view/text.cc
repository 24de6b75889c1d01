/*
 * Converts the programs' Shift-JIS text to UTF-8 and puts text, messages and raw bytes into forms
 * that JSON can carry. Text is converted first, since json_string and parse_messages are meant for
 * UTF-8; the messages parsed from it then go through messages_json, which quotes each text with
 * json_string. Bad input does not fail: what cannot be read as a character becomes U+FFFD and the
 * work goes on behind it. No state is kept between calls.
 */
#include "view/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace pixview {
namespace {

// Writes one to four bytes by the size of c: the first byte marks the length, each later one
// carries six bits. 0x3042 becomes E3 81 82.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next character of UTF-8 text at i (moved past it); U+FFFD for a byte
// that is no part of one.
uint32_t next_utf8(std::string_view s, size_t& i) {
  const auto b = static_cast<uint8_t>(s[i++]);
  if (b < 0x80) return b;
  // n is the number of bytes that must follow, and 0x3F >> n masks the first byte's own bits. E3
  // 81 82 has n = 2, starts with 3 and ends as 0x3042.
  const int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (n < 0 || i + static_cast<size_t>(n) > s.size()) return 0xFFFD;
  uint32_t c = b & (0x3F >> n);
  for (int k = 0; k < n; ++k) {
    const auto t = static_cast<uint8_t>(s[i]);
    // The byte that does not fit is left for the next call: E3 41 42 gives U+FFFD, then "A" and
    // "B". At least the first byte is always consumed, so a caller's loop comes to its end.
    if ((t & 0xC0) != 0x80) return 0xFFFD;
    c = c << 6 | (t & 0x3F);
    ++i;
  }
  return c;
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

}  // namespace

std::string utf8_from_shift_jis(std::string_view text) {
  std::string out;
  // Only a first guess, from two bytes often becoming three; the string grows if it needs more.
  out.reserve(text.size() + text.size() / 2);
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No conversion on this system: ASCII as it is, the rest replaced.
    for (char c : text) {
      if (static_cast<uint8_t>(c) < 0x80) out += c; else append_utf8(out, 0xFFFD);
    }
    return out;
  }
  std::unique_ptr<void, IconvCloser> closer(cd);
  // iconv wants a pointer to non-const but only reads the input.
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char buffer[4096];
  while (in_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    const size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    // E2BIG only says that the buffer is full: its content is already appended, and the next round
    // goes on from in.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // No character here (or a first byte without its second): one byte
      // is replaced.
      append_utf8(out, 0xFFFD);
      ++in;
      --in_left;
      // Puts the converter back into its initial state after the skipped byte.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

std::string json_string(std::string_view utf8, bool ascii) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size();) {
    const uint32_t c = next_utf8(utf8, i);
    char esc[16];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
      // Also the characters that could end a script element the JSON stands in.
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
      out += esc;
    } else if (c < 0x80 || !ascii) {
      append_utf8(out, c);
    } else if (c < 0x10000) {
      std::snprintf(esc, sizeof esc, "\\u%04x", static_cast<unsigned>(c));
      out += esc;
    } else {
      // Beyond U+FFFF JSON needs a pair of escapes: U+1F600 leaves 0xF600, which splits into d83d
      // and de00. The two take 12 characters, so esc has room.
      const uint32_t v = c - 0x10000;
      std::snprintf(esc, sizeof esc, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (v >> 10)),
                    static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
      out += esc;
    }
  }
  out += '"';
  return out;
}

std::vector<Message> parse_messages(std::string_view messages) {
  std::vector<Message> list;
  while (!messages.empty()) {
    size_t end = messages.find('\n');
    std::string_view line = messages.substr(0, end);
    messages = end == std::string_view::npos ? std::string_view() : messages.substr(end + 1);
    if (line.empty()) continue;
    Message m;
    // "LINE:COLUMN: " in front, as -Places writes it.
    unsigned numbers[2] = {0, 0};
    size_t i = 0;
    bool placed = true;
    for (unsigned& n : numbers) {
      // Nine digits at most keep n from overflowing. A longer number meets a digit where the colon
      // should be, and the line counts as having no place.
      const size_t start = i;
      while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - start < 9) n = n * 10 + static_cast<unsigned>(line[i++] - '0');
      if (i == start || i >= line.size() || line[i] != ':') {
        placed = false;
        break;
      }
      ++i;
    }
    if (placed && i < line.size() && line[i] == ' ') {
      m.line = numbers[0];
      m.column = numbers[1];
      line.remove_prefix(i + 1);
    }
    m.text = std::string(line);
    list.push_back(std::move(m));
  }
  return list;
}

std::string messages_json(const std::vector<Message>& messages, bool ascii) {
  std::string out = "[";
  for (const Message& m : messages) {
    if (out.size() > 1) out += ", ";
    if (m.line == 0) {
      out += "{\"line\": null, \"column\": null, \"text\": ";
    } else {
      out += "{\"line\": " + std::to_string(m.line) + ", \"column\": " + std::to_string(m.column) + ", \"text\": ";
    }
    out += json_string(m.text, ascii);
    out += '}';
  }
  out += ']';
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact length: four digits for each group of three bytes, a started one included, so 4
  // bytes take 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16 |
                       static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8 |
                       static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    // One or two bytes are left; the missing ones count as zero bits and "=" fills the group. The
    // single byte "M" gives "TQ==".
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace pixview
