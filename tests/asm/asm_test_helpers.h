// Helpers for the assembler tests: run a whole assembler in-process on a
// source and collect its code, its messages and its exit status.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "asm/assembler.h"

namespace pixasm::test {

struct Assembled {
  std::string code;
  std::string err;
  int status = -1;
};

// Runs a fresh assembler on `input` (the streams and the assembler are large
// objects, so they live on the heap).
inline Assembled assemble(InputStream& input, const Settings& settings = {}) {
  Assembled r;
  auto out = std::make_unique<OutputStream>(&r.code);
  auto err = std::make_unique<OutputStream>(&r.err);
  {
    auto as = std::make_unique<Assembler>(settings, input, *out, *err);
    r.status = static_cast<int>(as->run());
  }
  out->flush();
  err->flush();
  return r;
}

inline Assembled assemble(std::string_view source, const Settings& settings = {}) {
  auto input = std::make_unique<InputStream>(source);
  return assemble(*input, settings);
}

}  // namespace pixasm::test
