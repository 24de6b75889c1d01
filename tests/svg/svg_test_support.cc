/*
 * Brings a drawing into two forms that tests can check: the SVG text, which is searched or scanned
 * for well-formedness, and RGB images with 3 bytes a pixel. The outside programs only leave a PNG
 * at a path, which read_png then decodes, while the raster pictures are made in memory, so
 * compare_pictures can take either kind. Helpers that can fail return false or an empty string. A
 * missing program and a failed run both give false, so a caller that must tell them apart asks
 * installed first.
 */
#include "tests/svg/svg_test_support.h"

#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "render/raster/png.h"
#include "render/raster/raster.h"
#include "tests/support/test_support.h"

namespace svg_testing {

std::string svg_of(const render::DisplayList& list, const render::svg::SvgOptions& options) {
  pixstream::StringOutput out;
  pixstream::BufferedWriter writer(out);
  render::svg::write_svg(list, options, writer);
  return out.text;
}

namespace {

// The cast matters: std::isalpha is undefined for negative values, and bytes of UTF-8 text are
// negative where char is signed.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
bool name_char(char c) {
  return name_start(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// One pass from left to right, with i_ as the only cursor. read_name and entity move it only when
// they match, and each turn of the main loop either moves it forward or returns a fault, so the
// scan ends. It keeps views into the text, which must outlive the run.
class Checker {
 public:
  explicit Checker(std::string_view text) : s_(text) {}

  std::string run() {
    // The declaration may be absent, so fragments can be checked too. When present it is skipped
    // up to its end mark without a look at its contents.
    if (s_.substr(0, 5) == "<?xml") {
      std::size_t end = s_.find("?>");
      if (end == std::string_view::npos) return fault("unterminated declaration");
      i_ = end + 2;
    }
    // Names of the elements still open, innermost last. An end tag must match the last one.
    std::vector<std::string_view> open;
    bool root_seen = false;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      // Compared as unsigned, so that bytes from 0x80 up are not taken for control characters.
      if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t' && c != '\r') return fault("control character");
      if (c != '<') {
        if (open.empty() && !std::isspace(static_cast<unsigned char>(c))) return fault("text outside the root");
        if (c == '&' && !entity()) return fault("bad entity");
        if (c != '&') ++i_;
        continue;
      }
      if (s_.substr(i_, 4) == "<!--") {
        // The search starts behind the four opening characters, so their own dashes cannot close
        // the comment.
        std::size_t end = s_.find("-->", i_ + 4);
        if (end == std::string_view::npos) return fault("unterminated comment");
        if (s_.substr(i_ + 4, end - i_ - 4).find("--") != std::string_view::npos) return fault("-- in a comment");
        i_ = end + 3;
        continue;
      }
      if (s_.substr(i_, 2) == "</") {
        i_ += 2;
        std::string_view name = read_name();
        if (name.empty()) return fault("bad end tag");
        skip_space();
        if (i_ >= s_.size() || s_[i_] != '>') return fault("bad end tag");
        ++i_;
        // The cursor is already past the tag here: for <a><b></a></b> the fault is "end tag a does
        // not match at offset 10".
        if (open.empty() || open.back() != name) return fault("end tag " + std::string(name) + " does not match");
        open.pop_back();
        continue;
      }
      ++i_;
      std::string_view name = read_name();
      if (name.empty()) return fault("bad start tag");
      // The stack is empty both before the root and after it has closed. root_seen tells the two
      // apart, so <a/><b/> is a fault.
      if (open.empty()) {
        if (root_seen) return fault("second root element");
        root_seen = true;
      }
      std::set<std::string_view> names;
      for (;;) {
        bool spaced = skip_space();
        if (i_ >= s_.size()) return fault("unterminated start tag");
        if (s_[i_] == '>') {
          ++i_;
          open.push_back(name);
          break;
        }
        // An empty element is never pushed, as no end tag will follow it.
        if (s_.substr(i_, 2) == "/>") {
          i_ += 2;
          break;
        }
        // Tested only after both tag endings, which need no space before them. Thus <a> passes,
        // but x="1"y="2" is refused at the y.
        if (!spaced) return fault("attributes not separated");
        std::string_view attribute = read_name();
        if (attribute.empty()) return fault("bad attribute name");
        if (!names.insert(attribute).second) return fault("duplicate attribute " + std::string(attribute));
        skip_space();
        if (i_ >= s_.size() || s_[i_] != '=') return fault("attribute without value");
        ++i_;
        skip_space();
        if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return fault("unquoted attribute");
        const char quote = s_[i_++];
        while (i_ < s_.size() && s_[i_] != quote) {
          const char v = s_[i_];
          if (v == '<') return fault("< in an attribute");
          if (static_cast<unsigned char>(v) < 0x20 && v != '\n' && v != '\t') return fault("control character");
          if (v == '&') {
            if (!entity()) return fault("bad entity");
          } else {
            ++i_;
          }
        }
        if (i_ >= s_.size()) return fault("unterminated attribute");
        ++i_;
      }
    }
    if (!open.empty()) return fault("unclosed element " + std::string(open.back()));
    if (!root_seen) return fault("no root element");
    return {};
  }

 private:
  // The offset is where the scan stands, which can lie behind the text at fault.
  std::string fault(const std::string& what) const { return what + " at offset " + std::to_string(i_); }
  bool skip_space() {
    bool any = false;
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) {
      ++i_;
      any = true;
    }
    return any;
  }
  std::string_view read_name() {
    std::size_t start = i_;
    if (i_ >= s_.size() || !name_start(s_[i_])) return {};
    while (i_ < s_.size() && name_char(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }
  // Moves past the entity on success, so callers must not step over the & themselves. Numeric
  // references such as &#10; count as faults.
  bool entity() {
    for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      if (s_.substr(i_, e.size()) == e) {
        i_ += e.size();
        return true;
      }
    }
    return false;
  }

  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::string xml_fault(std::string_view xml) { return Checker(xml).run(); }

std::size_t count_of(std::string_view text, std::string_view prefix) {
  std::size_t n = 0;
  for (std::size_t at = text.find(prefix); at != std::string_view::npos; at = text.find(prefix, at + 1)) {
    // The character behind the prefix must end the name, so "<rect" does not count <rectangle>. A
    // prefix at the very end of the text counts.
    const std::size_t next = at + prefix.size();
    if (next >= text.size() || !name_char(text[next])) ++n;
  }
  return n;
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  // Moves on by one character, so overlapping places count separately: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool read_png(const std::string& path, RgbImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return false;
  // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from the format.
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int32_t>(png.width);
  image.height = static_cast<int32_t>(png.height);
  image.rgb.assign(PNG_IMAGE_SIZE(png), 0);
  // Transparent parts of a picture show on white, as in a browser.
  png_color white{255, 255, 255};
  // A row stride of 0 means rows without padding, the layout RgbImage::at expects. After a failure
  // here the image already has its new size, so its contents count only when the result is true.
  const bool ok = png_image_finish_read(&png, &white, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

namespace {

RgbImage to_rgb(const render::raster::FrameBuffer& frame, const std::array<render::Rgb8, 16>& palette) {
  RgbImage image;
  image.width = frame.width();
  image.height = frame.height();
  image.rgb.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 3);
  for (int32_t r = 0; r < image.height; ++r) {
    for (int32_t c = 0; c < image.width; ++c) {
      // The frame holds map entries, not colours. The mask keeps the index within the 16 entries
      // of the palette.
      const render::Rgb8 colour = palette[frame.at(c, r) & 15];
      uint8_t* p = &image.rgb[(static_cast<std::size_t>(r) * image.width + c) * 3];
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  }
  return image;
}

}  // namespace

RgbImage raster_picture(const render::DisplayList& list, int32_t width, int32_t height) {
  render::raster::GlyphCache glyphs;
  const render::raster::FrameBuffer frame = render::raster::draw_picture(list, glyphs, width, height);
  return to_rgb(frame, render::raster::palette_of(list.final_map));
}

// Colours are looked up once, after the last op, so a map change up to t also recolours pixels
// painted before it. With a change of entry 7 at 1.25 s, a picture at 1 s still shows the initial
// colour.
RgbImage raster_picture_at(const render::DisplayList& list, int32_t width, int32_t height, double t) {
  render::raster::GlyphCache glyphs;
  render::raster::FrameBuffer frame(width, height, 0);
  render::raster::Rasteriser rasteriser(frame, glyphs, list);
  render::ColourMap map = list.initial_map;
  for (const render::Op& op : list.ops) {
    // Skips rather than stops, so the ops need not be sorted by time. An op at exactly t is
    // painted.
    if (op.time > t) continue;
    rasteriser.paint(op);
    if (const auto* change = std::get_if<render::MapChange>(&op.body)) map[change->entry & 15] = change->colour;
  }
  return to_rgb(frame, render::raster::colours_at(map, list.blinks, t));
}

std::string installed(const std::string& name) {
  // The first executable match wins, and PATH is not consulted.
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
    std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

bool browser_screenshot(const std::string& svg_path, int32_t width, int32_t height, const std::string& png_path,
                        std::string& log) {
  const std::string browser = installed("chromium");
  const std::string timeout = installed("timeout");
  if (browser.empty()) return false;
  // A busy machine sometimes loses a start of the browser: one more try.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A fresh profile each time, nothing fetched, nothing kept.
    const std::string profile = testing_support::make_temp_dir();
    std::vector<std::string> args;
    // With timeout installed, that is the program run, and the browser becomes its argument. Each
    // attempt has its own 120 seconds, and running out gives a nonzero status, which leads to the
    // second try.
    if (!timeout.empty()) args = {"120", browser};
    for (const char* flag : {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                             "--disable-background-networking", "--disable-component-update", "--disable-sync",
                             "--disable-dev-shm-usage", "--hide-scrollbars"}) {
      args.push_back(flag);
    }
    // The browser's sandbox cannot start as root.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.push_back("--user-data-dir=" + profile);
    args.push_back("--screenshot=" + png_path);
    args.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
    // svg_path must be absolute, or its first part would be read as a host name.
    args.push_back("file://" + svg_path);
    const auto result = testing_support::run_program(timeout.empty() ? browser : timeout, args, "");
    std::error_code ignored;
    // The error code overload keeps a failed removal from throwing, so it cannot change the
    // outcome.
    std::filesystem::remove_all(profile, ignored);
    // Overwritten by each attempt, so the caller sees the errors of the last one. Without a
    // browser the log is left as it was.
    log = result.err;
    if (result.status == 0 && std::filesystem::exists(png_path)) return true;
  }
  return false;
}

bool rsvg_picture(const std::string& svg_path, const std::string& png_path, std::string& log) {
  const std::string converter = installed("rsvg-convert");
  if (converter.empty()) return false;
  // No size is passed, so the picture takes the size the document states. The white ground agrees
  // with the one read_png uses.
  const auto result = testing_support::run_program(converter, {"-b", "white", "-o", png_path, svg_path}, "");
  log = result.err;
  return result.status == 0;
}

Difference compare_pictures(const RgbImage& a, const RgbImage& b, int slack) {
  Difference d;
  if (a.width != b.width || a.height != b.height) {
    d.first_fault = "sizes differ";
    // One on each side, so that a test for zero unmatched pixels fails. pixels stays 0, which
    // matters to a caller that works out a share.
    d.unmatched_here = d.unmatched_there = 1;
    return d;
  }
  d.pixels = static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height);
  auto one_way = [&](const RgbImage& x, const RgbImage& y, std::size_t& unmatched, const char* label) {
    for (int32_t r = 0; r < x.height; ++r) {
      for (int32_t c = 0; c < x.width; ++c) {
        // Starts as an inverted range that the first neighbour replaces. The sizes are equal, so
        // the pixel at the same place is always among the neighbours, and at the borders the rest
        // are skipped.
        int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (int32_t dr = -1; dr <= 1; ++dr) {
          for (int32_t dc = -1; dc <= 1; ++dc) {
            const int32_t rr = r + dr, cc = c + dc;
            if (rr < 0 || cc < 0 || rr >= y.height || cc >= y.width) continue;
            const uint8_t* p = y.at(cc, rr);
            for (int k = 0; k < 3; ++k) {
              lo[k] = std::min<int>(lo[k], p[k]);
              hi[k] = std::max<int>(hi[k], p[k]);
            }
          }
        }
        const uint8_t* p = x.at(c, r);
        bool ok = true;
        // The sums are made as int and cannot wrap at 255. With neighbours from 0 to 100, a value
        // of 130 matches at slack 30 but not at slack 20.
        for (int k = 0; k < 3; ++k) ok = ok && p[k] + slack >= lo[k] && p[k] <= hi[k] + slack;
        if (ok) continue;
        // The text is kept once for both directions, so the second pass writes it only when the
        // first found nothing.
        if (unmatched++ == 0 && d.first_fault.empty()) {
          const uint8_t* q = y.at(c, r);
          std::ostringstream s;
          s << label << " (" << c << ", " << r << ") " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
            << " against " << int(q[0]) << "," << int(q[1]) << "," << int(q[2]);
          d.first_fault = s.str();
        }
      }
    }
  };
  // One direction is not enough. If a thin black line on white is missing from b, the white pixels
  // of b still match, since a has white near them. Only the pass over a finds the line unmatched.
  one_way(a, b, d.unmatched_here, "first");
  one_way(b, a, d.unmatched_there, "second");
  return d;
}

}  // namespace svg_testing
