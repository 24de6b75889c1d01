// The tracer on small pictures whose drawing is known: one colour, two
// halves, a ring with a hole; and the picture reader on pictures cut short
// or too large.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "pictures.h"
#include "render/raster/raster.h"
#include "render/render.h"
#include "trace/picture.h"
#include "trace/tracer.h"

namespace {

using pixtrace::Picture;
using pixtrace::Rgb;
using trace_test::make_picture;

// The picture the code draws at one pixel a cell (the strict terminal's
// display area is 256 x 192 cells), as colours.
Picture draw(const std::string& code) {
  render::raster::GlyphCache glyphs;
  render::RenderOptions ro;
  ro.width = 256;
  ro.height = 192;
  ro.profile = pixterm::ProfileId::Strict;
  const auto list = render::render_code(std::span(reinterpret_cast<const uint8_t*>(code.data()), code.size()), ro);
  const auto frame = render::raster::draw_picture(list, glyphs, 256, 192);
  const auto palette = render::raster::palette_of(list.final_map);
  return make_picture(256, 192, [&](int32_t c, int32_t r) {
    const auto p = palette[frame.at(c, r) & 15];
    return Rgb{p.r, p.g, p.b};
  });
}

pixtrace::TraceResult trace(const Picture& picture, pixtrace::TraceOptions options = {}) {
  options.profile = pixterm::ProfileId::Strict;
  pixtrace::Tracer tracer(options);
  pixtrace::TraceResult result;
  std::string error;
  EXPECT_TRUE(tracer.trace(picture, result, error)) << error;
  return result;
}

size_t count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Colours the map holds exactly (3 bits a primary).
constexpr Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

TEST(Tracer, OneColourIsOneRectangleOverTheDisplayArea) {
  const auto result = trace(make_picture(40, 30, [](int32_t, int32_t) { return Rgb{0, 255, 0}; }));
  // The map (one entry, green 7), then the background over all 256 x 192 cells.
  EXPECT_EQ(result.source, "bit8\nselectcolor 0\nsetcolor (7,0,0)\nsrectfa 0 0 255 191\n");
  EXPECT_EQ(result.shapes, 0u);
  const Picture drawn = draw(result.code);
  EXPECT_TRUE(std::all_of(drawn.pixels.begin(), drawn.pixels.end(), [](Rgb p) { return p == Rgb{0, 255, 0}; }));
}

TEST(Tracer, TwoHalvesAreTwoRectangles) {
  // 64 x 48 to 256 x 192: each pixel becomes 4 x 4 cells.
  const auto result = trace(make_picture(64, 48, [](int32_t c, int32_t) { return c < 32 ? kRed : kBlue; }));
  EXPECT_EQ(count(result.source, "srectfa"), 2u) << result.source;
  EXPECT_EQ(count(result.source, "spolyfa"), 0u) << result.source;
  const bool red_behind = result.source.find("srectfa 0 0 127 191") == std::string::npos;
  EXPECT_NE(result.source.find(red_behind ? "srectfa 128 0 255 191" : "srectfa 0 0 127 191"), std::string::npos)
      << result.source;
  const Picture drawn = draw(result.code);
  for (int32_t r = 0; r < 192; ++r)
    for (int32_t c = 0; c < 256; ++c) ASSERT_EQ(drawn.at(c, r), c < 128 ? kRed : kBlue) << c << "," << r;
}

TEST(Tracer, RingHoleComesOutInTheBackgroundColour) {
  auto in_ring = [](int32_t c, int32_t r) {
    const double d = std::hypot(c + 0.5 - 128, r + 0.5 - 96);
    return d >= 40 && d < 80;
  };
  const Picture picture = make_picture(256, 192, [&](int32_t c, int32_t r) { return in_ring(c, r) ? kBlack : kWhite; });
  const auto result = trace(picture);
  const Picture drawn = draw(result.code);
  EXPECT_EQ(drawn.at(128, 96), kWhite);  // the hole
  EXPECT_EQ(drawn.at(128, 96 - 60), kBlack);
  EXPECT_EQ(drawn.at(5, 5), kWhite);
  // Outlines within the tolerance: few cells differ, all at the edges (204;
  // outlines moved in by the full half cell make 326).
  size_t wrong = 0;
  for (int32_t r = 0; r < 192; ++r)
    for (int32_t c = 0; c < 256; ++c) wrong += drawn.at(c, r) != picture.at(c, r);
  EXPECT_LT(wrong, 260u);  // of 49152 cells; the ring's edges are about 750 cells long
}

TEST(Tracer, ShapesOfOneColourGoTogetherOnlyWhereNothingBetweenIsNear) {
  auto inside = [](int32_t c, int32_t r, int32_t x0, int32_t y0, int32_t side) {
    return c >= x0 && c < x0 + side && r >= y0 && r < y0 + side;
  };
  // By size: blue D (10000 cells, red E and blue F nested in it), red E
  // (3600), red A (2500), blue C (1600), red B (900), blue F (400). C meets
  // neither A nor E, so it goes back to D; B goes to A; F is inside E and
  // stays last. Colour changes: D C, E A B, F.
  const Picture picture = make_picture(256, 192, [&](int32_t c, int32_t r) {
    if (inside(c, r, 190, 100, 20)) return kBlue;  // F
    if (inside(c, r, 170, 80, 60)) return kRed;    // E
    if (inside(c, r, 150, 60, 100)) return kBlue;  // D
    if (inside(c, r, 10, 10, 50)) return kRed;     // A
    if (inside(c, r, 110, 20, 40)) return kBlue;   // C
    if (inside(c, r, 10, 120, 30)) return kRed;    // B
    return kWhite;
  });
  const auto result = trace(picture);
  EXPECT_EQ(draw(result.code).pixels, picture.pixels);
  // Entry 0 for the map (white, the most used, stays selected for the
  // background), then blue, red, blue.
  EXPECT_EQ(count(result.source, "selectcolor"), 4u) << result.source;
}

TEST(Tracer, FixedPaletteSelectsEntriesAndWritesNoColour) {
  pixtrace::TraceOptions options;
  options.profile = pixterm::ProfileId::Prodigy;
  pixtrace::Tracer tracer(options);
  pixtrace::TraceResult result;
  std::string error;
  // Light red and light cyan are entries 11 and 14 of the fixed palette.
  ASSERT_TRUE(tracer.trace(make_picture(64, 50, [](int32_t c, int32_t) { return c < 32 ? Rgb{250, 90, 80} : Rgb{80, 250, 250}; }),
                           result, error))
      << error;
  EXPECT_EQ(count(result.source, "setcolor"), 0u);
  EXPECT_NE(result.source.find("selectcolor 11"), std::string::npos) << result.source;
  EXPECT_NE(result.source.find("selectcolor 14"), std::string::npos) << result.source;
  // The display area of 6400 units is 200 cells high.
  EXPECT_NE(result.source.find("srectfa 0 0 255 199"), std::string::npos) << result.source;
}

TEST(Tracer, RefusesABudgetBelowOneRectangle) {
  pixtrace::TraceOptions options;
  options.max_bytes = 10;
  pixtrace::Tracer tracer(options);
  pixtrace::TraceResult result;
  std::string error;
  EXPECT_FALSE(tracer.trace(make_picture(8, 8, [](int32_t, int32_t) { return kRed; }), result, error));
  EXPECT_EQ(error, "the budget of 10 bytes is too small for even one rectangle");
}

TEST(PictureReader, ReadsPngAndJpegAlike) {
  const Picture picture = trace_test::busy_picture(50, 30);
  Picture png, jpeg;
  std::string error;
  const std::string p = trace_test::encode_png(picture), j = trace_test::encode_jpeg(picture, 95);
  ASSERT_TRUE(pixtrace::read_picture(std::span(reinterpret_cast<const uint8_t*>(p.data()), p.size()), png, error)) << error;
  ASSERT_TRUE(pixtrace::read_picture(std::span(reinterpret_cast<const uint8_t*>(j.data()), j.size()), jpeg, error)) << error;
  EXPECT_EQ(png.pixels, picture.pixels);
  ASSERT_EQ(jpeg.width, 50);
  ASSERT_EQ(jpeg.height, 30);
  double diff = 0;
  for (size_t i = 0; i < picture.pixels.size(); ++i) diff += std::abs(jpeg.pixels[i].r - picture.pixels[i].r);
  EXPECT_LT(diff / static_cast<double>(picture.pixels.size()), 12.0);
}

TEST(PictureReader, ReducesLargePicturesWhileReading) {
  // 300 x 100 with limit 128: blocks of 3 x 3, the last column of blocks whole.
  const Picture picture = make_picture(300, 100, [](int32_t c, int32_t r) {
    return Rgb{static_cast<uint8_t>(c % 3 == 0 ? 90 : 0), static_cast<uint8_t>(r < 99 ? 30 : 60), 0};
  });
  const std::string p = trace_test::encode_png(picture);
  Picture out;
  std::string error;
  ASSERT_TRUE(pixtrace::read_picture(std::span(reinterpret_cast<const uint8_t*>(p.data()), p.size()), out, error,
                                     {.max_side = 65535, .max_kept_side = 128}))
      << error;
  EXPECT_EQ(out.width, 100);
  EXPECT_EQ(out.height, 34);
  EXPECT_EQ(out.at(0, 0), (Rgb{30, 30, 0}));   // (90 + 0 + 0) / 3 red
  EXPECT_EQ(out.at(99, 33), (Rgb{30, 60, 0}));  // the last row alone
}

}  // namespace

