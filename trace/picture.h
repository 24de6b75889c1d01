// The picture reader: a PNG or JPEG file in memory becomes an RGB picture.
// Large pictures are reduced while they are read, by averaging blocks of
// pixels, so memory stays bounded whatever the declared size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pixtrace {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Width x height pixels, rows from the top.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int32_t c, int32_t r) const { return pixels[static_cast<size_t>(r) * static_cast<size_t>(width) + static_cast<size_t>(c)]; }
};

struct ReadLimits {
  // A picture wider or taller than this is refused.
  int32_t max_side = 65535;
  // Pictures are reduced while read until neither side exceeds this.
  int32_t max_kept_side = 1024;
};

// Reads a PNG or JPEG picture (told apart by their signatures). Transparent
// pixels are laid on black, as on a terminal's screen. False with a message
// when the bytes are no picture, are damaged or cut short, or the picture
// has no pixel or is too large.
bool read_picture(std::span<const uint8_t> bytes, Picture& picture, std::string& error, const ReadLimits& limits = {});

}  // namespace pixtrace
