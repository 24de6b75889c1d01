// The pictures of the shared table, drawn through the interpreter and the
// raster.
#include <gtest/gtest.h>

#include "tests/raster/picture_cases.h"

namespace {

using namespace raster_testing;

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, MatchTheRules) {
  const PictureCase& k = GetParam();
  expect_picture(draw_case(k, glyphs()), k);
}

INSTANTIATE_TEST_SUITE_P(Table, Pictures, ::testing::ValuesIn(picture_cases()),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace
