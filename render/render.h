// The renderer's entry: code bytes in, display list out.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "render/display_list.h"
#include "render/limits.h"
#include "terminal/profile.h"

namespace render {

// The region of the unit screen a storage buffer covers, and its grid: cols x
// rows elements over [0, Rw) x [0, Rh), Rw = w_num / w_den units and
// Rh = h_num / h_den.
struct GridMapping {
  int32_t cols = 0;
  int32_t rows = 0;
  int64_t w_num = 8192;
  int64_t w_den = 1;
  int64_t h_num = 6144;
  int64_t h_den = 1;
};

// Paints the bodies of DRCS characters and programmable masks onto their
// storage buffers, with the picture's own pixel rules and the buffer's
// elements in place of pixels. A back end supplies one; without it the
// buffers stay empty.
class BufferPainter {
 public:
  virtual ~BufferPainter() = default;
  // A new buffer, every element off; the ops that follow take their
  // vertices, text and grids from `list`.
  virtual void begin(const GridMapping& mapping, const DisplayList& list) = 0;
  // One op whose indices are element values: 1 on, 0 off.
  virtual void paint(const OpBody& op) = 0;
  // The buffer's elements: grid.bits[b * cols + c], row b from the bottom.
  virtual void end(Grid& grid) = 0;
};

struct RenderOptions {
  // The picture size the renderer's own work budget counts pixels at, when
  // `budget` is null. The display list does not depend on it: arcs are kept
  // as circles, and each back end draws them for its own resolution.
  int32_t width = 1024;
  int32_t height = 768;
  // Line speed for effect times: bytes per second of the file (macro bytes
  // take no time).
  double bytes_per_second = 120;
  BufferPainter* buffers = nullptr;  // not owned; may be null
  // The terminal whose picture is drawn: its display height, colour map,
  // SET COLOR rules and proportional text. The code is run from the start
  // state of that terminal.
  pixterm::ProfileId profile = pixterm::ProfileId::Standard;
  // The work budget the picture is drawn within (not owned): ops are charged
  // to it as they are made, and drawing ends when it is spent. Null: the
  // renderer keeps one of its own for width x height.
  WorkBudget* budget = nullptr;
};

// Where ops go as the interpreter makes them, when they are not collected
// into a display list: a still picture painted while the code is read.
class OpSink {
 public:
  virtual ~OpSink() = default;
  // One op, in stream order. `list` holds its vertices, text, arc and grids
  // until the call returns; they may be gone afterwards.
  virtual void op(const Op& op, const DisplayList& list) = 0;
};

// Code fed in pieces of any size. Without a sink the display list collects
// every op. With one, each op goes to the sink as it is made and the list
// keeps only what later ops need (the grids of the DRCS codes and masks in
// use, the running blink processes), so memory does not grow with the code;
// its final map and end time are set by finish all the same.
class CodeRenderer {
 public:
  CodeRenderer(const RenderOptions& options, DisplayList& list, OpSink* sink = nullptr);
  ~CodeRenderer();
  CodeRenderer(const CodeRenderer&) = delete;
  CodeRenderer& operator=(const CodeRenderer&) = delete;

  // Once the budget is spent, the rest of the code is not read.
  void feed(std::span<const uint8_t> code);
  // The end of the code: what is unfinished is completed or dropped.
  void finish();
  // The budget the picture is drawn within (the options' or its own).
  const WorkBudget& budget() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Runs the code through a terminal that follows the standard, as the
// options' profile has it, and returns the picture it draws.
// Never fails: any input, however broken, gives a display list.
DisplayList render_code(std::span<const uint8_t> code, const RenderOptions& options = {});

}  // namespace render
