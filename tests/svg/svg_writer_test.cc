// The SVG document of small display lists: frame, flip, colours, paint
// servers, progressive drawing, and the writer's own number and text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "render/colour.h"
#include "render/svg/path_data.h"
#include "render/svg/svg_writer.h"
#include "render/svg/xml_writer.h"
#include "tests/svg/svg_test_support.h"

namespace {

using namespace render;
using svg_testing::count_of;
using svg_testing::svg_of;
using svg_testing::xml_fault;

// The terminal's default map.
ColourMap default_map() { return render::default_colour_map(); }

DisplayList fresh() {
  DisplayList list;
  list.initial_map = default_map();
  list.final_map = default_map();
  return list;
}

svg::SvgOptions small(bool animate = false) {
  svg::SvgOptions o;
  o.width = 256;
  o.height = 192;
  o.animate = animate;
  return o;
}

void add(DisplayList& list, OpBody body, double time = 0) { list.ops.push_back(Op{time, std::move(body)}); }

TEST(SvgDocument, EmptyListIsTheStartPicture) {
  const std::string text = svg_of(fresh(), small());
  EXPECT_EQ(xml_fault(text), "");
  EXPECT_NE(text.find("viewBox=\"0 0 8192 6144\""), std::string::npos);
  EXPECT_NE(text.find("width=\"256\" height=\"192\""), std::string::npos);
  EXPECT_NE(text.find("preserveAspectRatio=\"none\""), std::string::npos);
  EXPECT_NE(text.find("<rect x=\"0\" y=\"0\" width=\"8192\" height=\"6144\" fill=\"#000000\"/>"), std::string::npos);
  EXPECT_EQ(count_of(text, "<rect"), 1u);
  EXPECT_EQ(count_of(text, "<linearGradient"), 0u);
}

TEST(SvgDocument, TheDisplayHeightIsTheListsOwn) {
  // Shown up to 6400: the viewBox and the start picture are that high, and
  // y turns down from it. The point (3200, 1600) lies in bottom row
  // floor(1600 x 192 / 6400) = 48, y 1600-1633.333 (rows of 33.333 units).
  DisplayList list = fresh();
  list.display_height = 6400;
  add(list, Stamp{Point{3200, 1600}, Pel{0, 0}, 7});
  const std::string text = svg_of(list, small());
  EXPECT_EQ(xml_fault(text), "");
  EXPECT_NE(text.find("viewBox=\"0 0 8192 6400\""), std::string::npos);
  EXPECT_NE(text.find("<rect x=\"0\" y=\"0\" width=\"8192\" height=\"6400\" fill=\"#000000\"/>"), std::string::npos);
  EXPECT_NE(text.find("<rect x=\"3200\" y=\"4766.667\" width=\"32\" height=\"33.333\" fill=\"#ffffff\"/>"),
            std::string::npos)
      << text;
}

TEST(SvgDocument, PointsAreFlippedAndColouredWithTheFinalMap) {
  DisplayList list = fresh();
  // Entry 3 ends as green 1, red 6, blue 2: 36, 219, 73. Entry 0 ends blue.
  list.final_map[3] = MapColour{1, 6, 2, false};
  list.final_map[0] = MapColour{0, 0, 7, false};
  // The point (100, 50) in 256ths: pixel column 100, bottom row 50, one pixel.
  add(list, Stamp{Point{3200, 1600}, Pel{0, 0}, 3});
  const std::string text = svg_of(list, small());
  EXPECT_EQ(xml_fault(text), "");
  EXPECT_NE(text.find("<rect x=\"0\" y=\"0\" width=\"8192\" height=\"6144\" fill=\"#0000ff\"/>"), std::string::npos);
  EXPECT_NE(text.find("<rect x=\"3200\" y=\"4512\" width=\"32\" height=\"32\" fill=\"#db2449\"/>"), std::string::npos)
      << text;
  // The first element is the start picture.
  EXPECT_LT(text.find("fill=\"#0000ff\""), text.find("fill=\"#db2449\""));
}

TEST(SvgDocument, DepositedPelsSideBySideAreOneRectangle) {
  DisplayList list = fresh();
  for (int32_t x : {0, 32, 64, 96}) add(list, Stamp{Point{x, 0}, Pel{32, 32}, 8});
  add(list, Stamp{Point{0, 32}, Pel{32, 32}, 8});
  const std::string text = svg_of(list, small());
  EXPECT_NE(text.find("<rect x=\"0\" y=\"6112\" width=\"128\" height=\"32\" fill=\"#0000ff\"/>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<rect x=\"0\" y=\"6080\" width=\"32\" height=\"32\" fill=\"#0000ff\"/>"), std::string::npos);
  EXPECT_EQ(count_of(text, "<rect"), 3u);
}

TEST(SvgDocument, OnePixelLinesAreStrokesOfOnePixel) {
  DisplayList list = fresh();
  // (10, 100) to (20, 100): half a pixel up and right of the points, so the
  // stroke covers the pixels the brush paints.
  add(list, Segment{Point{320, 3200}, Point{640, 3200}, Pen{}});
  const std::string text = svg_of(list, small());
  EXPECT_NE(text.find("stroke=\"#ffffff\" stroke-width=\"32\""), std::string::npos) << text;
  EXPECT_NE(text.find("d=\"M336 2928 L656 2928\""), std::string::npos) << text;
  svg::SvgOptions wide;
  wide.width = 1000;
  wide.height = 750;
  EXPECT_NE(svg_of(list, wide).find("stroke-width=\"8.192\""), std::string::npos);
}

TEST(SvgDocument, EntriesThatBlinkAtTheEndArePaintServers) {
  DisplayList list = fresh();
  add(list, Stamp{Point{0, 0}, Pel{}, 2});
  add(list, Stamp{Point{32, 0}, Pel{}, 5});
  add(list, Stamp{Point{64, 0}, Pel{}, 4});
  // Times of a finished picture count from the first process, at 0.25 s.
  list.blinks.push_back(BlinkProcess{2, 0, 5, 5, 0.25});
  list.blinks.push_back(BlinkProcess{5, 0, 5, 5, 0.25, 1.0});  // ended: entry 5 is steady
  // Entry 4 alternates blue and yellow: a process half a cycle after the
  // other, which starts a quarter cycle after the first process of all.
  list.blinks.push_back(BlinkProcess{4, 8, 5, 5, 0.5});
  list.blinks.push_back(BlinkProcess{4, 12, 5, 5, 1.0});
  const std::string text = svg_of(list, small());
  EXPECT_EQ(xml_fault(text), "");
  EXPECT_EQ(count_of(text, "<linearGradient"), 2u);
  EXPECT_NE(text.find("fill=\"url(#b2)\""), std::string::npos);
  EXPECT_NE(text.find("fill=\"#b6b6b6\""), std::string::npos);
  EXPECT_NE(text.find("fill=\"url(#b4)\""), std::string::npos);
  // Entry 2 (73 grey) blinks to black: ON first, half a second each.
  EXPECT_NE(text.find("<linearGradient id=\"b2\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"0\">"
                      "<stop offset=\"0\" stop-color=\"#494949\"><animate attributeName=\"stop-color\" "
                      "calcMode=\"discrete\" values=\"#000000;#494949\" keyTimes=\"0;0.5\" dur=\"1s\" begin=\"0s\" "
                      "repeatCount=\"indefinite\"/></stop></linearGradient>"),
            std::string::npos)
      << text;
  // Entry 4: the later process is ON for the first quarter, the earlier one
  // for the middle half, the later one again for the last quarter.
  EXPECT_NE(text.find("values=\"#ffff00;#0000ff;#ffff00\" keyTimes=\"0;0.25;0.75\" dur=\"1s\" begin=\"0s\""),
            std::string::npos)
      << text;
}

TEST(SvgDocument, ProgressiveDrawingRevealsElementsAndFollowsTheMap) {
  DisplayList list = fresh();
  add(list, Stamp{Point{0, 0}, Pel{}, 7}, 0);
  add(list, MapChange{7, MapColour{0, 7, 0, false}}, 1.25);
  add(list, Stamp{Point{64, 0}, Pel{}, 7}, 2);
  list.blinks.push_back(BlinkProcess{7, 0, 2, 3, 1.5, 3.0});
  list.end_time = 3;
  const std::string text = svg_of(list, small(true));
  EXPECT_EQ(xml_fault(text), "");
  EXPECT_EQ(count_of(text, "<linearGradient"), 16u);
  EXPECT_NE(text.find("<linearGradient id=\"m7\""), std::string::npos);
  EXPECT_NE(text.find("<rect x=\"0\" y=\"6112\" width=\"32\" height=\"32\" fill=\"url(#m7)\"/>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<rect visibility=\"hidden\" x=\"64\" y=\"6112\" width=\"32\" height=\"32\" fill=\"url(#m7)\">"
                      "<set attributeName=\"visibility\" to=\"visible\" begin=\"2s\" fill=\"freeze\"/></rect>"),
            std::string::npos)
      << text;
  // White until 1.25 s, red from then on, blinking to black from 1.5 s to 3 s.
  const std::size_t m7 = text.find("<linearGradient id=\"m7\"");
  const std::string server = text.substr(m7, text.find("</linearGradient>", m7) - m7);
  EXPECT_NE(server.find("stop-color=\"#ffffff\""), std::string::npos) << server;
  EXPECT_NE(server.find("<set attributeName=\"stop-color\" to=\"#ff0000\" begin=\"1.25s\" fill=\"freeze\"/>"),
            std::string::npos)
      << server;
  EXPECT_NE(server.find("values=\"#000000;#ff0000\" keyTimes=\"0;0.4\" dur=\"0.5s\" begin=\"1.5s\" end=\"3s\""),
            std::string::npos)
      << server;
}

TEST(SvgDocument, GlyphsAreDefinedOnceAndReversedCellsAreMasked) {
  DisplayList list = fresh();
  list.text = {U'A'};
  Cell cell;
  cell.geometry = CellGeometry{Point{0, 5824}, 204, 320, 0};
  cell.content = CellContent::Glyph;
  cell.text_first = 0;
  cell.text_count = 1;
  cell.pattern = 7;
  add(list, cell);
  cell.geometry.origin.x = 204;
  add(list, cell);
  cell.pattern = kNone;
  cell.ground = 7;
  cell.geometry.origin.x = 408;
  add(list, cell);
  const std::string text = svg_of(list, small());
  EXPECT_EQ(xml_fault(text), "");
  EXPECT_EQ(count_of(text, "<use"), 3u);  // two cells, and the hole in the reversed one
  EXPECT_EQ(svg_testing::occurrences(text, "<path id=\"g"), 1u);
  EXPECT_EQ(count_of(text, "<mask"), 1u);
  EXPECT_NE(text.find("mask=\"url(#k"), std::string::npos);
}

TEST(SvgDocument, ScrollsAreEmbeddedPicturesOfTheirBounds) {
  DisplayList list = fresh();
  add(list, Clear{8});
  Scroll s;
  s.bounds = Box{0, 0, 8192, 6144};
  s.shift = Point{0, 320};
  add(list, s);
  add(list, s);
  const std::string text = svg_of(list, small());
  EXPECT_EQ(xml_fault(text), "");
  // Two scrolls in a row show once.
  EXPECT_EQ(count_of(text, "<image"), 1u);
  EXPECT_NE(text.find("<image x=\"0\" y=\"0\" width=\"8192\" height=\"6144\" preserveAspectRatio=\"none\""),
            std::string::npos);
  EXPECT_NE(text.find("xlink:href=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
}

TEST(SvgText, NumbersAndEscapes) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{8.192, "8.192"}, {2.5, "2.5"},   {6144, "6144"},     {-0.125, "-0.125"},
                        {1.0 / 3, "0.333"}, {-0.0001, "0"}, {0.0005, "0.001"}, {std::nan(""), "0"}};
  for (const Case& c : cases) {
    pixstream::StringOutput s;
    {
      pixstream::BufferedWriter sink(s);
      svg::write_decimal(sink, c.value);
    }
    EXPECT_EQ(s.text, c.text) << c.value;
  }
  pixstream::StringOutput out;
  {
    pixstream::BufferedWriter sink(out);
    svg::XmlWriter xml(sink);
    xml.open("a");
    xml.attribute("t", "x<y&\"z'\x01");
    xml.text("<&>");
    xml.comment("a--b");
    xml.close();
  }
  EXPECT_EQ(out.text, "<a t=\"x&lt;y&amp;&quot;z&apos;?\">&lt;&amp;&gt;<!-- a- b --></a>");
  EXPECT_EQ(xml_fault(out.text), "");
  EXPECT_NE(xml_fault("<a><b></a></b>"), "");
  EXPECT_NE(xml_fault("<a x=\"1\" x=\"2\"/>"), "");
}

}  // namespace
