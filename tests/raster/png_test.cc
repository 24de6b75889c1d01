// PNG output: the still picture read back with libpng, and the animated PNG
// taken apart chunk by chunk and played back frame by frame.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <map>

#include "render/raster/png.h"
#include "render/raster/raster.h"
#include "tests/raster/raster_test_helpers.h"

namespace {

using namespace render;
using namespace render::raster;
using namespace raster_testing;


// Reads four bytes, highest first: 00 00 01 00 gives 256. The cast to uint8_t stops a byte of 0x80
// or more from being sign-extended where char is signed, and the widening to uint32_t keeps the
// shift by 24 out of the sign bit of an int. The caller must make sure that four bytes exist at
// that offset.
uint32_t be32(const std::string& s, size_t at) {
  return (uint32_t{static_cast<uint8_t>(s[at])} << 24) | (uint32_t{static_cast<uint8_t>(s[at + 1])} << 16) |
         (uint32_t{static_cast<uint8_t>(s[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(s[at + 3])};
}

// One chunk without its length and CRC, which are used up while splitting the file.
struct Chunk {
  std::string type;
  std::string data;
};

// The chunks after the signature; a bad CRC fails the test.
std::vector<Chunk> chunks(const std::string& png) {
  std::vector<Chunk> out;
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  size_t at = 8;
  // A chunk has 12 bytes besides its data: length, type and CRC, four each. One without data, such
  // as IEND, is exactly 12 bytes long, hence the <=.
  while (at + 12 <= png.size()) {
    const uint32_t n = be32(png, at);
    Chunk c{png.substr(at + 4, 4), png.substr(at + 8, n)};
    // The CRC covers the type and the data but not the length, so it starts four bytes in and runs
    // over n + 4 bytes. For IHDR, with 13 bytes of data, that is 17.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), n + 4);
    EXPECT_EQ(crc, be32(png, at + 8 + n)) << c.type;
    out.push_back(c);
    at += 12 + n;
  }
  // Trailing bytes too few to form a chunk end the loop and fail here.
  EXPECT_EQ(at, png.size());
  return out;
}

struct ReadBack {
  int width = 0, height = 0, bit_depth = 0, colour_type = 0;
  bool has_trns = false;
  std::vector<png_color> palette;
  std::vector<uint8_t> indices;  // one per pixel, or R G B of each pixel
};

// Reads the file twice: the simplified interface tells whether libpng accepts it, and the row
// interface then gives the stored depth, colour type and indices, which the first would convert
// away.
ReadBack read_png(const std::string& bytes) {
  ReadBack r;
  png_image image;  // only to reject what libpng cannot read
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  EXPECT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0);
  png_image_free(&image);
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  struct Cursor {
    const std::string* s;
    size_t at;
  } cur{&bytes, 0};
  // The lambda captures nothing so that it can serve as a C callback. Its position lives in the
  // cursor behind the I/O pointer, which must stay alive until the last row is read.
  png_set_read_fn(png, &cur, [](png_structp p, png_bytep out, png_size_t n) {
    auto* c = static_cast<Cursor*>(png_get_io_ptr(p));
    std::memcpy(out, c->s->data() + c->at, n);
    c->at += n;
  });
  png_read_info(png, info);
  r.width = static_cast<int>(png_get_image_width(png, info));
  r.height = static_cast<int>(png_get_image_height(png, info));
  // Depth and colour type must be taken before png_read_update_info, which changes the info to
  // describe the unpacked rows: a 4-bit file would then report 8.
  r.bit_depth = png_get_bit_depth(png, info);
  r.colour_type = png_get_color_type(png, info);
  r.has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_colorp pal = nullptr;
  int n = 0;
  // A file without PLTE leaves the pointer null and the count 0, which gives an empty palette. The
  // entries belong to libpng's info struct, so they are copied before it is destroyed.
  png_get_PLTE(png, info, &pal, &n);
  r.palette.assign(pal, pal + n);
  // Unpacking gives each palette index a byte of its own. A row of 33 four-bit pixels takes 17
  // bytes in the file but 33 here, so the row size must be asked for after the update.
  png_set_packing(png);
  png_read_update_info(png, info);
  const size_t row = png_get_rowbytes(png, info);
  r.indices.resize(row * static_cast<size_t>(r.height));
  for (int y = 0; y < r.height; ++y) png_read_row(png, &r.indices[static_cast<size_t>(y) * row], nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return r;
}

TEST(Png, StillPictureIsAFourBitPaletteOfTheFinalMap) {
  // A rectangle drawn with entry 3, which is then made red: the pixels keep
  // their index, the palette has the final colours.
  DisplayList list = empty_list();
  // The components run green, red, blue, from 0 to 7, so {0, 7, 0} is full red, and the palette
  // check below expects red 255 and green 0.
  list.final_map[3] = MapColour{0, 7, 0, false};
  list.final_map[5] = MapColour{2, 2, 2, true};  // transparent shows black
  list.points = {pt(0, 0), pt(8, 0), pt(8, 8), pt(0, 8)};
  Area a;
  a.count = 4;
  a.index = 3;
  list.ops.push_back(op(a));
  // The odd width makes a packed row end in half a byte: 33 indices of four bits are 16.5 bytes. A
  // mistake in the padding would shift or spoil the pixels compared below.
  const FrameBuffer f = draw_picture(list, glyphs(), 33, 24);
  Collected sink;
  ASSERT_TRUE(write_png(f, palette_of(list.final_map), sink.writer));
  const ReadBack r = read_png(sink.bytes());
  EXPECT_EQ(r.width, 33);
  EXPECT_EQ(r.height, 24);
  EXPECT_EQ(r.bit_depth, 4);
  EXPECT_EQ(r.colour_type, PNG_COLOR_TYPE_PALETTE);
  EXPECT_FALSE(r.has_trns);
  ASSERT_EQ(r.palette.size(), 16u);
  EXPECT_EQ(r.palette[3].red, 255);
  EXPECT_EQ(r.palette[3].green, 0);
  EXPECT_EQ(r.palette[5].red, 0);
  EXPECT_EQ(r.palette[7].blue, 255);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 33; ++x) EXPECT_EQ(r.indices[static_cast<size_t>(y * 33 + x)], f.at(x, y)) << x << "," << y;
  }
  // Some of it is the rectangle: 8/256 of 33 columns.
  EXPECT_EQ(f.at(0, 23), 3);
}

TEST(Png, SmoothPictureIsTheMeanOfEachBox) {
  // A 6 x 4 frame shrunk by 2: each output pixel the rounded mean of its
  // 2 x 2 box.
  FrameBuffer f(6, 4, 0);
  const Index rows[4][6] = {{0, 7, 1, 1, 7, 0}, {0, 7, 1, 1, 0, 0}, {7, 7, 0, 0, 1, 7}, {7, 7, 0, 0, 1, 7}};
  // bottom_row counts upwards, so 3 - r puts the first listed row at the top of the frame.
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 6; ++c) f.bottom_row(3 - r)[c] = rows[r][c];
  std::array<Rgb8, 16> palette{};
  palette[1] = {255, 0, 0};
  palette[7] = {255, 255, 255};
  Collected sink;
  ASSERT_TRUE(write_smooth_png(f, palette, 2, sink.writer));
  const ReadBack r = read_png(sink.bytes());
  EXPECT_EQ(r.width, 3);
  EXPECT_EQ(r.height, 2);
  EXPECT_EQ(r.colour_type, PNG_COLOR_TYPE_RGB);
  // The first box has two white and two black pixels, 510 / 4 = 127.5, rounded up to 128. The
  // third has one white pixel, 255 / 4 = 63.75, hence 64. The last mixes two red and two white, so
  // red stays 255 while green and blue come to 128.
  const std::vector<uint8_t> want = {128, 128, 128, 255, 0, 0, 64, 64, 64,  // half, whole, a quarter
                                     255, 255, 255, 0, 0, 0, 255, 128, 128};
  EXPECT_EQ(r.indices, want);
}

TEST(Png, AFailingSinkFailsTheWrite) {
  struct Full final : pixstream::ByteOutput {
    bool write_all(const char*, size_t) override { return false; }
  } full;
  // The writer buffers, so a refusal by the sink must still reach the result of the call. Both
  // calls share this writer, and the second starts on one that has already failed.
  pixstream::BufferedWriter to_full(full);
  DisplayList list;
  const FrameBuffer f = draw_picture(list, glyphs(), 16, 12);
  EXPECT_FALSE(write_png(f, palette_of(list.final_map), to_full));
  EXPECT_FALSE(write_animated_png(list, glyphs(), 16, 12, to_full));
}

// Plays an animated PNG: each frame's box replaces the pixels below it.
struct Played {
  int colour_type = 0;  // 3 indexed, 2 RGB
  uint32_t frames_declared = 0;
  // Each entry is a copy of the whole canvas in row order, not just the box that changed.
  std::vector<std::vector<uint32_t>> frames;  // RGB per pixel after each frame
  std::vector<double> delays;
};

// Walks the chunks in file order. A fcTL opens a frame, IDAT or fdAT chunks add to its compressed
// data, and the next fcTL or IEND closes it through finish, which inflates the data, paints the
// box and stores the canvas.
Played play(const std::string& bytes) {
  Played p;
  const std::vector<Chunk> cs = chunks(bytes);
  uint32_t w = 0, h = 0, sequence = 0;
  int type = 0;
  std::vector<uint32_t> palette, canvas;
  uint32_t fx = 0, fy = 0, fw = 0, fh = 0;
  std::string data;
  bool seen_idat = false;
  auto finish = [&] {
    // The first fcTL has no frame before it, and without this return an unpainted canvas would be
    // counted as one.
    if (data.empty() && fw == 0) return;
    const size_t channels = type == 3 ? 1 : 3;
    // Each row has a filter byte before its pixels. A full indexed frame of 32 x 24 inflates to 33
    // * 24 = 792 bytes, and the size check below requires exactly that amount.
    std::vector<uint8_t> raw((fw * channels + 1) * fh);
    uLongf n = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &n, reinterpret_cast<const Bytef*>(data.data()), data.size()), Z_OK);
    EXPECT_EQ(n, raw.size());
    for (uint32_t y = 0; y < fh; ++y) {
      const uint8_t* row = &raw[y * (fw * channels + 1)];
      // Filters are not undone here, so the rows must use type 0, whose bytes are the pixels
      // themselves.
      EXPECT_EQ(row[0], 0);
      for (uint32_t x = 0; x < fw; ++x) {
        const uint32_t v = type == 3 ? palette.at(row[1 + x])
                                     : (uint32_t{row[1 + 3 * x]} << 16) | (uint32_t{row[2 + 3 * x]} << 8) | row[3 + 3 * x];
        canvas[(fy + y) * w + fx + x] = v;
      }
    }
    p.frames.push_back(canvas);
    data.clear();
    // A zero width marks that no frame is open.
    fw = 0;
  };
  for (const Chunk& c : cs) {
    if (c.type == "IHDR") {
      w = be32(c.data, 0), h = be32(c.data, 4);
      EXPECT_EQ(static_cast<uint8_t>(c.data[8]), 8);
      type = static_cast<uint8_t>(c.data[9]);
      canvas.assign(w * h, 0);
    } else if (c.type == "acTL") {
      // The animation header has to come before the first image data. Its second number is the
      // play count, and 1 means that the animation does not loop.
      EXPECT_FALSE(seen_idat);
      p.frames_declared = be32(c.data, 0);
      EXPECT_EQ(be32(c.data, 4), 1u);
    } else if (c.type == "PLTE") {
      for (size_t k = 0; k + 2 < c.data.size(); k += 3) {
        palette.push_back((uint32_t{static_cast<uint8_t>(c.data[k])} << 16) |
                          (uint32_t{static_cast<uint8_t>(c.data[k + 1])} << 8) | static_cast<uint8_t>(c.data[k + 2]));
      }
    } else if (c.type == "fcTL") {
      // The previous frame must be painted before its box is overwritten by the new one.
      finish();
      // fcTL and fdAT share one counter from 0 without gaps, and IDAT has no number: fcTL 0, IDAT,
      // fcTL 1, fdAT 2, fcTL 3.
      EXPECT_EQ(be32(c.data, 0), sequence++);
      fw = be32(c.data, 4), fh = be32(c.data, 8), fx = be32(c.data, 12), fy = be32(c.data, 16);
      EXPECT_LE(fx + fw, w);
      EXPECT_LE(fy + fh, h);
      // The delay is a fraction of a second in two 16-bit numbers, so 3 over 10 is 0.3 s.
      const double num = (static_cast<uint8_t>(c.data[20]) << 8) | static_cast<uint8_t>(c.data[21]);
      const double den = (static_cast<uint8_t>(c.data[22]) << 8) | static_cast<uint8_t>(c.data[23]);
      p.delays.push_back(num / den);
      // The first frame's pixels come from IDAT, which always covers the full picture, so its box
      // must too.
      if (p.frames.empty()) {
        EXPECT_TRUE(fw == w && fh == h);
      }
    } else if (c.type == "IDAT") {
      seen_idat = true;
      data += c.data;
    } else if (c.type == "fdAT") {
      EXPECT_EQ(be32(c.data, 0), sequence++);
      // The sequence number comes before the compressed bytes and must be cut off, or the joined
      // stream would not inflate.
      data += c.data.substr(4);
    } else if (c.type == "IEND") {
      finish();
    }
  }
  p.colour_type = type;
  return p;
}

