#include "render/raster/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>

#include "render/raster/raster.h"

namespace render::raster {
namespace {

void sink_write(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<pixstream::BufferedWriter*>(png_get_io_ptr(png));
  sink->write(data, size);
  if (sink->failed()) png_error(png, "write failed");
}
void sink_flush(png_structp) {}
// Errors end the write quietly: the caller reports the failure.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) {}

// --- the animated PNG's own chunks ---

void put32(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 24));
  v.push_back(static_cast<uint8_t>(x >> 16));
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
// Keeps only the low 16 bits, so callers must bring the value into range first, as the clamp on
// the frame delay does.
void put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}

class ChunkWriter {
 public:
  explicit ChunkWriter(pixstream::BufferedWriter& out) : out_(out) {}
  // A chunk: length, type, data, and the CRC of type and data.
  bool chunk(const char* type, const uint8_t* data, size_t size) {
    uint8_t head[8];
    const uint32_t n = static_cast<uint32_t>(size);
    head[0] = static_cast<uint8_t>(n >> 24), head[1] = static_cast<uint8_t>(n >> 16);
    head[2] = static_cast<uint8_t>(n >> 8), head[3] = static_cast<uint8_t>(n);
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (size != 0) crc = crc32(crc, data, static_cast<uInt>(size));
    uint8_t tail[4] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 8),
                       static_cast<uint8_t>(crc)};
    if (ok_) {
      out_.write(head, 8);
      if (size != 0) out_.write(data, size);
      out_.write(tail, 4);
      ok_ = !out_.failed();
    }
    written_ += 12 + size;
    return ok_;
  }
  bool chunk(const char* type, const std::vector<uint8_t>& v) { return chunk(type, v.data(), v.size()); }
  bool raw(const uint8_t* data, size_t size) {
    if (ok_) {
      out_.write(data, size);
      ok_ = !out_.failed();
    }
    written_ += size;
    return ok_;
  }
  // Everything handed to the writer's sink.
  bool finish() {
    ok_ = ok_ && out_.flush();
    return ok_;
  }
  bool ok() const { return ok_; }
  uint64_t written() const { return written_; }

 private:
  pixstream::BufferedWriter& out_;
  bool ok_ = true;
  uint64_t written_ = 0;
};

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr size_t kMaxChunk = size_t{1} << 20;

// Packs a colour as 0xRRGGBB, so 255, 128, 0 becomes 0xFF8000; the PLTE and truecolour writers
// take it apart by the same shifts.
uint32_t rgb_key(const Rgb8& c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; }

// The smallest box that holds `box` and every pixel whose entry shows
// another colour now (`changed`): all a frame must carry after a colour
// change.
PixelBox with_recoloured(const FrameBuffer& frame, const std::array<bool, 16>& changed, PixelBox box) {
  const int32_t w = frame.width(), h = frame.height();
  for (int32_t r = 0; r < h; ++r) {
    const Index* row = frame.top_row(r);
    int32_t first = 0;
    while (first < w && !changed[row[first] & 0x0F]) ++first;
    if (first == w) continue;
    int32_t last = w - 1;
    while (!changed[row[last] & 0x0F]) --last;
    const int64_t b = h - 1 - r;
    if (box.empty()) {
      box = PixelBox{first, b, last, b};
    } else {
      box.c0 = std::min<int64_t>(box.c0, first);
      box.c1 = std::max<int64_t>(box.c1, last);
      box.b0 = std::min(box.b0, b);
      box.b1 = std::max(box.b1, b);
    }
  }
  return box;
}

// The op cursor of an animation: applies the ops up to a time, keeping the
// colour map they leave.
class Timeline {
 public:
  // With a null painter only the colour map is tracked, which is all the first pass needs.
  Timeline(const DisplayList& list, Rasteriser* painter) : list_(list), painter_(painter), map_(list.initial_map) {}
  // Applies the ops with time <= t; true when there was any.
  bool advance(double t) {
    bool any = false;
    // Stops at the first later op, so ops must be in time order and t must not go back between
    // calls. The 1e-9 absorbs rounding in times computed as tick * step.
    while (next_ < list_.ops.size() && list_.ops[next_].time <= t + 1e-9) {
      const Op& op = list_.ops[next_++];
      if (const auto* m = std::get_if<MapChange>(&op.body)) {
        // An entry of 16 or more changes nothing, but still counts as an applied op below.
        if (m->entry < 16) map_[m->entry] = m->colour;
      } else if (painter_ != nullptr) {
        painter_->paint(op);
      }
      any = true;
    }
    return any;
  }
  const ColourMap& map() const { return map_; }

