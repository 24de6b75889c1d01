// Fitting a picture to the display area of a terminal: the area is traced on
// a grid of one cell per coordinate step of the code (1/256 of the screen
// width), 256 columns and display height / 32 rows.
#pragma once

#include <cstdint>

#include "trace/picture.h"

namespace pixtrace {

enum class Fit : uint8_t {
  Contain,  // the whole picture, with black bars where its aspect differs
  Cover,    // the area filled, the picture cut at two edges
};

// The grid the display area is traced on.
struct Grid {
  int32_t columns = 256;
  int32_t rows = 200;
};

// The grid of a display `display_height` units high (the unit screen is
// 8192 wide).
constexpr Grid grid_for(int32_t display_height) { return Grid{256, display_height / 32}; }

// The picture resampled to the grid (averaging the area each cell covers),
// keeping its aspect.
Picture fit_picture(const Picture& picture, Grid grid, Fit fit);

}  // namespace pixtrace
