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
#include "stream/stream.h"

namespace render::raster {

// Each writer answers false when the bytes could not all be written (the
// writer is flushed at the end).
//
// The frame buffer as a palette PNG with the 16 colours of `palette`.
bool write_png(const FrameBuffer& frame, const std::array<Rgb8, 16>& palette, pixstream::BufferedWriter& out);

// The frame buffer, painted at `factor` times the picture's size, as an RGB
// PNG of its width and height divided by `factor`: each pixel the mean of a
// factor x factor box, so that edges and glyphs come out anti-aliased.
bool write_smooth_png(const FrameBuffer& frame, const std::array<Rgb8, 16>& palette, int32_t factor, pixstream::BufferedWriter& out);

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
                        pixstream::BufferedWriter& out, const AnimationOptions& options = {});

// The colours of the 16 entries at time t: the map as changed by the ops up
// to t, with the blink processes running at t applied.
std::array<Rgb8, 16> colours_at(const ColourMap& map, const std::vector<BlinkProcess>& blinks, double t);

}  // namespace render::raster