namespace {

TEST(Code, StartsFromTheDrawingPointWhereItStandsOnTheNextShape) {
  pixtrace::IndexedPicture colours;
  colours.colours = {kWhite, kRed};
  colours.values = {{7, 7, 7}, {0, 7, 0}};
  using pixtrace::Shape;
  pixtrace::Drawing drawing;
  drawing.background = 0;
  // A rectangle leaves the drawing point at (50, 10), its second corner's X
  // and first corner's Y; the triangle starts there, and leaves it there
  // (a polygon ends at its first vertex); the last rectangle has it as its
  // upper right corner.
  drawing.shapes = {{Shape::Kind::Rectangle, 1, {{10, 10}, {50, 60}}, 0},
                    {Shape::Kind::Polygon, 1, {{70, 40}, {50, 10}, {90, 10}}, 0},
                    {Shape::Kind::Rectangle, 1, {{20, 0}, {50, 10}}, 0}};
  const std::string source = pixtrace::drawing_source(drawing, colours, {}, 3);
  EXPECT_EQ(source,
            "bit8\nselectcolor 0\nsetcolor (7,7,7)\ncolors (0,7,0)\nsrectfa 0 0 255 199\nselectcolor 8\n"
            "srectfa 10 10 50 60\npolyfa 90 10 70 40\nrectfa 20 0\n");
  // The same picture as the forms with set points, 6 bytes fewer.
  std::string code, set_code, messages;
  ASSERT_TRUE(pixtrace::assemble(source, code, messages)) << messages;
  ASSERT_TRUE(pixtrace::assemble("bit8\nselectcolor 0\nsetcolor (7,7,7)\ncolors (0,7,0)\nsrectfa 0 0 255 199\n"
                                 "selectcolor 8\nsrectfa 10 10 50 60\nspolyfa 70 40 50 10 90 10\nsrectfa 20 0 50 10\n",
                                 set_code, messages))
      << messages;
  EXPECT_EQ(code.size() + 6, set_code.size());
  EXPECT_EQ(draw(code).pixels, draw(set_code).pixels);
}

}  // namespace
