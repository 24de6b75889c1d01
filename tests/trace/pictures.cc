/*
 * Builds small pictures in memory and encodes them with libpng's simplified API or with libjpeg.
 * make_picture stores the pixels row by row, and both encoders read that array as rows of three
 * packed bytes a pixel, so it must hold width x height entries and Rgb must have no padding.
 * busy_picture starts from a fixed seed, so a given size gives the same picture on each run.
 */
#include "pictures.h"

#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>

namespace trace_test {

using pixtrace::Picture;
using pixtrace::Rgb;

Picture make_picture(int32_t width, int32_t height, const std::function<Rgb(int32_t, int32_t)>& colour) {
  Picture p;
  p.width = width;
  p.height = height;
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) p.pixels.push_back(colour(c, r));
  return p;
}

std::string encode_png(const Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // Without a buffer this call only reports the size needed; the second writes and sets size to
  // the bytes used. Row stride 0 means rows without padding.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr))
    throw std::runtime_error("png size");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.pixels.data(), 0, nullptr))
    throw std::runtime_error("png write");
  out.resize(size);
  return out;
}

std::string encode_jpeg(const Picture& picture, int quality) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  // Starting from null and 0, libjpeg allocates the buffer with malloc; jpeg_destroy_compress
  // leaves it to the caller to free.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(picture.width);
  cinfo.image_height = static_cast<JDIMENSION>(picture.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(
        reinterpret_cast<const unsigned char*>(&picture.pixels[static_cast<size_t>(cinfo.next_scanline) * picture.width]));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return out;
}

Picture busy_picture(int32_t width, int32_t height) {
  uint32_t seed = 12345;
  return make_picture(width, height, [&](int32_t c, int32_t r) {
    // The seed moves on once a pixel, so the noise depends on make_picture's row order. The first
    // step gives 3554416254, whose upper half 54236 % 41 = 34 makes noise 14: pixel (0, 0) of a 64
    // x 50 picture is (14, 14, 142).
    seed = seed * 1103515245u + 12345u;
    const int noise = static_cast<int>((seed >> 16) % 41) - 20;
    auto clamp = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    int red = c * 255 / width, green = r * 255 / height, blue = 128;
    const double dx = c - width * 0.3, dy = r - height * 0.4;
    if (dx * dx + dy * dy < width * width / 25.0) red = 250, green = 220, blue = 30;
    if ((c / 7) % 3 == 0 && r > height * 2 / 3) red = 20, green = 20, blue = 200;
    return Rgb{clamp(red + noise), clamp(green + noise), clamp(blue + noise)};
  });
}

}  // namespace trace_test
