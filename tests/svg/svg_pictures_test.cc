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

#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "render/colour.h"
#include "tests/raster/picture_cases.h"
#include "tests/support/test_support.h"
#include "tests/svg/svg_test_support.h"

namespace {

using svg_testing::Difference;
using svg_testing::RgbImage;

constexpr int kSlack = 24;
constexpr double kUnmatched = 0.001;

struct Picture {
  std::string name;
  std::string code;
  bool browser = false;  // shown in the browser too (each start takes a while)
  int32_t width = 256;
  int32_t height = 192;
  pixterm::ProfileId profile = pixterm::ProfileId::Strict;
};

std::vector<Picture> pictures() {
  using testing_support::bytes;
  const std::string golden = std::string(SOURCE_ROOT) + "/tests/golden/";
  std::vector<Picture> list = {
      // The bundled examples, as the assembler writes them.
      {"house", testing_support::read_file(golden + "house.8.nap"), true, 1024, 768},
      {"palette", testing_support::read_file(golden + "palette.8.nap"), true, 1024, 768},
      {"textpage", testing_support::read_file(golden + "textpage.7.nap"), true, 1024, 768},
      {"cottage", testing_support::read_file(golden + "cottage.7.nap"), true, 1024, 768},
      {"japanese", testing_support::read_file(golden + "japanese.7.nap"), true, 1024, 768},
  };
  // The small pictures of the raster's table, each showing one rule on a
  // raster of 256 x 192; these are shown in the browser too.
  static const std::set<std::string> kInBrowser = {
      "FilledRectangleTakesAFreeEntryForRed", "DottedLineWithATwoPixelPel", "CircleFromItsDiameter",
      "FilledArcIsTheHalfDiscAndItsChord", "HighlightRepaintsTheOutlineBlack", "VerticalHatching",
      "HorizontalHatching", "IncrementalPointDepositsColourMapAddresses", "SeparatedMosaic", "RotatedMosaic",
      "ReverseVideoLeavesTheUnderlineUnpainted", "AccentComposesWithItsLetter", "KanjiTakesOneCell",
      "DrcsPatternIsScaledToTheCell", "FortyFirstCellWrapsToTheTopRow", "ScrollAtTheBottomRow"};
  std::vector<Picture> rules;
  for (const raster_testing::PictureCase& k : raster_testing::picture_cases()) {
    rules.push_back({k.name, bytes(k.bytes), kInBrowser.count(k.name) != 0});
  }
  list.insert(list.end(), rules.begin(), rules.end());
  // The INCREMENTAL POINT above with two more rows than its field holds: the
  // field scrolls twice, and the drawing shows it as the raster's pixels.
  list.push_back({"incremental point that scrolls its field",
                  bytes("0E 3E 5C 38 40 40 40 40 40 62 39 44 63 47 60 71 78 70 78 70 63 47 60 71"), true});
  // Thirty lines of text under SCROLL ON: the display area scrolls twelve
  // times, and the finished drawing is one picture of it and the last line.
  std::string lines = "\x1b\x57";
  for (int i = 0; i < 30; ++i) lines += "Line " + std::to_string(i) + " of the text, scrolled up\r\n";
  list.push_back({"scrolled text", lines, true, 512, 384});
  // One-pixel lines across the display at y = 150/256 to 199/256 under the
  // display height of 6400: at 1024 x 768 a 256th is 3.84 rows, so the lines
  // fall on every phase of the rows (25 of them), 172/256 and 197/256 among
  // them, 0.48 of a row above a row's lower edge.
  std::string hairlines = bytes("0E 3E 5C");  // entry 7, white
  for (int y = 150; y < 200; ++y) {
    // PSET (0, y), LINE by (255, 0): each operand 3 bytes of 3 bits of x and of y.
    hairlines += '\x24';
    for (int shift : {6, 3, 0}) hairlines += static_cast<char>(0x40 | ((y >> shift) & 7));
    hairlines += bytes("29 58 78 78");
  }
  list.push_back({"one-pixel lines on every row phase of 6400 units", hairlines, false, 1024, 768,
                  pixterm::ProfileId::Standard});
  // Two of the historical files when they are at hand: lines, fills and text,
  // as the letter of the standard and as the terminal they were made for.
  for (const char* name : {"gorman1-16.nap", "wetzel-IBM17.nap"}) {
    const std::string path = std::string(CORPUS_DIR) + "/" + name;
    if (!std::filesystem::exists(path)) continue;
    list.push_back({name, testing_support::read_file(path), true, 1024, 768});
    list.push_back({std::string(name) + " as a Prodigy page", testing_support::read_file(path), false, 1024, 768,
                    pixterm::ProfileId::Prodigy});
  }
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
      if (browser_only_ && !p.browser) continue;
      const render::DisplayList list = svg_testing::list_of(p.code, p.width, p.height, p.profile);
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
  bool browser_only_ = false;
};

TEST_F(Pictures, BrowserShowsWhatTheRasterShows) {
  if (svg_testing::installed("chromium").empty()) GTEST_SKIP() << "chromium is not installed";
  browser_only_ = true;
  compare_all(svg_testing::browser_screenshot);
}

TEST_F(Pictures, LibrsvgShowsWhatTheRasterShows) {
  if (svg_testing::installed("rsvg-convert").empty()) GTEST_SKIP() << "rsvg-convert is not installed";
  compare_all([](const std::string& svg, int32_t, int32_t, const std::string& png, std::string& log) {
    return svg_testing::rsvg_picture(svg, png, log);
  });
}

TEST_F(Pictures, LibrsvgShowsAThickCircleAsTheRasterAtItsOwnWidth) {
  if (svg_testing::installed("rsvg-convert").empty()) GTEST_SKIP() << "rsvg-convert is not installed";
  // A pel of 32 x 32 units (8 pixels at 2048 wide), then SET ARC OUTLINED on
  // the diameter (4096, 480) to (4096, 5600): radius 2560 units, 640 pixels.
  // Its outline is the brush swept along the pieces of the circle, which
  // each back end makes for its own pixels: pieces made for a raster 256 wide
  // cut up to 8 units (2 pixels here) inside the circle.
  const std::string code = testing_support::bytes("0E 21 48 40 40 49 2E 50 41 47 42 42 40");
  const int32_t width = 2048, height = 1536;
  const render::DisplayList list = svg_testing::list_of(code, 333, 250, pixterm::ProfileId::Strict);
  render::svg::SvgOptions options;
  options.width = width;
  options.height = height;
  const std::string svg = dir_ + "/circle.svg";
  const std::string png = dir_ + "/circle.png";
  testing_support::write_file(svg, svg_testing::svg_of(list, options));
  std::string log;
  ASSERT_TRUE(svg_testing::rsvg_picture(svg, png, log)) << log;
  RgbImage shown;
  ASSERT_TRUE(svg_testing::read_png(png, shown));
  const Difference d = svg_testing::compare_pictures(shown, svg_testing::raster_picture(list, width, height), kSlack);
  EXPECT_LE(d.unmatched_here, 40u) << d.first_fault;
  EXPECT_LE(d.unmatched_there, 40u) << d.first_fault;
}

}  // namespace

