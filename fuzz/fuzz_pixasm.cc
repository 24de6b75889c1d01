// Fuzz target for the assembler: any source under any switches. The first
// input byte picks the switches, the rest is the source on standard input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "asm/cli.h"
#include "asm/io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t pick = data[0];
  std::vector<const char*> argv = {"pixasm"};
  if (pick & 0x01) argv.push_back("-Bit8");
  if (pick & 0x02) argv.push_back("-Ignorecase");
  if (pick & 0x04) argv.push_back("-Text");
  if (pick & 0x08) argv.push_back("-Reset");
  static const char* const kScales[] = {"-SX1", "-SY3", "-SC1", "-SX30000", "-SY-7", "-SC0", "-sx2", "-S"};
  if (pick & 0x10) {
    argv.push_back(kScales[(pick >> 5) & 7]);
  } else {
    // Without a scale, the upper bits pick the places and the UTF-8 reading.
    if (pick & 0x20) argv.push_back("-Places");
    if (pick & 0x40) argv.push_back("-Utf8");
  }

  std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string code, errors;
  pixasm::InputStream input(source);
  pixasm::OutputStream out(&code);
  pixasm::OutputStream err(&errors);
  pixasm::run_pixasm(static_cast<int>(argv.size()), argv.data(), input, out, err);
  out.flush();
  err.flush();
  return 0;
}
