// Helpers of the SVG tests: writing a list to text, a small well-formedness
// checker, decoded pictures, and the outside programs that show a drawing as
// pixels (a headless browser, the librsvg converter) to compare it with the
// raster back end's picture of the same list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/display_list.h"
#include "render/svg/svg_writer.h"
#include "terminal/profile.h"

namespace svg_testing {

std::string svg_of(const render::DisplayList& list, const render::svg::SvgOptions& options);
// The list of a code file as the renderer makes it for a raster of w x h,
// drawn as the standard's letter unless another terminal is named.
render::DisplayList list_of(std::string_view code, int32_t width, int32_t height,
                            pixterm::ProfileId profile = pixterm::ProfileId::Strict);

// Checks that the text is one well-formed XML document: a declaration, one
// root element, balanced tags, quoted attributes, no duplicate attribute,
// only the five predefined entities, no control characters. Empty when it
// is, else the first fault with its offset.
std::string xml_fault(std::string_view xml);

// Counts the elements whose start tag begins with `prefix` ("<rect", "<set").
std::size_t count_of(std::string_view text, std::string_view prefix);
// Counts the places where `part` occurs.
std::size_t occurrences(std::string_view text, std::string_view part);

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // top row first, 3 bytes a pixel
  const uint8_t* at(int32_t c, int32_t r) const { return &rgb[(static_cast<std::size_t>(r) * width + c) * 3]; }
};

bool read_png(const std::string& path, RgbImage& image);
// The raster back end's still picture of the list, in its final colours.
RgbImage raster_picture(const render::DisplayList& list, int32_t width, int32_t height);
// What a progressive drawing shows at time t: the ops up to t painted, in the
// colours of the map at t with the blink processes running then applied.
RgbImage raster_picture_at(const render::DisplayList& list, int32_t width, int32_t height, double t);

// The path of a program when it is installed, else empty.
std::string installed(const std::string& name);
// Runs the browser on the drawing and keeps its screenshot of a w x h window.
bool browser_screenshot(const std::string& svg_path, int32_t width, int32_t height, const std::string& png_path,
                        std::string& log);
bool rsvg_picture(const std::string& svg_path, const std::string& png_path, std::string& log);

// How two pictures of one drawing differ when edges may move by a pixel and
// be blended: a pixel matches when each primary lies within `slack` of the
// range the other picture has in the 3 x 3 pixels around it. Both ways.
struct Difference {
  std::size_t unmatched_here = 0;   // pixels of the first without a match in the second
  std::size_t unmatched_there = 0;  // and the other way round
  std::size_t pixels = 0;
  std::string first_fault;          // "(c, r) rgb x,y,z vs ..." of the first unmatched pixel
};
Difference compare_pictures(const RgbImage& a, const RgbImage& b, int slack);

}  // namespace svg_testing