namespace {

// Times at which to look at a progressive drawing: near a quarter, half and
// the end of the code, and after it, each as far as can be from any change
// (an op, a blink process switching), so that rounding of times cannot
// decide.
std::vector<double> quiet_times(const render::DisplayList& list) {
  std::vector<double> events;
  for (const render::Op& op : list.ops) events.push_back(op.time);
  const double end = std::max(list.end_time, events.empty() ? 0.0 : events.back()) + 1.0;
  for (const render::BlinkProcess& p : list.blinks) {
    const double period = (p.on_tenths + p.off_tenths) / 10.0;
    if (period <= 0) continue;
    for (double t = p.start; t < std::min(p.end, end + 1); t += period) {
      events.push_back(t);
      events.push_back(t + p.on_tenths / 10.0);
    }
  }
  std::vector<double> times;
  for (double target : {0.25 * end, 0.5 * end, end}) {
    double best = target, distance = -1;
    for (double t = std::max(0.05, target - 0.3); t <= target + 0.3; t += 0.01) {
      double nearest = 1e9;
      for (double e : events) nearest = std::min(nearest, std::abs(e - t));
      if (nearest > distance) {
        distance = nearest;
        best = t;
      }
    }
    times.push_back(best);
  }
  return times;
}

TEST_F(Pictures, BrowserPlaysTheProgressiveDrawing) {
  if (svg_testing::installed("chromium").empty()) GTEST_SKIP() << "chromium is not installed";
  using testing_support::bytes;
  const std::string golden = std::string(SOURCE_ROOT) + "/tests/golden/";
  const Picture cases[] = {
      {"house", testing_support::read_file(golden + "house.8.nap"), true, 512, 384},
      // A red square that blinks to black, half a second each.
      {"blink", bytes("0E 3C 52 50 40 1B 4E 33 40 40 40 40 49 40"), true},
      // A colour changed after drawing, and a scroll.
      {"map change", bytes("0E 3E 4C 33 40 40 40 40 49 40 3C 52 50 40"), true},
      {"scroll", bytes("1B 48 1C 20 20 20 1B 57 0A 20"), true},
  };
  for (const Picture& p : cases) {
    const render::DisplayList list = svg_testing::list_of(p.code, p.width, p.height);
    render::svg::SvgOptions options;
    options.width = p.width;
    options.height = p.height;
    options.animate = true;
    const std::string text = svg_testing::svg_of(list, options);
    const std::size_t end = text.rfind("</svg>");
    ASSERT_NE(end, std::string::npos);
    for (double t : quiet_times(list)) {
      // The browser's own clock is not exact under load: the copy it is shown
      // stops the drawing's timeline and sets it to t.
      const std::string svg = dir_ + "/animated.svg";
      testing_support::write_file(svg, text.substr(0, end) +
                                           "<script>document.documentElement.pauseAnimations();"
                                           "document.documentElement.setCurrentTime(" +
                                           std::to_string(t) + ");</script>" + text.substr(end));
      const std::string png = dir_ + "/animated.png";
      std::filesystem::remove(png);
      std::string log;
      ASSERT_TRUE(svg_testing::browser_screenshot(svg, p.width, p.height, png, log)) << p.name << ": " << log;
      RgbImage shown;
      ASSERT_TRUE(svg_testing::read_png(png, shown)) << p.name;
      const RgbImage reference = svg_testing::raster_picture_at(list, p.width, p.height, t);
      const Difference d = svg_testing::compare_pictures(shown, reference, kSlack);
      const double limit = kUnmatched * static_cast<double>(d.pixels);
      EXPECT_LE(static_cast<double>(d.unmatched_here), limit) << p.name << " at " << t << " s: " << d.first_fault;
      EXPECT_LE(static_cast<double>(d.unmatched_there), limit) << p.name << " at " << t << " s: " << d.first_fault;
    }
  }
}

}  // namespace

