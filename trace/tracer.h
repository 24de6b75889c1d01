// The tracer: a picture in, code out. It fits the picture to the terminal's
// display area, reduces its colours, traces the regions and writes the code,
// searching the number of colours, the smallest region kept and the
// tolerance for the drawing closest to the picture whose code fits the
// byte budget.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "terminal/profile.h"
#include "trace/code.h"
#include "trace/fit.h"
#include "trace/palette.h"
#include "trace/picture.h"
#include "trace/shapes.h"

namespace pixtrace {

struct TraceOptions {
  size_t max_bytes = 8192;
  std::optional<int> colours;  // 2-16; searched when not given
  pixterm::ProfileId profile = pixterm::ProfileId::Standard;
  Fit fit = Fit::Contain;
  bool eight_bit = true;
  bool dither = false;  // ordered dithering for a fixed palette
};

struct TraceResult {
  std::string source;  // the assembler source of the code
  std::string code;
  int colours = 0;
  size_t shapes = 0;    // drawn after the background
  double error = 0;     // drawing_error of the code
  TraceSettings settings;
};

class Tracer {
 public:
  explicit Tracer(const TraceOptions& options);
  ~Tracer();
  Tracer(const Tracer&) = delete;
  Tracer& operator=(const Tracer&) = delete;

  // False with a message when not even the background rectangle fits the
  // budget or the colours cannot be reduced.
  bool trace(const Picture& picture, TraceResult& result, std::string& error);

  // How far the picture the code draws (colours as the tracer meant them) is
  // from `target`: the mean colour distance (Euclidean, 8-bit RGB) plus a
  // weight of the structural dissimilarity of their grey pictures.
  double drawing_error(const std::string& code, const IndexedPicture& colours, const Picture& target);
  // The structural similarity found by the last drawing_error.
  double last_ssim() const { return last_ssim_; }

 private:
  // The largest number of shapes whose code fits; false when none does, not
  // even the background alone.
  bool fit_budget(const Drawing& drawing, const IndexedPicture& colours, TraceResult& out);

  TraceOptions options_;
  CodeSettings code_settings_;
  Grid grid_;
  struct Renderer;
  std::unique_ptr<Renderer> renderer_;
  double last_ssim_ = 0;
};

}  // namespace pixtrace
