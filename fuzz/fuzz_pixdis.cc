// Fuzz target for the disassembler: any code under any options. The first
// input byte picks the options, the rest is the code on standard input. The
// code is listed twice: from reads of the size the first byte picks, and a
// byte at a time, where the decoder's in-place paths find nothing buffered
// and the byte-at-a-time paths list everything; the two listings must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "dis/cli.h"
#include "stream/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t pick = data[0];
  std::vector<char*> argv = {const_cast<char*>("pixdis")};
  if (pick & 0x01) argv.push_back(const_cast<char*>("-v"));
  if (pick & 0x02) argv.push_back(const_cast<char*>("-b"));
  static const char* const kScales[] = {"-s4", "-s8192", "-c4", "-c8192", "-a4", "-a8192", "-s64", "-c16"};
  if (pick & 0x04) argv.push_back(const_cast<char*>(kScales[(pick >> 3) & 7]));
  argv.push_back(const_cast<char*>("-"));

  std::string_view code(reinterpret_cast<const char*>(data + 1), size - 1);
  // Small chunks imitate a pipe that delivers a few bytes per read.
  pixstream::MemoryInput in(code, (pick & 0x40) ? 3 : SIZE_MAX);
  pixstream::StringOutput out, err;
  int status = pixdis::run_pixdis(static_cast<int>(argv.size()), argv.data(), in, out, err);

  pixstream::MemoryInput by_byte(code, 1);
  pixstream::StringOutput out_by_byte, err_by_byte;
  int status_by_byte = pixdis::run_pixdis(static_cast<int>(argv.size()), argv.data(), by_byte, out_by_byte, err_by_byte);
  if (status != status_by_byte || out.text != out_by_byte.text || err.text != err_by_byte.text) std::abort();
  return 0;
}
