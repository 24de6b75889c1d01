// The input stage: which terminal a file is drawn as, told from its bytes,
// and the Prodigy object container, of which only the presentation data is
// drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/input.h"
#include "render_test_helpers.h"

namespace {

using pixterm::ProfileId;
using render::Evidence;
using render_test::hex;
using render_test::Picture;

namespace fs = std::filesystem;

// A Prodigy object of 40 bytes: header ("PIXTEST1" "LDR", type 8, length
// 40), a presentation-data segment holding a mode-0 red filled rectangle in
// 8-bit code, and a program call whose bytes, read as code, would clear the
// screen (0x0C) and write "L3&".
constexpr const char* kObject =
    "50 49 58 54 45 53 54 31 4C 44 52 00 08 28 00 00 01 00"
    "51 0F 00 01 BC D2 D0 C0 B3 C0 C0 C0 D1 C4 C0"
    "01 07 00 0C 4C 33 26";
// The rectangle's code alone.
constexpr const char* kRectangle = "BC D2 D0 C0 B3 C0 C0 C0 D1 C4 C0";

std::vector<uint8_t> with_byte(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

std::vector<uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Detection, TellsTheTerminalFromTheBytes) {
  const std::vector<uint8_t> object = hex(kObject);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    ProfileId profile;
    Evidence evidence;
    bool object;
  } cases[] = {
      {"8-bit DOMAIN", hex("A1 C8"), ProfileId::Prodigy, Evidence::EightBitDomain, false},
      {"object", object, ProfileId::Prodigy, Evidence::ProdigyObject, true},
      {"length off by one", with_byte(object, 13, 29), ProfileId::Standard, Evidence::NoMark, false},
      {"last segment past the end", with_byte(object, 34, 0x08), ProfileId::Standard, Evidence::NoMark, false},
      {"name not printable", with_byte(object, 10, 0x7F), ProfileId::Standard, Evidence::NoMark, false},
      {"segment shorter than its head", with_byte(object, 34, 0x02), ProfileId::Standard, Evidence::NoMark, false},
      {"7-bit preamble after SO", hex("0E 3E 44 3C 50 50 40"), ProfileId::Prodigy, Evidence::ColourMapPreamble, false},
      {"NSR, RESET, preamble of entry 6", hex("1F A0 C4 BE D8 BC C4 E0 C4"), ProfileId::Prodigy,
       Evidence::ColourMapPreamble, false},
      {"entry 1 set to an unauthored red", hex("BE C4 BC D2 D0 C0"), ProfileId::Standard, Evidence::NoMark, false},
      {"entry 2 given entry 1's value", hex("3E 48 3C 50 50 40"), ProfileId::Standard, Evidence::NoMark, false},
      {"A1 C8 not at the start", hex("0E A1 C8"), ProfileId::Standard, Evidence::NoMark, false},
      {"empty", {}, ProfileId::Standard, Evidence::NoMark, false},
  };
  for (const auto& c : cases) {
    const render::Detection d = render::detect_terminal(c.file);
    EXPECT_EQ(d.profile, c.profile) << c.name;
    EXPECT_EQ(d.evidence, c.evidence) << c.name;
    EXPECT_EQ(d.object.has_value(), c.object) << c.name;
  }
}

TEST(Detection, ThePreambleCountsInTheFirst64BytesOnly) {
  for (const size_t at : {0, 58, 59}) {
    std::vector<uint8_t> file(at, 0x20);
    for (const uint8_t b : hex("3E 4C 3C 48 48 40")) file.push_back(b);
    const render::Detection d = render::detect_terminal(file);
    EXPECT_EQ(d.evidence, at <= 58 ? Evidence::ColourMapPreamble : Evidence::NoMark) << at;
    if (at <= 58) {
      EXPECT_EQ(d.preamble_offset, at);
    }
  }
}

