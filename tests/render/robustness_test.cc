// Hostile and broken code ends in bounded time and memory and always gives
// a display list; real files render.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "render_test_helpers.h"

namespace {

using render_test::hex;
using render_test::ops_of;

render::DisplayList render_bytes(const std::vector<uint8_t>& code) { return render::render_code(code); }

void append(std::vector<uint8_t>& out, std::string_view h) {
  const std::vector<uint8_t> b = hex(h);
  out.insert(out.end(), b.begin(), b.end());
}

// Each four steps go round the same small square, 25000 times in all, so the vertex count grows
// while the figure stays small. No byte follows the last vertex: the end of the code has to finish
// the polygon.
TEST(Robustness, PolygonOfAHundredThousandVertices) {
  std::vector<uint8_t> code = hex("0E 35");
  const char* steps[] = {"40 40 48", "40 40 41", "78 78 78", "47 47 47"};  // right, up, left, down
  for (int i = 0; i < 100000; ++i) append(code, steps[i % 4]);
  const render::DisplayList list = render_bytes(code);
  const auto areas = ops_of<render::Area>(list);
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0].count, 100000u);
}

TEST(Robustness, AHundredThousandWaits) {
  std::vector<uint8_t> code = hex("0E");
  for (int i = 0; i < 100000; ++i) append(code, "3D 5C 7F");
  append(code, "27 40 40 48");
  const render::DisplayList list = render_bytes(code);
  ASSERT_EQ(list.ops.size(), 1u);
  // Each wait is 6.3 s, and the line clock adds the index of the last byte: 1 + 300000 + 4 bytes
  // make 300004 / 120, about 2500.03 s, on top of 630000 s. The tolerance leaves room for rounding
  // in so large a sum.
  EXPECT_NEAR(list.ops[0].time, 100000 * 6.3 + (code.size() - 1) / 120.0, 1e-3);
}

TEST(Robustness, AMegabyteOfTextEndsAtThePaintedBound) {
  // A million cells cover the screen hundreds of times over: the picture
  // ends once they have painted the bound's full screens, with every cell
  // drawn until then kept whole.
  std::vector<uint8_t> code(1 << 20, 'A');
  render::WorkBudget budget(1024, 768);
  render::RenderOptions options;
  options.budget = &budget;
  const render::DisplayList list = render::render_code(code, options);
  EXPECT_EQ(budget.reached(), render::Bound::PaintedPixels);
  EXPECT_LE(budget.painted(), render::limits::kPaintedScreens * 1024 * 768);
  EXPECT_GT(list.ops.size(), 1000u);
  EXPECT_LT(list.ops.size(), code.size());
  EXPECT_EQ(list.ops.size(), budget.ops());
  EXPECT_EQ(list.text.size(), list.ops.size());
}

// Each macro body calls the other macro twice, so without a limit the calls would double at every
// level. Returning at all is the main check; the buffer still has to come out as one grid.
TEST(Robustness, MutualCallsAndHugeFiguresInABuffer) {
  // Two macros calling each other; a DRCS body drawing a huge-pel polygon
  // with many vertices into a narrow buffer.
  std::vector<uint8_t> code = hex("1B 2E 7A 1B 40 21 19 22 19 22 1B 40 22 19 21 19 21 1B 45 19 21");
  append(code, "0E 22 40 40 40 47 47 0F 1B 43 41 0E 21 48 5B 7F 7F 35");
  for (int i = 0; i < 20000; ++i) append(code, i % 2 ? "78 78 78" : "47 47 47");
  append(code, "1B 45");
  const render::DisplayList list = render_bytes(code);
  EXPECT_EQ(list.grids.size(), 1u);
}

TEST(Robustness, EveryCutOfAFile) {
  // Macros, a DRCS body, text, figures, incremental commands.
  const std::vector<uint8_t> code = hex(
      "1B 40 21 0E 31 40 41 60 1B 45 0E 24 40 49 52 1B 2E 7A 19 21 19 21 "
      "0E 22 40 40 40 49 44 0F 1B 43 41 0E 33 40 40 40 4B 57 47 1B 45 0F 1C 20 20 1B 2F 7B 1B 6F 41 "
      "0E 3E 5C 38 40 40 40 40 40 62 39 44 63 47 60 71 78 70 3A 40 40 49 57 41 2F 49 64 64 40 49 52 78 71 72 "
      "0F 1B 55 1C 2F 3C 41 42 20 43 44 45 46 19 42 65 1B 46 48 1B 47");
  for (size_t n = 0; n <= code.size(); ++n) {
    const render::DisplayList list = render::render_code(std::span<const uint8_t>(code.data(), n));
    // Every cut is held to the line time of the whole code, a bound that fits because the code has
    // no WAIT and macro bytes take no time.
    EXPECT_LE(list.end_time, code.size() / 120.0);
  }
}

TEST(Robustness, EveryRealFileRenders) {
  const std::filesystem::path dir = CORPUS_DIR;
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const pixterm::TerminalProfile& p : pixterm::kProfiles) {
      const render::DisplayList list = render::render_code(code, {.profile = p.id});
      EXPECT_GE(list.end_time, 0) << entry.path() << " " << p.name;
      EXPECT_EQ(list.display_height, p.display_height) << entry.path() << " " << p.name;
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