namespace {

using namespace render;

ColourMap grey_and_hues() { return default_colour_map(); }

void push(DisplayList& list, OpBody body) { list.ops.push_back(Op{0, std::move(body)}); }

uint32_t vertices(DisplayList& list, std::initializer_list<Point> points) {
  const auto first = static_cast<uint32_t>(list.points.size());
  list.points.insert(list.points.end(), points);
  return first;
}

// Text cells turned, mirrored, underlined and reversed; mosaics, DRCS
// patterns, line-drawing codes and a glyph no font has.
DisplayList cells_list() {
  DisplayList list;
  list.initial_map = list.final_map = grey_and_hues();
  list.text = {U'R', U'g', U'e', 0x301, 0x10FFFF};
  list.grids.push_back(Grid{3, 4, {1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 1}});
  auto cell = [&](Point at, int32_t w, int32_t h, uint8_t rotation, CellContent content) {
    Cell c;
    c.geometry = CellGeometry{at, w, h, rotation};
    c.content = content;
    c.pattern = 7;
    return c;
  };
  int32_t x = 800;
  for (uint8_t rotation = 0; rotation < 4; ++rotation) {
    for (auto [w, h] : {std::pair{600, 900}, std::pair{-600, 900}, std::pair{600, -900}}) {
      Cell c = cell(Point{x, 4400}, w, h, rotation, CellContent::Glyph);
      c.text_first = rotation % 2;
      c.text_count = 1;
      c.underline = rotation == 1;
      c.pel = Pel{0, 64};
      if (rotation == 2) c.ground = 8;
      push(list, c);
      x += 640;
    }
  }
  Cell accent = cell(Point{300, 2600}, 600, 900, 0, CellContent::Glyph);
  accent.text_first = 2;
  accent.text_count = 2;
  push(list, accent);
  Cell reversed = accent;
  reversed.geometry.origin.x = 1000;
  reversed.pattern = kNone;
  reversed.ground = 12;
  push(list, reversed);
  Cell missing = cell(Point{1700, 2600}, 600, 900, 0, CellContent::Glyph);
  missing.text_first = 4;
  missing.text_count = 1;
  push(list, missing);
  Cell mosaic = cell(Point{3200, 2600}, 600, 900, 1, CellContent::Mosaic);
  mosaic.mosaic = 0x7F;
  mosaic.separated = true;
  mosaic.pel = Pel{64, 64};
  push(list, mosaic);
  Cell drcs = cell(Point{3400, 2600}, -600, 900, 0, CellContent::Drcs);
  drcs.grid = 0;
  drcs.ground = 9;
  push(list, drcs);
  x = 400;
  for (uint8_t rule : {0x56, 0x57, 0x65, 0x58, 0x59, 0x5A, 0x5B}) {
    Cell c = cell(Point{x, 800}, 600, 900, 0, CellContent::Rule);
    c.rule = rule;
    c.ground = 1;
    push(list, c);
    x += 700;
  }
  return list;
}

// Text in the stroke face at three sizes, turned, mirrored, reversed and
// accented, and a character the face lacks.
DisplayList strokes_list() {
  DisplayList list;
  list.initial_map = list.final_map = grey_and_hues();
  const std::u32string text = U"Quick MW il&$@ 0123 ?{}~ \u00e6\u00df\u00bd e\u0301\u0327 \uff71";
  list.text.assign(text.begin(), text.end());
  auto cell = [&](Point at, int32_t w, int32_t h, uint8_t rotation, uint32_t first, uint8_t count) {
    Cell c;
    c.geometry = CellGeometry{at, w, h, rotation};
    c.content = CellContent::Glyph;
    c.font = FontClass::Stroke;
    c.text_first = first;
    c.text_count = count;
    c.pattern = 7;
    return c;
  };
  struct Line {
    Point at;
    int32_t w, h;
    uint8_t rotation;
  };
  for (const Line& line : {Line{{200, 5400}, 192, 320, 0}, Line{{200, 4500}, 256, 640, 0}, Line{{200, 3000}, 384, 1280, 0},
                           Line{{7900, 200}, 192, 288, 1}}) {
    Point at = line.at;
    for (uint32_t k = 0; k < text.size(); ++k) {
      const uint8_t count = text[k] == U'e' && k + 2 < text.size() && text[k + 1] == 0x0301 ? 3 : 1;
      if (text[k] == 0x0301 || text[k] == 0x0327) continue;
      push(list, cell(at, line.w, line.h, line.rotation, k, count));
      if (line.rotation == 0) at.x += line.w;
      else at.y += line.w;
    }
  }
  // Mirrored both ways, and reversed in mode 2.
  Cell mirrored = cell(Point{200, 1200}, -384, -1280, 0, 0, 1);
  push(list, mirrored);
  Cell reversed = cell(Point{700, 1200}, 384, 1280, 0, 6, 1);
  reversed.pattern = 4;
  reversed.ground = 12;
  push(list, reversed);
  return list;
}

// Fills with hatchings and a mask, in mode 2, highlighted with a wide pel;
// textured lines with a pel and a ground; an arc drawn with a wide pel.
DisplayList shapes_list() {
  DisplayList list;
  list.initial_map = list.final_map = grey_and_hues();
  list.grids.push_back(Grid{3, 2, {1, 0, 1, 1, 1, 0}});
  Area mask;
  mask.first = vertices(list, {{300, 300}, {3000, 500}, {2600, 2800}, {500, 2400}});
  mask.count = 4;
  mask.pel = Pel{96, 96};
  mask.fill = Fill{FillPattern::Mask, Pel{}, Pel{768, -576}, 0};
  mask.index = 12;
  mask.ground = 8;
  mask.highlight = 13;
  push(list, mask);
  Area cross;
  cross.first = vertices(list, {{3400, 300}, {6000, 300}, {6000, 2800}, {3400, 2800}});
  cross.count = 4;
  cross.fill = Fill{FillPattern::Cross, Pel{128, 192}, Pel{}, kNoGrid};
  cross.index = 14;
  push(list, cross);
  Area vertical = cross;
  vertical.first = vertices(list, {{6300, 300}, {7900, 300}, {7100, 2800}});
  vertical.count = 3;
  vertical.fill = Fill{FillPattern::Vertical, Pel{-160, 0}, Pel{}, kNoGrid};
  vertical.ground = 4;
  push(list, vertical);
  push(list, Segment{Point{300, 3400}, Point{4000, 3400}, Pen{Pel{64, 64}, LineTexture::Dashed, 12, 9}});
  push(list, Segment{Point{300, 3800}, Point{4000, 5600}, Pen{Pel{96, 64}, LineTexture::DotDash, 7, kNone}});
  push(list, Segment{Point{4400, 3400}, Point{4400, 5800}, Pen{Pel{0, 64}, LineTexture::Dotted, 11, kNone}});
  // A circle of radius 800 about (6400, 4600) as the interpreter hands it:
  // the figure alone, which each back end draws at its own resolution.
  const auto first = static_cast<uint32_t>(list.points.size());
  list.arcs.push_back(ArcShape{6400, 4600, 800, true, true, Point{5600, 4600}, Point{7200, 4600}, Point{5600, 4600}});
  push(list, Polyline{first, 0, false, Pen{Pel{128, 128}, LineTexture::Solid, 10, kNone}, Shape::Circle, 0});
  Area disc;
  disc.first = first;
  disc.count = 0;
  disc.index = 15;
  disc.shape = Shape::Circle;
  disc.arc = 0;
  disc.highlight = 7;
  list.points.push_back(Point{});  // a list may hold more points than its ops use
  push(list, disc);
  return list;
}

TEST_F(Pictures, HandMadeListsLookTheSameInEveryViewer) {
  struct Case {
    const char* name;
    DisplayList list;
    int32_t width, height;
  };
  const Case cases[] = {{"cells", cells_list(), 512, 384},
                        {"shapes", shapes_list(), 512, 384},
                        {"strokes", strokes_list(), 640, 480},
                        {"strokes at 1024", strokes_list(), 1024, 768}};
  const bool browser = !svg_testing::installed("chromium").empty();
  const bool librsvg = !svg_testing::installed("rsvg-convert").empty();
  if (!browser && !librsvg) GTEST_SKIP() << "neither chromium nor rsvg-convert is installed";
  for (const Case& c : cases) {
    render::svg::SvgOptions options;
    options.width = c.width;
    options.height = c.height;
    const std::string svg = dir_ + "/made.svg";
    testing_support::write_file(svg, svg_testing::svg_of(c.list, options));
    const RgbImage reference = svg_testing::raster_picture(c.list, c.width, c.height);
    for (int viewer = 0; viewer < 2; ++viewer) {
      if ((viewer == 0 && !browser) || (viewer == 1 && !librsvg)) continue;
      const std::string png = dir_ + "/made.png";
      std::filesystem::remove(png);
      std::string log;
      const bool shown = viewer == 0 ? svg_testing::browser_screenshot(svg, c.width, c.height, png, log)
                                     : svg_testing::rsvg_picture(svg, png, log);
      ASSERT_TRUE(shown) << c.name << ": " << log;
      RgbImage picture;
      ASSERT_TRUE(svg_testing::read_png(png, picture)) << c.name;
      const Difference d = svg_testing::compare_pictures(picture, reference, kSlack);
      const double limit = kUnmatched * static_cast<double>(d.pixels);
      const char* who = viewer == 0 ? " (browser)" : " (librsvg)";
      EXPECT_LE(static_cast<double>(d.unmatched_here), limit) << c.name << who << ": " << d.first_fault;
      EXPECT_LE(static_cast<double>(d.unmatched_there), limit) << c.name << who << ": " << d.first_fault;
    }
  }
}

}  // namespace