TEST(Detection, AChosenProfileReadsObjectsOnlyWhenItsContainerSaysSo) {
  const std::vector<uint8_t> object = hex(kObject);
  const render::Detection standard = render::detect_terminal(object, ProfileId::Standard);
  EXPECT_EQ(standard.profile, ProfileId::Standard);
  EXPECT_EQ(standard.evidence, Evidence::Chosen);
  EXPECT_FALSE(standard.object);
  const render::Detection prodigy = render::detect_terminal(hex("A1 C8"), ProfileId::Prodigy);
  EXPECT_EQ(prodigy.evidence, Evidence::Chosen);
  EXPECT_FALSE(prodigy.object);
  const render::Detection forced = render::detect_terminal(object, ProfileId::Prodigy);
  ASSERT_TRUE(forced.object);
  EXPECT_EQ(forced.object->presentation, (std::vector<render::ByteRange>{{22, 11}}));
  EXPECT_EQ(render::describe(forced),
            "prodigy (chosen with --terminal; a Prodigy object: only its presentation data is drawn)");
  EXPECT_EQ(render::describe(render::detect_terminal(object)),
            "prodigy (a Prodigy object: only its presentation data is drawn)");
  EXPECT_EQ(render::describe(render::detect_terminal(hex("20 3E 44 3C 50 50 40"))),
            "prodigy (the authored colour-map preamble at byte 1)");
}

TEST(Detection, TheProjectsGoldenFilesAreStandard) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(fs::path(SOURCE_ROOT) / "tests" / "golden")) {
    if (e.path().extension() != ".nap") continue;
    ++n;
    const render::Detection d = render::detect_terminal(read_all(e.path()));
    EXPECT_EQ(d.profile, ProfileId::Standard) << e.path();
    EXPECT_EQ(d.evidence, Evidence::NoMark) << e.path();
  }
  EXPECT_GE(n, 8u);
}

TEST(Detection, TheCorpusIsProdigyButForItsTwoGculistFiles) {
  const fs::path corpus = CORPUS_DIR;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  size_t prodigy = 0, objects = 0;
  for (const auto& e : fs::directory_iterator(corpus)) {
    const std::vector<uint8_t> file = read_all(e.path());
    const render::Detection d = render::detect_terminal(file);
    const bool gculist = file.size() >= 8 && std::equal(file.begin(), file.begin() + 8, "GCULIST");
    EXPECT_EQ(d.profile, gculist ? ProfileId::Standard : ProfileId::Prodigy) << e.path();
    prodigy += d.profile == ProfileId::Prodigy;
    objects += d.object.has_value();
  }
  EXPECT_EQ(prodigy, 117u);
  EXPECT_EQ(objects, 1u);  // wetzel-LEADER.AD
}

// --- what reaches the code layer ---

render::RenderOptions at_256() {
  render::RenderOptions o;
  o.width = 256;
  o.height = 192;
  return o;
}

// The file fed one byte at a time.
render::DisplayList render_bytewise(const std::vector<uint8_t>& file) {
  render::DisplayList list;
  std::optional<render::CodeRenderer> renderer;
  render::InputStage stage(std::nullopt, [&](const render::Detection& d) -> render::CodeRenderer& {
    render::RenderOptions o = at_256();
    o.profile = d.profile;
    return renderer.emplace(o, list);
  });
  for (const uint8_t b : file) stage.feed(std::span<const uint8_t>(&b, 1));
  stage.finish();
  return list;
}

bool same_picture(const Picture& a, const Picture& b) {
  for (int32_t r = 0; r < a.height(); ++r)
    for (int32_t c = 0; c < a.width(); ++c)
      if (!(a.colour(c, r) == b.colour(c, r))) return false;
  return true;
}

TEST(ObjectPayload, OnlyThePresentationDataIsDrawn) {
  render::RenderOptions prodigy = at_256();
  prodigy.profile = ProfileId::Prodigy;
  const Picture rectangle(render_test::render_hex(kRectangle, prodigy));
  ASSERT_GT(rectangle.lit(), 10000);
  const std::vector<uint8_t> object = hex(kObject);
  // The rectangle split over two presentation-data segments around the
  // program call: one stream, in file order.
  const std::vector<uint8_t> split = hex(
      "50 49 58 54 45 53 54 31 4C 44 52 00 08 2C 00 00 01 00"
      "51 08 00 01 BC D2 D0 C0"
      "01 07 00 0C 4C 33 26"
      "51 0B 00 01 B3 C0 C0 C0 D1 C4 C0");
  for (const auto& file : {object, split}) {
    const Picture whole(render::render_file(file, std::nullopt, at_256()));
    // The Prodigy red on columns 0-128, rows 99-191 and nothing else: no
    // clear, no "L3&".
    EXPECT_EQ(whole.lit(), 129 * 93);
    EXPECT_TRUE(whole.block_is(0, 128, 99, 191, render::Rgb8{170, 0, 0}));
    EXPECT_TRUE(same_picture(whole, rectangle));
    EXPECT_TRUE(same_picture(Picture(render_bytewise(file)), rectangle));
  }
  // No presentation data: an empty picture.
  EXPECT_EQ(Picture(render::render_file(with_byte(object, 18, 0x04), std::nullopt, at_256())).lit(), 0);
}

