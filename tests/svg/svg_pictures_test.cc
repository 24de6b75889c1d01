// The drawing shown as pixels by real SVG viewers (a headless browser, the
// librsvg converter) against the raster back end's picture of the same code.
//
// The drawing is geometric and the viewers anti-alias, so edges may land a
// pixel away from the raster's exact pixel rules and be blended with what
// lies beside them; glyph edges, sampled at half coverage on the raster,
// differ the same way. A pixel therefore matches when each primary lies in
// the range the other picture has in the 3 x 3 pixels around it, give or take
// kSlack levels (rounding of blended colours); and at most kUnmatched of all
// pixels, each way, may fail that (stray corners of diagonal edges and small
// glyph strokes). A missing or misplaced shape, a wrong colour or a flipped
// picture fails by far more.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"
#include "tests/svg/svg_test_support.h"

namespace {

using svg_testing::Difference;
using svg_testing::RgbImage;

constexpr int kSlack = 24;
constexpr double kUnmatched = 0.004;

struct Picture {
  const char* name;
  std::string code;
  int32_t width;
  int32_t height;
};

std::vector<Picture> pictures() {
  using testing_support::bytes;
  const std::string golden = std::string(SOURCE_ROOT) + "/tests/golden/";
  std::vector<Picture> list = {
      {"house", testing_support::read_file(golden + "house.8.nap"), 1024, 768},
      {"palette", testing_support::read_file(golden + "palette.8.nap"), 1024, 768},
      {"textpage", testing_support::read_file(golden + "textpage.7.nap"), 1024, 768},
      // A filled rectangle in a mode-0 colour.
      {"filled rectangle", bytes("0E 3C 52 50 40 33 40 40 40 51 44 40"), 256, 192},
      // A dotted line with a pel of 2 x 2.
      {"dotted line", bytes("0E 21 48 40 40 52 23 41 2A 41 44 44 41 54 64"), 256, 192},
      // A circle by its diameter, and a filled half disc.
      {"circle", bytes("0E 2E 49 64 64 40 42 44"), 256, 192},
      {"filled arc", bytes("0E 2F 49 64 64 40 49 52 78 71 72"), 256, 192},
      // Vertical hatching with a pel of 1 x 1.
      {"hatching", bytes("0E 21 48 40 40 49 23 48 33 40 40 40 40 40 7B"), 256, 192},
      // Mosaics, reversed and underlined cells.
      {"mosaic", bytes("0E 22 40 40 40 49 44 0F 1C 20 20 1D 61"), 256, 192},
      {"reverse underline", bytes("0E 22 40 40 40 49 44 0F 1B 59 1B 48 1C 20 20 20"), 256, 192},
      // Text that wraps at the right edge, and a scroll at the bottom row.
      {"wrap", bytes("1B 48 1C 20 20 20 1B 46 68"), 256, 192},
      {"scroll", bytes("1B 48 1C 20 20 20 1B 57 0A 20"), 256, 192},
      // Colours deposited by INCREMENTAL POINT.
      {"incremental point", bytes("0E 3E 5C 38 40 40 40 40 40 62 39 44 63 47 60 71 78 70"), 256, 192},
  };
  return list;
}

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing_support::make_temp_dir(); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Shows each picture's drawing with `show` and compares it with the raster.
  template <typename Show>
  void compare_all(Show show) {
    for (const Picture& p : pictures()) {
      const render::DisplayList list = svg_testing::list_of(p.code, p.width, p.height);
      render::svg::SvgOptions options;
      options.width = p.width;
      options.height = p.height;
      const std::string svg = dir_ + "/picture.svg";
      const std::string png = dir_ + "/picture.png";
      testing_support::write_file(svg, svg_testing::svg_of(list, options));
      std::filesystem::remove(png);
      std::string log;
      ASSERT_TRUE(show(svg, p.width, p.height, png, log)) << p.name << ": " << log;
      RgbImage shown;
      ASSERT_TRUE(svg_testing::read_png(png, shown)) << p.name;
      const RgbImage reference = svg_testing::raster_picture(list, p.width, p.height);
      const Difference d = svg_testing::compare_pictures(shown, reference, kSlack);
      const double limit = kUnmatched * static_cast<double>(d.pixels);
      EXPECT_LE(static_cast<double>(d.unmatched_here), limit) << p.name << ": " << d.first_fault;
      EXPECT_LE(static_cast<double>(d.unmatched_there), limit) << p.name << ": " << d.first_fault;
    }
  }

  std::string dir_;
};

TEST_F(Pictures, BrowserShowsWhatTheRasterShows) {
  if (svg_testing::installed("chromium").empty()) GTEST_SKIP() << "chromium is not installed";
  compare_all(svg_testing::browser_screenshot);
}

TEST_F(Pictures, LibrsvgShowsWhatTheRasterShows) {
  if (svg_testing::installed("rsvg-convert").empty()) GTEST_SKIP() << "rsvg-convert is not installed";
  compare_all([](const std::string& svg, int32_t, int32_t, const std::string& png, std::string& log) {
    return svg_testing::rsvg_picture(svg, png, log);
  });
}

}  // namespace
