// Fuzz target for the way back: any code is listed with "pixdis -r" and the
// listing assembled with "pixasm -Ignorecase", both in process; the code
// assembled must be the code listed (up to its first 0x1A without -b), with
// no message and status 0. Any difference stops the run. The first input
// byte picks the options, the rest is the code.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "asm/assembler.h"
#include "dis/cli.h"
#include "stream/stream.h"

namespace {

struct Assembly {
  explicit Assembly(const std::string& source)
      : input(source), out(&code), err(&messages), as(settings(), input, out, err) {}
  static pixasm::Settings settings() {
    pixasm::Settings s;
    s.ignore_case = true;
    return s;
  }
  std::string code;
  std::string messages;
  pixasm::InputStream input;
  pixasm::OutputStream out;
  pixasm::OutputStream err;
  pixasm::Assembler as;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  std::vector<char*> argv = {const_cast<char*>("pixdis"), const_cast<char*>("-r")};
  const bool sdc_is_data = (pick & 0x02) == 0;
  if (pick & 0x01) argv.push_back(const_cast<char*>("-v"));
  if (sdc_is_data) argv.push_back(const_cast<char*>("-b"));
  static const char* const kFactors[] = {"-s4", "-s8192", "-c4", "-c8192", "-a4", "-a8192", "-s64", "-c16"};
  if (pick & 0x04) argv.push_back(const_cast<char*>(kFactors[(pick >> 3) & 7]));
  argv.push_back(const_cast<char*>("-"));

  const std::string_view code(reinterpret_cast<const char*>(data + 1), size - 1);
  pixstream::MemoryInput in(code, (pick & 0x40) ? 5 : SIZE_MAX);
  pixstream::StringOutput listing;
  pixstream::StringOutput dis_err;
  const int dis_status = pixdis::run_pixdis(static_cast<int>(argv.size()), argv.data(), in, listing, dis_err);

  auto run = std::make_unique<Assembly>(listing.text);
  const int status = static_cast<int>(run->as.run());
  run->out.flush();
  run->err.flush();

  std::string_view want = code;
  if (!sdc_is_data) want = want.substr(0, want.find('\x1a'));
  if (dis_status != 0 || !dis_err.text.empty() || status != 0 || !run->messages.empty() ||
      run->code != want) {
    std::fprintf(stderr, "round trip differs: pixdis %d, pixasm %d\n%s%s--- listing\n%s\n", dis_status,
                 status, dis_err.text.c_str(), run->messages.c_str(), listing.text.c_str());
    std::abort();
  }
  return 0;
}