uint32_t rgb(const Rgb8& c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

TEST(Png, AnimationShowsEachEffectAtItsTimeAndEndsOnThePicture) {
  // Three stamps at 0, 0.25 s and 1 s, a colour change at 0.5 s.
  DisplayList list = empty_list();
  list.ops.push_back(op(Stamp{pt(0, 0), Pel{}, 7}, 0));
  list.ops.push_back(op(Stamp{pt(10, 0), Pel{}, 9}, 0.25));
  list.ops.push_back(op(MapChange{9, MapColour{7, 0, 0, false}}, 0.5));
  // The list is built by hand, so the final map has to repeat the change. The still picture at the
  // end takes its colours from it.
  list.final_map[9] = MapColour{7, 0, 0, false};
  list.ops.push_back(op(Stamp{pt(20, 0), Pel{}, 7}, 1.0));
  list.end_time = 1.0;
  Collected sink;
  ASSERT_TRUE(write_animated_png(list, glyphs(), 32, 24, sink.writer));
  const Played p = play(sink.bytes());
  // Frames at 0, 0.3 (first tick after 0.25), 0.5 and 1.0; the last is held
  // for the one-second tail.
  ASSERT_EQ(p.frames.size(), 4u);
  EXPECT_EQ(p.frames_declared, 4u);
  ASSERT_EQ(p.delays.size(), 4u);
  EXPECT_DOUBLE_EQ(p.delays[0], 0.3);
  EXPECT_DOUBLE_EQ(p.delays[1], 0.2);
  EXPECT_DOUBLE_EQ(p.delays[2], 0.5);
  EXPECT_DOUBLE_EQ(p.delays[3], 1.0);
  const uint32_t white = 0xFFFFFF, violet = rgb(to_rgb8(list.initial_map[9])), green = 0x00FF00;
  // Row 23 is the bottom row. A column is 256 / 32 = 8 units wide, so the stamps at 0, 10 and 20
  // fall in columns 0, 1 and 2.
  auto at = [&](size_t frame, int c) { return p.frames[frame][23 * 32 + static_cast<size_t>(c)]; };
  EXPECT_EQ(at(0, 0), white);
  EXPECT_EQ(at(0, 1), 0u);
  EXPECT_EQ(at(1, 1), violet);
  // The green pixel comes from the map change alone, since nothing is drawn at 0.5 s.
  EXPECT_EQ(at(2, 1), green);
  EXPECT_EQ(at(2, 2), 0u);
  EXPECT_EQ(at(3, 2), white);
  // The last frame is the still picture.
  const FrameBuffer still = draw_picture(list, glyphs(), 32, 24);
  const auto colours = palette_of(list.final_map);
  for (int r = 0; r < 24; ++r) {
    for (int c = 0; c < 32; ++c) EXPECT_EQ(p.frames.back()[static_cast<size_t>(r * 32 + c)], rgb(colours[still.at(c, r)]));
  }
}

TEST(Png, AnimationBlinksInRealTime) {
  // Entry 9 blinks to entry 12 (yellow), 0.5 s on and 0.5 s off, from 0.2 s.
  DisplayList list = empty_list();
  list.ops.push_back(op(Stamp{pt(0, 0), Pel{}, 9}, 0));
  list.blinks.push_back(BlinkProcess{9, 12, 5, 5, 0.2});
  list.end_time = 0.2;
  Collected sink;
  ASSERT_TRUE(write_animated_png(list, glyphs(), 32, 24, sink.writer));
  const Played p = play(sink.bytes());
  // 0: violet until 0.2; yellow 0.2-0.7, violet 0.7-1.2 (the tail is one
  // cycle): frames at 0, 0.2, 0.7.
  ASSERT_EQ(p.frames.size(), 3u);
  const uint32_t violet = rgb(to_rgb8(list.initial_map[9])), yellow = 0xFFFF00;
  EXPECT_EQ(p.frames[0][23 * 32], violet);
  EXPECT_EQ(p.frames[1][23 * 32], yellow);
  EXPECT_EQ(p.frames[2][23 * 32], violet);
  EXPECT_DOUBLE_EQ(p.delays[0], 0.2);
  EXPECT_DOUBLE_EQ(p.delays[1], 0.5);
}

TEST(Png, AnimationOfMoreThan256ColoursIsInRgb) {
  // Entry 9 takes 300 values, one every tenth of a second: more than a
  // palette holds, so the frames carry red, green and blue themselves.
  DisplayList list = empty_list();
  list.ops.push_back(op(Stamp{pt(0, 0), Pel{}, 9}, 0));
  auto value = [](int k) {
    // The three components are the octal digits of k, so the 300 colours all differ; 299 gives {3,
    // 5, 4}.
    return MapColour{static_cast<uint8_t>(k % 8), static_cast<uint8_t>(k / 8 % 8), static_cast<uint8_t>(k / 64), false};
  };
  // The change for k = 0 falls at the same time as the stamp and shares its frame, which makes 300
  // frames and not 301.
  for (int k = 0; k < 300; ++k) list.ops.push_back(op(MapChange{9, value(k)}, static_cast<double>(k) * 0.1));
  list.final_map[9] = value(299);
  list.end_time = 29.9;
  Collected sink;
  ASSERT_TRUE(write_animated_png(list, glyphs(), 4, 3, sink.writer));
  const Played p = play(sink.bytes());
  EXPECT_EQ(p.colour_type, 2);
  ASSERT_EQ(p.frames.size(), 300u);
  // Index 2 * 4 is the bottom left pixel of the 4 x 3 picture, where the stamp lies.
  for (int k = 0; k < 300; ++k) EXPECT_EQ(p.frames[static_cast<size_t>(k)][2 * 4], rgb(to_rgb8(value(k)))) << k;
}

TEST(Png, ColoursAtAppliesTheNewestProcessInItsOnInterval) {
  ColourMap map{};
  map[1] = MapColour{1, 1, 1, false};
  map[2] = MapColour{7, 0, 0, false};
  map[3] = MapColour{0, 7, 0, false};
  // Times are in tenths of a second, the start in seconds. The first process is on at 0-1 and 2-3
  // s; the second is on at 0.5-1 s and then off until 2.5 s. At 0.7 s both are on and the later
  // one wins, and at 2.2 s its off interval lets the first show through.
  const std::vector<BlinkProcess> blinks{BlinkProcess{1, 2, 10, 10, 0}, BlinkProcess{1, 3, 5, 15, 0.5}};
  EXPECT_EQ(colours_at(map, blinks, 0.2)[1], to_rgb8(map[2]));   // only the first is on
  EXPECT_EQ(colours_at(map, blinks, 0.7)[1], to_rgb8(map[3]));   // the newer one decides
  EXPECT_EQ(colours_at(map, blinks, 1.2)[1], to_rgb8(map[1]));   // both off
  EXPECT_EQ(colours_at(map, blinks, 2.2)[1], to_rgb8(map[2]));   // the first again, the second off
}

}  // namespace
