// Fuzz target for pixtrace's picture reader: any bytes are read as a PNG or
// JPEG picture, or refused with a message; a picture read has the pixels it
// says it has.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "trace/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pixtrace::Picture picture;
  std::string error;
  // Smaller limits than the program's keep each run short.
  const pixtrace::ReadLimits limits{.max_side = 4096, .max_kept_side = 256};
  if (pixtrace::read_picture(std::span<const uint8_t>(data, size), picture, error, limits)) {
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 256 || picture.height > 256 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) ||
        !error.empty())
      std::abort();
  } else if (error.empty() || picture.width != 0 || !picture.pixels.empty()) {
    std::abort();
  }
  return 0;
}
