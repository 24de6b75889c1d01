// Golden drawings of the bundled examples: tests/golden/NAME.svg is the
// drawing of NAME.7.nap (the code pixasm writes for examples/NAME.pix, itself
// a golden file) at 512 x 384, and NAME.anim.svg its progressive drawing.
// The text is compared byte for byte; glyph outlines come from the installed
// fonts, so another version of a font changes the files.
//
// Each drawing was looked at in a browser next to the raster's picture once.
// After an intentional change PIX_GOLDEN_REWRITE=1 writes them afresh (the
// test is then skipped); a rewrite must be looked at before it is committed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/support/test_support.h"
#include "tests/svg/svg_test_support.h"

namespace {

const std::string kGoldenDir = std::string(SOURCE_ROOT) + "/tests/golden";

struct Golden {
  const char* example;
  bool animate;
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.example << (g.animate ? " progressive" : " still"); }

class GoldenDrawing : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenDrawing, DrawingOfTheExample) {
  const Golden g = GetParam();
  const std::string code = testing_support::read_file(kGoldenDir + "/" + g.example + ".7.nap");
  ASSERT_FALSE(code.empty());
  render::svg::SvgOptions options;
  options.width = 512;
  options.height = 384;
  options.animate = g.animate;
  const std::string got = svg_testing::svg_of(svg_testing::list_of(code, 512, 384), options);
  const std::string path = kGoldenDir + "/" + g.example + (g.animate ? ".anim.svg" : ".svg");
  const char* rewrite = std::getenv("PIX_GOLDEN_REWRITE");
  if (rewrite != nullptr && std::string_view(rewrite) == "1") {
    testing_support::write_file(path, got);
    GTEST_SKIP() << "rewrote " << path;
  }
  const std::string want = testing_support::read_file(path);
  ASSERT_FALSE(want.empty()) << path;
  if (got == want) return;
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const std::size_t from = at < 40 ? 0 : at - 40;
  ADD_FAILURE() << path << " differs at offset " << at << ":\n  golden: " << want.substr(from, 120)
                << "\n  now:    " << got.substr(from, 120);
}

INSTANTIATE_TEST_SUITE_P(Examples, GoldenDrawing,
                         ::testing::Values(Golden{"house", false}, Golden{"palette", false},
                                           Golden{"textpage", false}, Golden{"cottage", false},
                                           Golden{"japanese", false}, Golden{"house", true}),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                           return std::string(info.param.example) + (info.param.animate ? "_animated" : "");
                         });

}  // namespace
