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

#include <cstdlib>
#include <cstring>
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
  const Decoded want = decode(read_file(golden_path));
  const Decoded got = decode(r.out);
  ASSERT_TRUE(want.ok) << golden_path;
  ASSERT_TRUE(got.ok);
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < got.rgba.size(); i += 4) {
    if (std::memcmp(&got.rgba[i], &want.rgba[i], 4) != 0 && differ++ == 0) first = i / 4;
  }
  EXPECT_EQ(differ, 0u) << "first at column " << first % got.width << ", row " << first / got.width;
}

INSTANTIATE_TEST_SUITE_P(Examples, Golden, ::testing::Values("house", "palette", "textpage", "cottage", "japanese"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
