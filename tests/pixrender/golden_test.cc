// Golden pictures of the bundled examples: tests/golden/NAME.png is the
// picture pixrender draws at 512 x 384 from NAME.7.nap (the code pixasm
// writes for examples/NAME.pix, itself a golden file). The pictures are
// compared as decoded pixels and palettes, so that another zlib cannot fail
// them.
//
// Each picture was looked at and checked against the rules by hand once.
// After an intentional change PIX_GOLDEN_REWRITE=1 writes them afresh (the
// test is then skipped); a rewrite must be looked at before it is committed.
#include <gtest/gtest.h>
#include <png.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace {

using testing_support::read_file;
using testing_support::run_program;
using testing_support::write_file;

const std::string kGoldenDir = std::string(SOURCE_ROOT) + "/tests/golden";

struct Decoded {
  bool ok = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// Any PNG as RGBA pixels.
Decoded decode(const std::string& bytes) {
  Decoded d;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return d;
  image.format = PNG_FORMAT_RGBA;
  d.rgba.resize(PNG_IMAGE_SIZE(image));
  d.ok = png_image_finish_read(&image, nullptr, d.rgba.data(), 0, nullptr) != 0;
  d.width = image.width;
  d.height = image.height;
  png_image_free(&image);
  return d;
}

void expect_same_pixels(const Decoded& got, const Decoded& want, const std::string& golden_path) {
  ASSERT_TRUE(want.ok) << golden_path;
  ASSERT_TRUE(got.ok);
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < got.rgba.size(); i += 4) {
    if (std::memcmp(&got.rgba[i], &want.rgba[i], 4) != 0 && differ++ == 0) first = i / 4;
  }
  EXPECT_EQ(differ, 0u) << golden_path << ": first at column " << first % got.width << ", row " << first / got.width;
}

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, PictureOfTheExample) {
  const std::string name = GetParam();
  const auto r = run_program(PIXRENDER_PATH, {"-w", "512", "-o", "-", kGoldenDir + "/" + name + ".7.nap"}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string golden_path = kGoldenDir + "/" + name + ".png";
  const char* rewrite = std::getenv("PIX_GOLDEN_REWRITE");
  if (rewrite != nullptr && std::string_view(rewrite) == "1") {
    write_file(golden_path, r.out);
    GTEST_SKIP() << "rewrote " << golden_path;
  }
  expect_same_pixels(decode(r.out), decode(read_file(golden_path)), golden_path);
}

INSTANTIATE_TEST_SUITE_P(Examples, Golden, ::testing::Values("house", "palette", "textpage", "cottage", "japanese"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Golden pictures of three corpus files drawn as the Prodigy terminal at
// 512 x 384, tests/golden/corpus/NAME.png, each looked at beside its
// reference picture: an advertisement object (only its presentation data:
// the band at the bottom with its LOOK button), a letter of proportional
// text in the stroke face, a picture with a page of text under it. The
// corpus itself is not part of the project: without it they are skipped.
class CorpusGolden : public ::testing::TestWithParam<const char*> {};

TEST_P(CorpusGolden, PictureAsTheProdigyTerminal) {
  const std::string name = GetParam();
  const std::string code = std::string(CORPUS_DIR) + "/" + name + ".nap";
  if (!std::filesystem::exists(code)) GTEST_SKIP() << "no corpus at " << CORPUS_DIR;
  const auto r = run_program(PIXRENDER_PATH, {"-t", "prodigy", "-w", "512", "-o", "-", code}, "");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string golden_path = kGoldenDir + "/corpus/" + name + ".png";
  const char* rewrite = std::getenv("PIX_GOLDEN_REWRITE");
  if (rewrite != nullptr && std::string_view(rewrite) == "1") {
    write_file(golden_path, r.out);
    GTEST_SKIP() << "rewrote " << golden_path;
  }
  expect_same_pixels(decode(r.out), decode(read_file(golden_path)), golden_path);
}

INSTANTIATE_TEST_SUITE_P(Corpus, CorpusGolden, ::testing::Values("wetzel-LEADER.AD", "gorman2-5", "wetzel-MIATA3"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& c : n) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return n;
                         });

// The README's short tour of the source language, assembled and drawn: the
// picture its first line describes.
TEST(Readme, TheTourDrawsWhatItSays) {
  const std::string readme = read_file(std::string(SOURCE_ROOT) + "/README.md");
  const size_t begin = readme.find("    * A red roof on a white wall, a blue sky, and a caption.\n");
  const size_t end = readme.find("    type \"A house\n", begin);
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string source;
  for (size_t at = begin; at <= end;) {
    const size_t eol = readme.find('\n', at);
    source += readme.substr(at + 4, eol - at - 4) + "\n";
    at = eol + 1;
  }
  const auto code = run_program(PIXASM_PATH, {}, source);
  ASSERT_EQ(code.status, 0) << code.err;
  const auto r = run_program(PIXRENDER_PATH, {"-w", "256", "-o", "-", "-"}, code.out);
  ASSERT_EQ(r.status, 0) << r.err;
  const Decoded d = decode(r.out);
  ASSERT_TRUE(d.ok);
  // The point (x, y) in 256ths, y up to 200, is column x, row 191 - 0.96 y.
  auto rgb = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(191 - y * 96 / 100) * d.width + static_cast<size_t>(x)) * 4;
    return std::vector<int>{d.rgba[i], d.rgba[i + 1], d.rgba[i + 2]};
  };
  const std::vector<int> sky = rgb(2, 199);  // the top left corner
  EXPECT_TRUE(sky[2] == 255 && sky[0] < 128 && sky[1] < 128) << sky[0] << " " << sky[1] << " " << sky[2];
  EXPECT_EQ(rgb(250, 2), sky);
  EXPECT_EQ(rgb(160, 50), (std::vector<int>{255, 255, 255}));  // the wall
  EXPECT_EQ(rgb(130, 130), (std::vector<int>{255, 0, 0}));     // the roof
  EXPECT_EQ(rgb(110, 50), (std::vector<int>{0, 0, 0}));        // the circle's foot
  // The caption, white, in text row 1 from column 2 (y 10-20, x from
  // 12.8: rows 172-181, from column 13); besides it only the wall is white.
  int caption = 0, elsewhere = 0;
  for (uint32_t row = 0; row < d.height; ++row) {
    for (uint32_t column = 0; column < d.width; ++column) {
      const uint8_t* p = &d.rgba[(row * d.width + column) * 4];
      if (p[0] != 255 || p[1] != 255 || p[2] != 255) continue;
      const bool in_caption = row >= 172 && row <= 181 && column >= 13;
      const bool in_wall = row >= 85 && row <= 153 && column >= 80 && column <= 180;
      if (in_caption) {
        ++caption;
      } else if (!in_wall) {
        ++elsewhere;
      }
    }
  }
  EXPECT_GT(caption, 30);
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
