// A still picture painted op by op while the code is read: the same pixels
// and colours as the picture of the whole display list, and a list that
// keeps only what later ops need, however long the code.
#include <gtest/gtest.h>

#include <filesystem>

#include "render/raster/raster.h"
#include "render/render.h"
#include "tests/raster/picture_cases.h"
#include "tests/support/test_support.h"

namespace {

using namespace render;
using namespace render::raster;
using raster_testing::glyphs;


BufferRasteriser& buffers() {
  static BufferRasteriser painter(glyphs());
  return painter;
}

std::span<const uint8_t> span_of(const std::string& s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

struct Streamed {
  FrameBuffer frame{256, 192, 0};
  DisplayList list;
};

// Fed one byte at a time, so that every op is painted before the next byte.
void stream(const std::string& code, Streamed& out, pixterm::ProfileId profile = pixterm::ProfileId::Standard) {
  RenderOptions options;
  options.width = 256;
  options.height = 192;
  options.buffers = &buffers();
  options.profile = profile;
  PaintingSink sink(out.frame, glyphs(), out.list);
  CodeRenderer renderer(options, out.list, &sink);
  for (size_t i = 0; i < code.size(); ++i) renderer.feed(span_of(code).subspan(i, 1));
  renderer.finish();
}

void expect_same_picture(const std::string& code, const std::string& what,
                         pixterm::ProfileId profile = pixterm::ProfileId::Standard) {
  RenderOptions options;
  options.width = 256;
  options.height = 192;
  options.buffers = &buffers();
  options.profile = profile;
  const DisplayList whole = render_code(span_of(code), options);
  const FrameBuffer want = draw_picture(whole, glyphs(), 256, 192);
  Streamed got;
  stream(code, got, profile);
  EXPECT_TRUE(got.frame.pixels() == want.pixels()) << what;
  EXPECT_TRUE(got.list.final_map == whole.final_map) << what;
  EXPECT_TRUE(got.list.ops.empty() && got.list.points.empty() && got.list.text.empty()) << what;
}

TEST(Streaming, PaintsThePictureOfTheWholeList) {
  for (const char* name : {"house.7", "palette.7", "textpage.7", "cottage.7", "japanese.7"}) {
    expect_same_picture(testing_support::read_file(std::string(SOURCE_ROOT) + "/tests/golden/" + name + ".nap"), name);
  }
  const std::pair<const char*, const char*> cases[] = {
      // A DRCS character drawn in its cell.
      {"drcs", "0E 22 40 40 40 49 44 0F 1B 43 41 0E 33 40 40 40 4B 57 47 1B 45 0F 1C 20 20 1B 2F 7B 1B 6F 41"},
      // Mask A, the left part of its buffer, filling a rectangle.
      {"mask", "1B 44 41 0E 31 4B 57 4A 1B 45 0E 23 60 24 40 40 40 31 51 7B 5D"},
      // Scrolls both ways in a row, then a filled triangle in grey, whose
      // vertices are made before the scroll waiting for it is painted, then
      // a cell.
      {"scrolls", "0E 20 50 40 0F 1B 57 0B 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A 0A "
                  "0E 3E 48 37 40 40 40 40 48 40 78 79 40 0F 1B 48 20"},
      // INCREMENTAL POINT scrolling its field, and a blink started on red.
      {"incremental", "0E 3E 5C 38 40 40 40 40 40 62 39 44 63 47 60 71 78 70 63 47 60 71 78 70 3C 52 50 40 1B 4E 20"},
  };
  for (const auto& [name, hex] : cases) expect_same_picture(testing_support::bytes(hex), name);
  for (const raster_testing::PictureCase& k : raster_testing::picture_cases()) {
    expect_same_picture(testing_support::bytes(k.bytes), k.name);
  }
  const std::filesystem::path corpus = CORPUS_DIR;
  if (!std::filesystem::is_directory(corpus)) return;
  // Every real file under every terminal.
  for (const auto& e : std::filesystem::directory_iterator(corpus)) {
    const std::string code = testing_support::read_file(e.path().string());
    for (const pixterm::TerminalProfile& p : pixterm::kProfiles) {
      expect_same_picture(code, e.path().filename().string() + " " + std::string(p.name), p.id);
    }
  }
}

TEST(Streaming, KeepsOnlyWhatLaterOpsNeed) {
  // DRCS code 'A' defined again and again, mask A redefined, blink processes
  // started and stopped, figures of many vertices: nothing piles up.
  std::string code;
  for (int k = 0; k < 500; ++k) {
    code += testing_support::bytes("1B 43 41 0E 33 40 40 40 4B 57 47 1B 45");  // DEF DRCS 'A'
    code += testing_support::bytes("1B 44 41 0E 31 4B 57 4A 1B 45");           // DEF TEXTURE A
    code += testing_support::bytes("0E 3F 60 41 41 40 3F");                    // BLINK, then BLINK ended
    code += testing_support::bytes("0E 35");
    for (int v = 0; v < 20; ++v) code += testing_support::bytes("41 41 41");  // POLYF
  }
  Streamed s;
  stream(code, s);
  EXPECT_LE(s.list.grids.size(), 3u);
  EXPECT_LE(s.list.blinks.size(), 34u);
  EXPECT_TRUE(s.list.ops.empty() && s.list.points.empty() && s.list.text.empty() && s.list.arcs.empty());
}

}  // namespace
