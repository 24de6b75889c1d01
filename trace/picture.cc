/*
 * Decodes a PNG or JPEG held in memory row by row and averages the rows down as they arrive.
 * read_picture picks the decoder by signature; the decoder checks the size, sets up a Reducer once
 * the row format is known, feeds it each row and calls finish. Both libraries report errors by
 * longjmp, so the setjmp sits in a separate row-reading function, while its caller owns the
 * buffers and library handles and releases them after success or failure.
 */
#include "trace/picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

#include <jpeglib.h>
#include <png.h>

namespace pixtrace {
namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Averages blocks of factor x factor input pixels into one output pixel,
// row by row as the decoder hands them over.
class Reducer {
 public:
  // Sizes round up, so edge blocks may be partial: width 1000 with factor 3 gives 334 columns, the
  // last averaging a single input column. The picture is held by reference and must outlive the
  // reducer.
  Reducer(int32_t width, int32_t height, int32_t factor, Picture& out)
      : width_(width), factor_(factor), out_(out) {
    out_.width = (width + factor - 1) / factor;
    out_.height = (height + factor - 1) / factor;
    out_.pixels.clear();
    out_.pixels.reserve(static_cast<size_t>(out_.width) * static_cast<size_t>(out_.height));
    // Four sums for each output column: red, green, blue and the number of pixels added, which
    // makes partial blocks average correctly.
    sums_.assign(static_cast<size_t>(out_.width) * 4, 0);
  }
  // One row of width RGB triples.
  void add_row(const uint8_t* rgb) {
    for (int32_t c = 0; c < width_; ++c) {
      uint32_t* s = &sums_[static_cast<size_t>(c / factor_) * 4];
      s[0] += rgb[3 * c];
      s[1] += rgb[3 * c + 1];
      s[2] += rgb[3 * c + 2];
      s[3] += 1;
    }
    if (++rows_ == factor_) flush();
  }
  // Emits a last partial block row.
  void finish() {
    // Without this, a height that is no multiple of the factor would leave the last row out, and
    // read_picture would reject the pixel count.
    if (rows_ > 0) flush();
  }

 private:
  void flush() {
    for (int32_t c = 0; c < out_.width; ++c) {
      uint32_t* s = &sums_[static_cast<size_t>(c) * 4];
      // Adding n / 2 rounds to the nearest value: a sum of 7 over 2 pixels gives 4.
      const uint32_t n = s[3] == 0 ? 1 : s[3];
      out_.pixels.push_back(Rgb{static_cast<uint8_t>((s[0] + n / 2) / n), static_cast<uint8_t>((s[1] + n / 2) / n),
                                static_cast<uint8_t>((s[2] + n / 2) / n)});
      s[0] = s[1] = s[2] = s[3] = 0;
    }
    rows_ = 0;
  }

