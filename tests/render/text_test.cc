// Text cells: the glyph's code points and font, accents, the Japanese sets,
// geometry, video attributes and colour modes.
#include <gtest/gtest.h>

#include <string>

#include "render_test_helpers.h"

namespace {

using render::CellContent;
using render::FontClass;
using render_test::ops_of;
using render_test::render_hex;

std::u32string text_of(const render::DisplayList& list, const render::Cell& c) {
  return std::u32string(list.text.begin() + c.text_first, list.text.begin() + c.text_first + c.text_count);
}

TEST(Text, GlyphsOfTheSets) {
  struct Case {
    const char* bytes;
    CellContent content;
    FontClass font;
    std::u32string text;
  };
  const Case cases[] = {
      {"41", CellContent::Glyph, FontClass::Latin, U"A"},
      {"1B 28 41 23", CellContent::Glyph, FontClass::Latin, U"\u00A3"},   // the 'A' set
      {"19 23", CellContent::Glyph, FontClass::Latin, U"\u00A3"},         // supplementary
      {"19 7B", CellContent::Glyph, FontClass::Latin, U"\u00DF"},
      {"19 56", CellContent::Rule, FontClass::Latin, U""},
      {"1B 29 49 0E 31", CellContent::Glyph, FontClass::Japanese, U"\uFF71"},  // katakana
      {"1B 29 49 0E 60", CellContent::Space, FontClass::Japanese, U""},        // no character there
      {"1B 24 42 30 21", CellContent::Glyph, FontClass::Japanese, U"\u4E9C"},  // kanji
      {"1B 24 40 30 21", CellContent::Glyph, FontClass::Japanese, U"\u4E9C"},  // the earlier edition
      {"1B 24 42 21 41", CellContent::Glyph, FontClass::Japanese, U"\u301C"},
      {"1B 24 42 2D 21", CellContent::Missing, FontClass::Japanese, U""},      // unassigned
      {"20", CellContent::Space, FontClass::Latin, U""},
      {"1B 2F 7B 1B 6F 41", CellContent::Space, FontClass::Latin, U""},        // an undefined DRCS code
  };
  for (const Case& c : cases) {
    const render::DisplayList list = render_hex(c.bytes);
    const auto cells = ops_of<render::Cell>(list);
    ASSERT_EQ(cells.size(), 1u) << c.bytes;
    EXPECT_EQ(cells[0].content, c.content) << c.bytes;
    if (c.content == CellContent::Glyph) {
      EXPECT_EQ(cells[0].font, c.font) << c.bytes;
      EXPECT_EQ(text_of(list, cells[0]), c.text) << c.bytes;
    }
    // A profile with the stroke face draws the Latin sets from it.
    const auto prodigy = ops_of<render::Cell>(render_hex(c.bytes, {.profile = pixterm::ProfileId::Prodigy}));
    ASSERT_EQ(prodigy.size(), 1u) << c.bytes;
    if (c.content == CellContent::Glyph) {
      EXPECT_EQ(prodigy[0].font, c.font == FontClass::Latin ? FontClass::Stroke : c.font) << c.bytes;
    }
  }
  EXPECT_EQ(ops_of<render::Cell>(render_hex("19 56"))[0].rule, 0x56);
}

TEST(Text, AccentsComposeWithTheirBase) {
  // SS2 acute, then 'e' in the same cell: one glyph; 'x' its own.
  const render::DisplayList list = render_hex("19 42 65 78");
  const auto cells = ops_of<render::Cell>(list);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(text_of(list, cells[0]), U"e\u0301");
  EXPECT_EQ(cells[1].geometry.origin.x, 204);
  // Two accents on one letter.
  const render::DisplayList two = render_hex("19 42 19 48 61");
  EXPECT_EQ(text_of(two, ops_of<render::Cell>(two)[0]), U"a\u0301\u0308");
}

TEST(Text, AccentsAloneWhenSomethingElseComes) {
  struct Case {
    const char* bytes;
    size_t cells;
  };
  // The end of the file; a cursor move (APF), then 'e' one cell on; a PDI
  // command; CS.
  const Case cases[] = {{"19 42", 1}, {"19 42 09 65", 2}, {"19 42 0E 27 40 40 40 0F 65", 2}, {"19 42 0C", 1}};
  for (const Case& c : cases) {
    const render::DisplayList list = render_hex(c.bytes);
    const auto cells = ops_of<render::Cell>(list);
    ASSERT_EQ(cells.size(), c.cells) << c.bytes;
    EXPECT_EQ(text_of(list, cells[0]), U"\u00A0\u0301") << c.bytes;
  }
  EXPECT_EQ(ops_of<render::Cell>(render_hex("19 42", {.profile = pixterm::ProfileId::Prodigy}))[0].font,
            FontClass::Stroke);
}

TEST(Text, CellGeometryFromTheModel) {
  // TEXT with rotation 90 and an 8 x 12 pixel cell, APS row 0 column 3.
  const auto cells = ops_of<render::Cell>(render_hex("0E 22 41 40 40 49 44 0F 1C 20 23 1D 21"));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0].geometry.origin, (render::Point{768, 0}));
  EXPECT_EQ(cells[0].geometry.width, 256);
  EXPECT_EQ(cells[0].geometry.height, 384);
  EXPECT_EQ(cells[0].geometry.rotation, 1);
  EXPECT_EQ(cells[0].content, CellContent::Mosaic);
  EXPECT_EQ(cells[0].mosaic, 0x01);
  // The default cell at the home.
  const auto home = ops_of<render::Cell>(render_hex("41"));
  EXPECT_EQ(home[0].geometry.origin, (render::Point{0, 5824}));
  EXPECT_EQ(home[0].geometry.width, 204);
  EXPECT_EQ(home[0].geometry.height, 320);
}

