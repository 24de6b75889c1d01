// -Utf8: a source written in UTF-8, handed to the reader as the Shift-JIS
// it reads. ASCII passes unchanged; every other character is converted by
// iconv to its Shift-JIS code (the Windows form of the code, which keeps
// the ASCII backslash and tilde as they are). A character that has no
// Shift-JIS code, and a byte that is no part of a UTF-8 character, become
// "?" with an error message at their place. A byte-order mark at the start
// is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "asm/diagnostics.h"
#include "stream/stream.h"

namespace pixasm {

class Utf8Input final : public pixstream::ByteInput {
 public:
  // Reads utf8; messages go to diagnostics. Throws std::runtime_error when
  // iconv has no conversion from UTF-8 to Shift-JIS.
  Utf8Input(pixstream::BufferedReader& utf8, Diagnostics& diagnostics);
  ~Utf8Input() override;
  Utf8Input(const Utf8Input&) = delete;
  Utf8Input& operator=(const Utf8Input&) = delete;

  size_t read_some(uint8_t* buffer, size_t capacity) override;

 private:
  // The next input byte (-1 at the end), counted for the places.
  int next_byte();
  // One character that begins with lead (0x80 or above) into out (room for
  // two bytes); the bytes written.
  size_t convert(int lead, uint8_t* out);

  pixstream::BufferedReader& in_;
  Diagnostics& diagnostics_;
  void* cd_;          // iconv_t
  int pending_ = -1;  // a byte read ahead and not yet taken
  bool started_ = false;
  bool ended_ = false;
  // The place of the next byte, in characters of the UTF-8 text.
  Place place_{1, 1};
  Place char_place_;  // where the character being converted began
};

}  // namespace pixasm