  int32_t width_;
  int32_t factor_;
  int32_t rows_ = 0;
  Picture& out_;
  std::vector<uint32_t> sums_;
};

// The smallest whole factor that brings the longer side within the limit: 3000 against 1024 gives
// 4023 / 1024 = 3, so 1000 are kept. A side of 1024 gives 1, no reduction.
int32_t reduction_factor(int32_t width, int32_t height, const ReadLimits& limits) {
  const int32_t side = width > height ? width : height;
  return (side + limits.max_kept_side - 1) / limits.max_kept_side;
}

bool check_size(int64_t width, int64_t height, const ReadLimits& limits, std::string& error) {
  if (width <= 0 || height <= 0) {
    error = "the picture has no pixels";
    return false;
  }
  if (width > limits.max_side || height > limits.max_side) {
    error = "the picture is too large (" + std::to_string(width) + " x " + std::to_string(height) + "; at most " +
            std::to_string(limits.max_side) + " a side)";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// PNG

struct PngSource {
  // Serves as both the read and the error context of libpng, so the read callback can leave a
  // message that png_fail then keeps.
  std::span<const uint8_t> bytes;
  size_t at = 0;
  std::string message;
};

void png_read_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // Compares with what is left, which cannot overflow as at + length could; at stays within the
  // size.
  if (src->bytes.size() - src->at < length) {
    src->message = "the picture is cut short";
    png_error(png, "cut short");
  }
  std::memcpy(data, src->bytes.data() + src->at, length);
  src->at += length;
}

// libpng requires that its error handler does not return; the jump lands at the setjmp in
// read_png_rows.
void png_fail(png_structp png, png_const_charp message) {
  auto* src = static_cast<PngSource*>(png_get_error_ptr(png));
  if (src->message.empty()) src->message = std::string("damaged PNG picture: ") + message;
  png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// The whole decode in one frame without objects that need destructors, as
// libpng leaves it by longjmp.
bool read_png_rows(png_structp png, png_infop info, PngSource& src, Picture& picture, const ReadLimits& limits,
                   std::optional<Reducer>& reducer, std::vector<uint8_t>& row, std::vector<uint8_t>& whole,
                   std::string& error) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &src, png_read_bytes);
  // The size is checked below, with the reader's own message.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_read_info(png, info);
  const int64_t width = png_get_image_width(png, info);
  const int64_t height = png_get_image_height(png, info);
  if (!check_size(width, height, limits, error)) return false;
  // These conversions bring palette, grey, 16-bit and transparent pictures to three bytes a pixel,
  // the layout Reducer expects. They must be set before png_read_update_info, which makes the row
  // size checked below reflect them.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_color_16 black{};
  // Alpha laid on black, the screen's colour.
  png_set_background(png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 3) {
    src.message = "unsupported PNG pixel format";
    return false;
  }
  const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  reducer.emplace(w, h, reduction_factor(w, h, limits), picture);
  if (passes == 1) {
    row.resize(static_cast<size_t>(w) * 3);
    for (int32_t r = 0; r < h; ++r) {
      png_read_row(png, row.data(), nullptr);
      reducer->add_row(row.data());
    }
  } else {
    // An interlaced picture is only complete after the last pass: it is
    // held whole, so it must be small enough to hold.
    if (static_cast<int64_t>(w) * h > 16 * 1024 * 1024) {
      error = "the interlaced picture is too large (" + std::to_string(w) + " x " + std::to_string(h) +
              "; at most 16777216 pixels)";
      return false;
    }
    whole.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
    // Each pass fills in only its own pixels of a row, so every pass must get the same buffer
    // back.
    for (int pass = 0; pass < passes; ++pass)
      for (int32_t r = 0; r < h; ++r) png_read_row(png, whole.data() + static_cast<size_t>(r) * w * 3, nullptr);
    for (int32_t r = 0; r < h; ++r) reducer->add_row(whole.data() + static_cast<size_t>(r) * w * 3);
  }
  reducer->finish();
  return true;
}

bool read_png(std::span<const uint8_t> bytes, Picture& picture, std::string& error, const ReadLimits& limits) {
  // The size first, from the header chunk, which must come first.
  if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    auto be32 = [&](size_t at) {
      return static_cast<int64_t>(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    };
    // Width and height follow the 8-byte signature and the chunk's length and type, hence offsets
    // 16 and 20. An oversized picture is refused before libpng is set up.
    if (!check_size(be32(16), be32(20), limits, error)) return false;
  }
  PngSource src{bytes, 0, {}};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &src, png_fail, png_ignore_warning);
  if (png == nullptr) {
    error = "out of memory";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = "out of memory";
    return false;
  }
  // These live here, outside the function that longjmp cuts short, so their destructors still run.
  std::optional<Reducer> reducer;
  std::vector<uint8_t> row, whole;
  const bool ok = read_png_rows(png, info, src, picture, limits, reducer, row, whole, error);
  png_destroy_read_struct(&png, &info, nullptr);
  // A message from the size checks comes first, then one from the callbacks, then the general one.
  if (!ok && error.empty()) error = src.message.empty() ? "damaged PNG picture" : src.message;
  return ok;
}

