// Text for the page: Shift-JIS (the programs' text) to UTF-8 (the page's),
// JSON strings, and the places of the assembler's messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixview {

// Shift-JIS text (the Windows form, as the assembler's -Utf8 reads it back)
// in UTF-8; a byte that is no part of a character becomes U+FFFD.
std::string utf8_from_shift_jis(std::string_view text);

// A JSON string literal, quotes included. ascii: every character beyond
// ASCII written as \u escapes (for a header value).
std::string json_string(std::string_view utf8, bool ascii = false);

// One message of the assembler; line and column 0 when it has no place.
struct Message {
  unsigned line = 0;
  unsigned column = 0;
  std::string text;
};
// The messages of pixasm -Places (one a line, "LINE:COLUMN: TEXT" or TEXT).
std::vector<Message> parse_messages(std::string_view messages);
// [{"line": L, "column": C, "text": "..."}, ...]; null line and column for
// a message without a place.
std::string messages_json(const std::vector<Message>& messages, bool ascii = false);

// Standard base64, for code inside JSON.
std::string base64(std::string_view bytes);

}  // namespace pixview
