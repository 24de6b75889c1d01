// Small pictures for the tracer's tests, encoded as PNG or JPEG in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "trace/picture.h"

namespace trace_test {

// A picture whose pixel (c, r) is colour(c, r).
pixtrace::Picture make_picture(int32_t width, int32_t height,
                               const std::function<pixtrace::Rgb(int32_t, int32_t)>& colour);
std::string encode_png(const pixtrace::Picture& picture);
std::string encode_jpeg(const pixtrace::Picture& picture, int quality = 90);
// A picture with something of everything: a gradient, noise, discs, bars.
pixtrace::Picture busy_picture(int32_t width, int32_t height);

}  // namespace trace_test