// ---------------------------------------------------------------------------
// JPEG

struct JpegError {
  // Must stay the first member: jpeg_fail casts the library's pointer to it back to the whole
  // JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// A warning (data cut short, a damaged segment) is an error here: the
// decoder would fill in what is missing with grey.
void jpeg_message(j_common_ptr cinfo, int level) {
  // Negative levels are warnings; the others are trace messages and are dropped.
  if (level < 0) jpeg_fail(cinfo);
}

bool read_jpeg_rows(jpeg_decompress_struct& cinfo, JpegError& jerr, std::span<const uint8_t> bytes, Picture& picture,
                    const ReadLimits& limits, std::optional<Reducer>& reducer, std::vector<uint8_t>& row,
                    std::string& error) {
  // Set before the decoder is created, since creating it can already fail.
  if (setjmp(jerr.jump)) return false;
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!check_size(cinfo.image_width, cinfo.image_height, limits, error)) return false;
  if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    error = "CMYK JPEG pictures are not supported";
    return false;
  }
  // Must come after jpeg_read_header, which sets a default here, and before jpeg_start_decompress.
  cinfo.out_color_space = JCS_RGB;
  // The decoder scales down by up to 8 itself; the reducer does the rest.
  const int32_t side = static_cast<int32_t>(cinfo.image_width > cinfo.image_height ? cinfo.image_width : cinfo.image_height);
  // Doubles only while the result stays at or above the limit: side 5000 with limit 1024 stops at
  // 4, giving 1250, and the reducer then halves that to 625.
  unsigned denom = 1;
  while (denom < 8 && side / static_cast<int32_t>(denom * 2) >= limits.max_kept_side) denom *= 2;
  cinfo.scale_num = 1;
  cinfo.scale_denom = denom;
  jpeg_start_decompress(&cinfo);
  const int32_t w = static_cast<int32_t>(cinfo.output_width), h = static_cast<int32_t>(cinfo.output_height);
  if (cinfo.output_components != 3 || w <= 0 || h <= 0) {
    error = "unsupported JPEG pixel format";
    return false;
  }
  reducer.emplace(w, h, reduction_factor(w, h, limits), picture);
  row.resize(static_cast<size_t>(w) * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    reducer->add_row(row.data());
  }
  jpeg_finish_decompress(&cinfo);
  reducer->finish();
  return true;
}

bool read_jpeg(std::span<const uint8_t> bytes, Picture& picture, std::string& error, const ReadLimits& limits) {
  // Zeroed so that jpeg_destroy_decompress works even if creation failed.
  jpeg_decompress_struct cinfo{};
  JpegError jerr{};
  // Fills in the default handlers, so the two replacements have to follow it.
  cinfo.err = jpeg_std_error(&jerr.manager);
  jerr.manager.error_exit = jpeg_fail;
  jerr.manager.emit_message = jpeg_message;
  std::optional<Reducer> reducer;
  std::vector<uint8_t> row;
  const bool ok = read_jpeg_rows(cinfo, jerr, bytes, picture, limits, reducer, row, error);
  jpeg_destroy_decompress(&cinfo);
  if (!ok && error.empty()) error = std::string("damaged JPEG picture: ") + jerr.message;
  return ok;
}

}  // namespace

bool read_picture(std::span<const uint8_t> bytes, Picture& picture, std::string& error, const ReadLimits& limits) {
  picture = Picture{};
  error.clear();
  bool ok = false;
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) {
    ok = read_png(bytes, picture, error, limits);
  } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    ok = read_jpeg(bytes, picture, error, limits);
  } else {
    error = bytes.empty() ? "the file is empty" : "not a PNG or JPEG picture";
  }
  // Catches a decoder that ended without delivering all the rows its size promised.
  if (ok && picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height)) {
    error = "the picture is cut short";
    ok = false;
  }
  // A caller gets either a complete picture or an empty one, not the rows read before an error.
  if (!ok) picture = Picture{};
  return ok;
}

}  // namespace pixtrace
