// Every document is well formed: the drawings of the historical files, still
// and progressive, and of display lists that break every rule a list can.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tests/support/test_support.h"
#include "tests/svg/svg_test_support.h"

namespace {

using namespace render;

// Each file is interpreted once and drawn twice from the same list. The drawings stay on disk
// until the end, so that one run of the external parser can check them together.
TEST(SvgCorpus, EveryFileGivesWellFormedDrawings) {
  const std::filesystem::path corpus(CORPUS_DIR);
  // A missing directory skips the test, but one that is there and holds no files fails below,
  // since the loop would then pass without checking anything.
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << CORPUS_DIR;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  // Directory iteration has no specified order; sorting keeps the order of checks and failure
  // messages stable.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  const std::string dir = testing_support::make_temp_dir();
  std::vector<std::string> written;
  for (const auto& file : files) {
    const std::string code = testing_support::read_file(file.string());
    const DisplayList list = svg_testing::list_of(code, 256, 192);
    for (bool animate : {false, true}) {
      svg::SvgOptions options;
      options.width = 256;
      options.height = 192;
      options.animate = animate;
      const std::string text = svg_testing::svg_of(list, options);
      // EXPECT rather than ASSERT, so that one bad drawing hides neither the faults of later files
      // nor the clean-up at the end.
      EXPECT_EQ(svg_testing::xml_fault(text), "") << file.filename() << (animate ? " animated" : "");
      // Only the last extension goes: gorman1-16.nap gives gorman1-16.svg and gorman1-16.anim.svg.
      // Files must differ in more than that extension, or one drawing overwrites another.
      const std::string out = dir + "/" + file.stem().string() + (animate ? ".anim.svg" : ".svg");
      testing_support::write_file(out, text);
      written.push_back(out);
    }
  }
  // A real parser too, when one is installed: all files in one run.
  const std::string xmllint = svg_testing::installed("xmllint");
  if (!xmllint.empty()) {
    // Print no parsed tree, and fetch nothing over the network.
    std::vector<std::string> args{"--noout", "--nonet"};
    args.insert(args.end(), written.begin(), written.end());
    const auto result = testing_support::run_program(xmllint, args, "");
    EXPECT_EQ(result.status, 0) << result.err.substr(0, 2000);
  }
  // With an error code the removal does not throw on a file system error, so a failed clean-up
  // cannot fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// Lists no interpreter makes: indices past every table, entries and grounds
// out of range, zero and huge sizes, huge coordinates, every content and
// rotation. The writer must neither fail nor write anything but numbers.
TEST(SvgCorpus, HostileListsStayWellFormed) {
  // The fixed seed repeats the same lists on each run with the same standard library. Adding,
  // removing or reordering a draw changes everything drawn after it.
  std::mt19937 random(20261224);
  // Both ends are included.
  auto any = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(random); };
  // A quarter of the values come close to the 32-bit limits, a quarter reach 70000 either way, and
  // half lie between -100 and 9000.
  auto coordinate = [&]() -> int32_t {
    switch (any(0, 3)) {
      case 0: return static_cast<int32_t>(any(-2000000000, 2000000000));
      case 1: return static_cast<int32_t>(any(-70000, 70000));
      default: return static_cast<int32_t>(any(-100, 9000));
    }
  };
  auto point = [&] { return Point{coordinate(), coordinate()}; };
  auto pel = [&] { return Pel{static_cast<int32_t>(any(-300, 300)), static_cast<int32_t>(any(-300, 300))}; };
  auto index = [&] { return static_cast<Index>(any(0, 255)); };
  auto opt = [&] { return static_cast<OptIndex>(any(-128, 127)); };
  for (int round = 0; round < 40; ++round) {
    DisplayList list;
    for (int i = 0; i < 20; ++i) list.points.push_back(point());
    // A combining accent, a kanji, the last Unicode code point and NUL, which XML cannot hold even
    // as a character reference.
    list.text = {U'A', 0x301, U'g', 0x4E9C, 0x10FFFF, 0};
    list.grids.push_back(Grid{3, 2, {1, 0, 1, 1, 1, 0}});
    list.grids.push_back(Grid{1000, 1000, {1}});  // shorter than it says
    // A consistent arc: its three points lie 500 from the centre (4096, 3072).
    list.arcs.push_back(ArcShape{4096, 3072, 500, true, false, Point{3596, 3072}, Point{4096, 3572}, Point{4596, 3072}});
    // The radius is finite, but its square overflows to infinity, from which arithmetic can reach
    // NaN.
    list.arcs.push_back(ArcShape{0, 0, 1e300, false, true, Point{0, 0}, Point{1, 1}, Point{0, 0}});
    for (int i = 0; i < 60; ++i) {
      // Drawn anew for each op, so times are not in ascending order.
      const double time = static_cast<double>(any(0, 50)) / 7.0;
      // Only 20 points exist: first 15 with count 10 asks for points 15 to 24.
      const uint32_t first = static_cast<uint32_t>(any(0, 30));
      const uint32_t count = static_cast<uint32_t>(any(0, 30));
      Pen pen{pel(), static_cast<LineTexture>(any(0, 3)), index(), opt()};
      switch (any(0, 8)) {
        case 0: list.ops.push_back(Op{time, Stamp{point(), pel(), index()}}); break;
        case 1: list.ops.push_back(Op{time, Segment{point(), point(), pen}}); break;
        case 2:
          // Two arcs exist, so 2 and 3 point past the table; the grid numbers below work the same
          // way.
          list.ops.push_back(Op{time, Polyline{first, count, any(0, 1) == 1, pen, Shape::Arc,
                                               static_cast<uint32_t>(any(0, 3))}});
          break;
        case 3: {
          Area a;
          a.first = first;
          a.count = count;
          a.pel = pel();
          a.fill = Fill{static_cast<FillPattern>(any(0, 4)), pel(), pel(), static_cast<uint32_t>(any(0, 3))};
          a.index = index();
          a.ground = opt();
          a.highlight = opt();
          a.highlight_closed = any(0, 1) == 1;
          a.arc = static_cast<uint32_t>(any(0, 3));
          list.ops.push_back(Op{time, a});
          break;
        }
        case 4: {
          Cell c;
          c.geometry = CellGeometry{point(), static_cast<int32_t>(any(-800, 800)), static_cast<int32_t>(any(-800, 800)),
                                    static_cast<uint8_t>(any(0, 255))};
          c.content = static_cast<CellContent>(any(0, 5));
          c.font = static_cast<FontClass>(any(0, 1));
          // Runs may start or end past the six characters of text.
          c.text_first = static_cast<uint32_t>(any(0, 8));
          c.text_count = static_cast<uint8_t>(any(0, 8));
          c.mosaic = static_cast<uint8_t>(any(0, 255));
          c.separated = any(0, 1) == 1;
          c.rule = static_cast<uint8_t>(any(0x50, 0x66));
          c.underline = any(0, 1) == 1;
          c.grid = static_cast<uint32_t>(any(0, 3));
          c.pel = pel();
          c.pattern = opt();
          c.ground = opt();
          list.ops.push_back(Op{time, c});
          break;
        }
        case 5: list.ops.push_back(Op{time, Clear{index()}}); break;
        case 6: list.ops.push_back(Op{time, Scroll{Scroll::Kind::Text, Box{coordinate(), coordinate(), coordinate(), coordinate()}, point(), 0, index()}}); break;
        case 7: list.ops.push_back(Op{time, Snapshot{Box{coordinate(), coordinate(), coordinate(), coordinate()}}}); break;
        default: list.ops.push_back(Op{time, MapChange{index(), MapColour{7, 3, 1, any(0, 1) == 1}}}); break;
      }
    }
    for (int i = 0; i < 4; ++i) {
      // Both intervals can be 0, giving a period of no length, and the end can come before the
      // start.
      list.blinks.push_back(BlinkProcess{index(), index(), static_cast<uint8_t>(any(0, 63)),
                                         static_cast<uint8_t>(any(0, 63)), static_cast<double>(any(0, 30)) / 3.0,
                                         any(0, 1) == 1 ? 1e9 : static_cast<double>(any(0, 60)) / 3.0});
    }
    for (bool animate : {false, true}) {
      svg::SvgOptions options;
      options.width = static_cast<int32_t>(any(1, 300));
      options.height = static_cast<int32_t>(any(1, 300));
      options.animate = animate;
      const std::string text = svg_testing::svg_of(list, options);
      ASSERT_EQ(svg_testing::xml_fault(text), "") << "round " << round;
      EXPECT_EQ(text.find("nan"), std::string::npos) << "round " << round;
      // 20 MiB. Huge coordinates must not make the text grow without bound.
      EXPECT_LT(text.size(), 20u << 20) << "round " << round;
    }
  }
}

}  // namespace
