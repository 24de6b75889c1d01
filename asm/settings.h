// Settings of one assembler run, set from the command line (and, for the
// scale factors, by the .scale directive).
#pragma once

#include <cstdint>

namespace pixasm {

struct Settings {
  bool ignore_case = false;     // -Ignorecase: names compare without ASCII case
  bool reset_at_start = false;  // -Reset: the reset sequence starts the code
  bool text_mode = false;       // -Text: the source starts as if with ".text"
  bool eight_bit = false;       // -Bit8: 8-bit coding
  bool places = false;          // -Places: each message begins with its line and column
  bool utf8 = false;            // -Utf8: the source is UTF-8, read as Shift-JIS
  int16_t x_scale = 256;        // source units per unit-screen width
  int16_t y_scale = 256;        // source units per unit-screen height
  int16_t color_scale = 8;      // source units for full intensity
};

}  // namespace pixasm