 private:
  const DisplayList& list_;
  Rasteriser* painter_;
  size_t next_ = 0;
  ColourMap map_;
};

}  // namespace

namespace {

// The libpng calls, apart from any C++ object that a longjmp out of an error
// could skip: `row` holds one packed row.
bool encode_png(png_structp png, png_infop info, const FrameBuffer& frame, const png_color* colours, pixstream::BufferedWriter* out,
                png_byte* row, size_t row_size) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, sink_write, sink_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width()), static_cast<png_uint_32>(frame.height()), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 16);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int32_t r = 0; r < frame.height(); ++r) {
    const Index* src = frame.top_row(r);
    std::memset(row, 0, row_size);
    for (int32_t c = 0; c < frame.width(); ++c) {
      const png_byte v = static_cast<png_byte>(src[c] & 0x0F);
      row[static_cast<size_t>(c) / 2] |= (c & 1) != 0 ? v : static_cast<png_byte>(v << 4);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

// An RGB picture of frame's size divided by factor; `sums` holds the channel
// sums of one output row, `row` the packed row.
bool encode_smooth_png(png_structp png, png_infop info, const FrameBuffer& frame, const std::array<Rgb8, 16>& palette,
                       int32_t factor, pixstream::BufferedWriter* out, uint32_t* sums, png_byte* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int32_t width = frame.width() / factor, height = frame.height() / factor;
  png_set_write_fn(png, out, sink_write, sink_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const uint32_t area = static_cast<uint32_t>(factor) * static_cast<uint32_t>(factor);
  const size_t channels = static_cast<size_t>(width) * 3;
  for (int32_t r = 0; r < height; ++r) {
    std::fill(sums, sums + channels, 0u);
    for (int32_t k = 0; k < factor; ++k) {
      const Index* src = frame.top_row(r * factor + k);
      for (int32_t c = 0; c < width * factor; ++c) {
        const Rgb8& colour = palette[src[c] & 0x0F];
        uint32_t* sum = sums + static_cast<size_t>(c / factor) * 3;
        sum[0] += colour.r, sum[1] += colour.g, sum[2] += colour.b;
      }
    }
    for (size_t i = 0; i < channels; ++i) row[i] = static_cast<png_byte>((sums[i] + area / 2) / area);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

// A libpng write struct and its info, destroyed with the object; ready()
// is false when either could not be made.
class PngWrite {
 public:
  PngWrite() {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
  }
  ~PngWrite() {
    if (png_ != nullptr) png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
  }
  PngWrite(const PngWrite&) = delete;
  PngWrite& operator=(const PngWrite&) = delete;
  bool ready() const { return png_ != nullptr && info_ != nullptr; }
  png_structp png() const { return png_; }
  png_infop info() const { return info_; }

 private:
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

}  // namespace

bool write_smooth_png(const FrameBuffer& frame, const std::array<Rgb8, 16>& palette, int32_t factor, pixstream::BufferedWriter& out) {
  if (factor < 1 || frame.width() < factor || frame.height() < factor) return false;
  const size_t channels = static_cast<size_t>(frame.width() / factor) * 3;
  std::vector<uint32_t> sums(channels);
  std::vector<png_byte> row(channels);
  bool ok = false;
  {
    PngWrite w;
    if (!w.ready()) return false;
    ok = encode_smooth_png(w.png(), w.info(), frame, palette, factor, &out, sums.data(), row.data());
  }
  return out.flush() && ok;
}

bool write_png(const FrameBuffer& frame, const std::array<Rgb8, 16>& palette, pixstream::BufferedWriter& out) {
  png_color colours[16];
  for (size_t i = 0; i < 16; ++i) colours[i] = png_color{palette[i].r, palette[i].g, palette[i].b};
  std::vector<png_byte> row(static_cast<size_t>(frame.width() + 1) / 2);
  bool ok = false;
  {
    PngWrite w;
    if (!w.ready()) return false;
    ok = encode_png(w.png(), w.info(), frame, colours, &out, row.data(), row.size());
  }
  return out.flush() && ok;
}

// Replacement colours are read from the map, not from the result, so one blink never picks up the
// effect of another.
std::array<Rgb8, 16> colours_at(const ColourMap& map, const std::vector<BlinkProcess>& blinks, double t) {
  std::array<Rgb8, 16> out = palette_of(map);
  std::array<bool, 16> decided{};
  // The most recently defined process in its ON interval decides.
  for (size_t k = blinks.size(); k-- > 0;) {
    const BlinkProcess& p = blinks[k];
    // Only a process in its ON interval sets decided, so one that is OFF lets an older process on
    // the same entry show through.
    if (p.from >= 16 || p.to >= 16 || decided[p.from]) continue;
    if (t + 1e-9 < p.start || t >= p.end) continue;
    const double on = p.on_tenths / 10.0, period = (p.on_tenths + p.off_tenths) / 10.0;
    if (period <= 0) continue;
    // With 5 tenths on and 5 off the period is 1.0: 0.4 s after the start is on, 0.7 is off, and
    // 1.2 leaves 0.2 and is on again.
    if (std::fmod(t - p.start + 1e-9, period) < on) {
      out[p.from] = to_rgb8(map[p.to]);
      decided[p.from] = true;
    }
  }
  return out;
}

namespace {

// The frames of an animation: the ticks that show something new, the
// colours that appear (up to 257: more than a palette holds), the ticks in
// all, and the frame that shows the finished picture when a bound cut the
// animation short (SIZE_MAX otherwise).
struct FramePlan {
  std::vector<int64_t> frames;
  std::vector<uint32_t> colours;
  int64_t ticks = 0;
  size_t finished = SIZE_MAX;
  bool indexed() const { return colours.size() <= 256; }
};

FramePlan plan_frames(const DisplayList& list, double step, double last, int64_t ticks, WorkBudget& budget) {
  FramePlan plan;
  std::vector<int64_t>& frames = plan.frames;
  std::vector<uint32_t>& colours = plan.colours;
  size_t& finished = plan.finished;
  auto add_colours = [&colours](const std::array<Rgb8, 16>& now) {
    for (const Rgb8& c : now) {
      const uint32_t key = rgb_key(c);
      if (colours.size() <= 256 && std::find(colours.begin(), colours.end(), key) == colours.end()) {
        colours.push_back(key);
      }
    }
  };
  Timeline timeline(list, nullptr);
  std::array<Rgb8, 16> shown{};
  for (int64_t k = 0; k < ticks; ++k) {
    const double t = static_cast<double>(k) * step;
    const bool drawn = timeline.advance(t);
    const std::array<Rgb8, 16> now = colours_at(timeline.map(), list.blinks, t);
    if (k == 0 || drawn || now != shown) {
      if (frames.size() + 1 >= limits::kFrames) {
        budget.reach(Bound::Frames);
        ticks = k;
        break;
      }
      frames.push_back(k);
      shown = now;
      add_colours(now);
    }
  }
  if (frames.empty()) frames.push_back(0);
  // The finished picture's colours, for a frame that may show it early.
  timeline.advance(std::numeric_limits<double>::infinity());
  add_colours(colours_at(timeline.map(), list.blinks, last));
  if (budget.reached() == Bound::Frames || budget.reached() == Bound::AnimationLength) {
    finished = frames.size();
    frames.push_back(ticks);
    ticks += 10;
  }
  plan.ticks = ticks;
  return plan;
}

// The signature, IHDR, acTL and (for a palette) PLTE.
void write_animation_header(ChunkWriter& w, int32_t width, int32_t height, const FramePlan& plan,
                            std::vector<uint8_t>& v) {
  w.raw(kSignature, sizeof kSignature);
  v.clear();
  put32(v, static_cast<uint32_t>(width));
  put32(v, static_cast<uint32_t>(height));
  v.push_back(8);
  v.push_back(plan.indexed() ? 3 : 2);
  v.push_back(0), v.push_back(0), v.push_back(0);
  w.chunk("IHDR", v);
  v.clear();
  put32(v, static_cast<uint32_t>(plan.frames.size()));
  put32(v, 1);  // played once, ending on the finished picture
  w.chunk("acTL", v);
  if (plan.indexed()) {
    v.clear();
    for (uint32_t c : plan.colours) {
      v.push_back(static_cast<uint8_t>(c >> 16)), v.push_back(static_cast<uint8_t>(c >> 8));
      v.push_back(static_cast<uint8_t>(c));
    }
    w.chunk("PLTE", v);
  }
}

// What each of the 16 entries is written as: its palette index, or its RGB.
std::array<uint32_t, 16> lookup_of(const std::array<Rgb8, 16>& now, const FramePlan& plan) {
  std::array<uint32_t, 16> lookup{};
  for (size_t i = 0; i < 16; ++i) {
    const uint32_t key = rgb_key(now[i]);
    lookup[i] = plan.indexed()
                    ? static_cast<uint32_t>(std::find(plan.colours.begin(), plan.colours.end(), key) - plan.colours.begin())
                    : key;
  }
  return lookup;
}

// fcTL: the frame's box (rows from the top), its delay in 1/100 s, nothing
// disposed, pixels replaced.
void write_frame_control(ChunkWriter& w, uint32_t& sequence, const PixelBox& box, int32_t height, uint32_t delay,
                         std::vector<uint8_t>& v) {
  const uint32_t fw = static_cast<uint32_t>(box.c1 - box.c0 + 1), fh = static_cast<uint32_t>(box.b1 - box.b0 + 1);
  v.clear();
  put32(v, sequence++);
  put32(v, fw);
  put32(v, fh);
  put32(v, static_cast<uint32_t>(box.c0));
  put32(v, static_cast<uint32_t>(height - 1 - box.b1));
  put16(v, delay);
  put16(v, 100);
  v.push_back(0);
  v.push_back(0);
  w.chunk("fcTL", v);
}

// The pixels of the box, deflated: the first frame as IDAT, the others as
// fdAT chunks that carry a sequence number before their data.
struct FrameEncoder {
  z_stream& z;
  std::vector<uint8_t>& row;
  std::vector<uint8_t>& packed;
  std::vector<uint8_t>& v;

  void write(ChunkWriter& w, uint32_t& sequence, bool first, const FrameBuffer& frame, const PixelBox& box,
             int32_t height, const std::array<uint32_t, 16>& lookup, bool indexed) {
    packed.clear();
    deflateReset(&z);
    // Held in locals: the bytes stored into the row may alias anything
    // reached through a reference, which would be read again for every pixel.
    const std::array<uint32_t, 16> values = lookup;
    const int64_t c0 = box.c0, c1 = box.c1;
    uint8_t* const out = row.data();
    for (int64_t b = box.b1; b >= box.b0; --b) {
      const Index* src = frame.top_row(static_cast<int32_t>(height - 1 - b));
      size_t n = 0;
      out[n++] = 0;  // filter: none
      for (int64_t c = c0; c <= c1; ++c) {
        const uint32_t value = values[src[c] & 0x0F];
        if (indexed) {
          out[n++] = static_cast<uint8_t>(value);
        } else {
          out[n++] = static_cast<uint8_t>(value >> 16), out[n++] = static_cast<uint8_t>(value >> 8);
          out[n++] = static_cast<uint8_t>(value);
        }
      }
      z.next_in = out;
      z.avail_in = static_cast<uInt>(n);
      const int flush = b == box.b0 ? Z_FINISH : Z_NO_FLUSH;
      int rc = Z_OK;
      do {
        uint8_t buffer[16384];
        z.next_out = buffer;
        z.avail_out = sizeof buffer;
        rc = deflate(&z, flush);
        packed.insert(packed.end(), buffer, buffer + (sizeof buffer - z.avail_out));
      } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    for (size_t at = 0; at < packed.size() || (at == 0 && packed.empty()); at += kMaxChunk) {
      const size_t n = std::min(kMaxChunk, packed.size() - at);
      if (first) {
        w.chunk("IDAT", packed.data() + at, n);
      } else {
        v.clear();
        put32(v, sequence++);
        v.insert(v.end(), packed.begin() + static_cast<ptrdiff_t>(at), packed.begin() + static_cast<ptrdiff_t>(at + n));
        w.chunk("fdAT", v);
      }
      if (packed.empty()) break;
    }
  }
};

}  // namespace

bool write_animated_png(const DisplayList& list, GlyphCache& glyphs, int32_t width, int32_t height,
                        pixstream::BufferedWriter& out, const AnimationOptions& options) {
  const double step = options.frame_seconds > 0 ? options.frame_seconds : 0.1;
  // After the last byte: the tail, or the longest blink cycle still running.
  double last = list.end_time;
  if (!list.ops.empty()) last = std::max(last, list.ops.back().time);
  double tail = options.tail_seconds;
  for (const BlinkProcess& p : list.blinks) {
    if (p.end > last) tail = std::max(tail, (p.on_tenths + p.off_tenths) / 10.0);
  }
  int64_t ticks = static_cast<int64_t>(std::ceil((last + tail) / step - 1e-9));
  WorkBudget own_budget(width, height);
  WorkBudget& budget = options.budget != nullptr ? *options.budget : own_budget;
  // An animation cut short by a bound ends on a frame of the finished
  // picture, shown for a second (the plan's `finished` frame).
  const int64_t max_ticks = static_cast<int64_t>(limits::kAnimationSeconds / step);
  if (ticks > max_ticks) {
    ticks = max_ticks;
    budget.reach(Bound::AnimationLength);
  }

  // First pass: which ticks show something new, and which colours appear.
  const FramePlan plan = plan_frames(list, step, last, ticks, budget);
  const std::vector<int64_t>& frames = plan.frames;
  const size_t finished = plan.finished;
  ticks = plan.ticks;
  const bool indexed = plan.indexed();
  const size_t channels = indexed ? 1 : 3;

  ChunkWriter w(out);
  std::vector<uint8_t> v;
  write_animation_header(w, width, height, plan, v);

  FrameBuffer frame(width, height, 0);
  Rasteriser painter(frame, glyphs, list);
  Timeline timeline(list, &painter);
  z_stream z{};
  if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  std::vector<uint8_t> row(static_cast<size_t>(width) * channels + 1);
  std::vector<uint8_t> packed;
  FrameEncoder encoder{z, row, packed, v};
  std::array<uint32_t, 16> previous_lookup{};
  uint32_t sequence = 0;
  const uint64_t screen = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t screen_bytes = screen * channels;
  bool ended = false;  // the finished picture is shown: later frames change nothing
  for (size_t f = 0; f < frames.size() && w.ok(); ++f) {
    std::array<uint32_t, 16> lookup = previous_lookup;
    PixelBox box{0, height - 1, 0, height - 1};  // one pixel, unchanged
    uint32_t delay = 1;
    if (!ended) {
      const bool show_finished = f == finished;
      const double t = show_finished ? last : static_cast<double>(frames[f]) * step;
      timeline.advance(show_finished ? std::numeric_limits<double>::infinity() : t);
      lookup = lookup_of(colours_at(timeline.map(), list.blinks, t), plan);
      box = painter.painter().take_dirty();
      if (f == 0) {
        box = PixelBox{0, 0, width - 1, height - 1};
      } else if (lookup != previous_lookup) {
        // Finding what a colour change recolours reads the whole frame, at
        // about an eighth of what encoding it costs.
        std::array<bool, 16> changed{};
        for (size_t i = 0; i < 16; ++i) changed[i] = lookup[i] != previous_lookup[i];
        box = budget.admit_encoded(screen / 8, screen) ? with_recoloured(frame, changed, box)
                                                        : PixelBox{0, 0, width - 1, height - 1};
      }
      if (box.empty()) box = PixelBox{0, height - 1, 0, height - 1};
      const uint64_t area = static_cast<uint64_t>(box.c1 - box.c0 + 1) * static_cast<uint64_t>(box.b1 - box.b0 + 1);
      // Room for a frame of the finished picture after this one: the bytes
      // of a frame as it stands (at most half the bound), and its pixels.
      const bool full = w.written() + std::min(screen_bytes, limits::kOutputBytes / 2) > limits::kOutputBytes;
      if (!show_finished && f > 0 && (full || !budget.admit_encoded(area, screen))) {
        if (full) budget.reach(Bound::OutputBytes);
        // Cut here: this frame shows the finished picture.
        timeline.advance(std::numeric_limits<double>::infinity());
        lookup = lookup_of(colours_at(timeline.map(), list.blinks, last), plan);
        painter.painter().take_dirty();
        box = PixelBox{0, 0, width - 1, height - 1};
        ended = true;
        delay = 100;
      } else if (show_finished) {
        ended = true;
        delay = 100;
      } else {
        const int64_t next = f + 1 < frames.size() ? frames[f + 1] : ticks;
        delay = static_cast<uint32_t>(std::clamp<int64_t>(std::llround((next - frames[f]) * step * 100), 1, 65535));
      }
    }
    previous_lookup = lookup;

    write_frame_control(w, sequence, box, height, delay, v);
    encoder.write(w, sequence, f == 0, frame, box, height, lookup, indexed);
  }
  deflateEnd(&z);
  w.chunk("IEND", nullptr, 0);
  return w.finish();
}

}  // namespace render::raster
