// PNG output: a still picture as a palette image (the 16 map entries, 4 bits
// a pixel), and a progressively drawn picture as an animated PNG whose frames
// show the code arriving at line speed, waits and blinking included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "render/display_list.h"
#include "render/limits.h"
#include "render/raster/glyphs.h"
#include "render/raster/painter.h"

namespace render::raster {

// Where encoded bytes go. write returns false once anything failed.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool write(const uint8_t* data, size_t size) = 0;
};

class StringSink final : public ByteSink {
 public:
  bool write(const uint8_t* data, size_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  std::string bytes;
};

class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  bool write(const uint8_t* data, size_t size) override {
    if (failed_) return false;
    if (size != 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    return !failed_;
  }
  bool failed() const { return failed_; }

 private:
  std::FILE* file_;
  bool failed_ = false;
};

// The frame buffer as a palette PNG with the 16 colours of `palette`.
bool write_png(const FrameBuffer& frame, const std::array<Rgb8, 16>& palette, ByteSink& out);

// The frame buffer, painted at `factor` times the picture's size, as an RGB
// PNG of its width and height divided by `factor`: each pixel the mean of a
// factor x factor box, so that edges and glyphs come out anti-aliased.
bool write_smooth_png(const FrameBuffer& frame, const std::array<Rgb8, 16>& palette, int32_t factor, ByteSink& out);

struct AnimationOptions {
  double frame_seconds = 0.1;  // one frame every so often, unchanged ones merged
  double tail_seconds = 1.0;   // shown after the last byte at least this long
  // The picture's work budget (not owned), charged with the frames, their
  // pixels and bytes. A bound reached ends the animation on a frame of the
  // finished picture. Null: the same bounds, unreported.
  WorkBudget* budget = nullptr;
};

// The picture drawn op by op at the times of the display list, as an
// animated PNG played once; the last frame is the finished picture.
bool write_animated_png(const DisplayList& list, GlyphCache& glyphs, int32_t width, int32_t height,
                        ByteSink& out, const AnimationOptions& options = {});

// The colours of the 16 entries at time t: the map as changed by the ops up
// to t, with the blink processes running at t applied.
std::array<Rgb8, 16> colours_at(const ColourMap& map, const std::vector<BlinkProcess>& blinks, double t);

}  // namespace render::raster