TEST(ObjectPayload, ADamagedHeaderIsPlainCode) {
  // The whole file is code: the 0x0C clears the rectangle, and only "L3&"
  // stays, in the red entry 1 now holds, in the first row of text (three
  // cells of 204 units: columns 0-18).
  for (const auto& file : {with_byte(hex(kObject), 13, 29), with_byte(hex(kObject), 34, 0x08)}) {
    for (const Picture& p : {Picture(render::render_file(file, std::nullopt, at_256())), Picture(render_bytewise(file))}) {
      EXPECT_GT(p.lit(), 20);
      EXPECT_TRUE(p.lit_within(0, 18, 0, 9));
      for (int32_t r = 0; r <= 9; ++r)
        for (int32_t c = 0; c <= 18; ++c)
          EXPECT_TRUE(p.colour(c, r) == render_test::kBlack || p.colour(c, r) == render_test::kRed) << c << "," << r;
    }
  }
  // Under a profile that does not read objects, a sound object is plain code
  // too.
  const Picture standard(render::render_file(hex(kObject), ProfileId::Standard, at_256()));
  EXPECT_TRUE(standard.lit_within(0, 18, 0, 9));
}

TEST(ObjectPayload, EveryTruncationWithItsLengthMadeToFit) {
  // O cut to n bytes, bytes 13-14 set to n so that the header's length adds
  // up: the segments walk exactly to the end only at 33 (after the
  // presentation data) and 40; below 21 the file is too short, at 34-35 a
  // segment head is cut, from 21 to 32 and at 36-39 the last segment runs
  // past the end. Each file, cut or not, goes through the input stage whole
  // and byte by byte, and an object draws the rectangle alone.
  const std::vector<uint8_t> object = hex(kObject);
  render::RenderOptions prodigy = at_256();
  prodigy.profile = ProfileId::Prodigy;
  const Picture rectangle(render_test::render_hex(kRectangle, prodigy));
  for (size_t n = 0; n <= object.size(); ++n) {
    std::vector<uint8_t> file(object.begin(), object.begin() + static_cast<std::ptrdiff_t>(n));
    if (n >= 15) {
      file[13] = static_cast<uint8_t>(n);
      file[14] = 0;
    }
    const bool sound = n == 33 || n == 40;
    const render::Detection d = render::detect_terminal(file);
    ASSERT_EQ(d.object.has_value(), sound) << n;
    EXPECT_EQ(d.profile, sound ? ProfileId::Prodigy : ProfileId::Standard) << n;
    if (sound) {
      EXPECT_EQ(d.object->presentation, (std::vector<render::ByteRange>{{22, 11}})) << n;
    }
    const Picture whole(render::render_file(file, std::nullopt, at_256()));
    const Picture bytewise(render_bytewise(file));
    EXPECT_TRUE(same_picture(whole, bytewise)) << n;
    if (sound) {
      EXPECT_TRUE(same_picture(whole, rectangle)) << n;
    }
  }
}

TEST(ObjectPayload, AFileLongerThanAnyObjectIsStreamedWhole) {
  // A file that begins as an object's header would, but runs past 64 KB:
  // drawn as code, the rectangle at its end included.
  std::vector<uint8_t> file = hex("50 49 58 54 45 53 54 31 4C 44 52 00 08 FF FF 00 01 00");
  file.resize(70000, 0x00);  // NUL does nothing
  for (const uint8_t b : hex(kRectangle)) file.push_back(b);
  const render::Detection d = render::detect_terminal(file);
  EXPECT_FALSE(d.object);
  const Picture p(render_bytewise(file));
  EXPECT_GT(p.lit(), 10000);
}

}  // namespace