TEST(Text, VideoAttributesAndModes) {
  struct Case {
    const char* bytes;
    int pattern;
    int ground;
    bool underline;
    bool separated;
  };
  const int none = render::kNone;
  const Case cases[] = {
      {"41", 7, none, false, false},
      {"1B 48 41", none, 7, false, false},                    // reverse, mode 0
      {"0E 3E 5C 60 0F 41", 7, 8, false, false},              // mode 2
      {"0E 3E 5C 60 0F 1B 48 41", 8, 7, false, false},        // reverse, mode 2
      {"1B 59 41", 7, none, true, false},                     // underline
      {"1B 59 1B 6F 7F", 7, none, false, true},               // a mosaic is separated instead
      {"1B 59 1B 48 1B 49 1B 5A 41", 7, none, false, false},  // both off again
      {"1B 59 1B 48 1F 0F 41", 7, none, false, false},        // NSR turns them off
  };
  for (const Case& c : cases) {
    const auto cells = ops_of<render::Cell>(render_hex(c.bytes));
    ASSERT_EQ(cells.size(), 1u) << c.bytes;
    EXPECT_EQ(cells[0].pattern, c.pattern) << c.bytes;
    EXPECT_EQ(cells[0].ground, c.ground) << c.bytes;
    EXPECT_EQ(cells[0].underline, c.underline) << c.bytes;
    EXPECT_EQ(cells[0].separated, c.separated) << c.bytes;
  }
}

TEST(Text, MosaicElements) {
  const std::pair<const char*, int> cases[] = {{"20", 0x00}, {"3F", 0x1F}, {"60", 0x40}, {"7F", 0x5F},
                                               {"5F", 0x5F}, {"41", 0x00}, {"35", 0x15}};
  for (const auto& [code, bits] : cases) {
    const auto cells = ops_of<render::Cell>(render_hex(std::string("1B 6F ") + code));
    ASSERT_EQ(cells.size(), 1u) << code;
    EXPECT_EQ(cells[0].content, CellContent::Mosaic);
    EXPECT_EQ(cells[0].mosaic, bits) << code;
  }
}

}  // namespace
