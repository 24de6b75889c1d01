#include "trace/tracer.h"

#include <cmath>

#include "render/raster/raster.h"
#include "render/render.h"

namespace pixtrace {
namespace {

// The levels of detail tried, coarse to fine: the smallest region kept and
// the tolerance of the outlines, in cells.
struct Detail {
  int32_t min_area;
  double tolerance;
};
constexpr Detail kDetails[] = {{256, 3.0}, {96, 2.4}, {48, 2.0}, {24, 1.6}, {12, 1.3},
                               {6, 1.0},   {3, 0.8},  {2, 0.6},  {1, 0.5}};
// The numbers of colours tried when none is given.
constexpr int kColourCounts[] = {16, 12, 8, 6, 4, 3, 2};

}  // namespace

struct Tracer::Renderer {
  render::raster::GlyphCache glyphs;
};

Tracer::Tracer(const TraceOptions& options)
    : options_(options), renderer_(std::make_unique<Renderer>()) {
  const pixterm::TerminalProfile& profile = pixterm::profile(options.profile);
  grid_ = grid_for(profile.display_height);
  code_settings_.eight_bit = options.eight_bit;
  code_settings_.fixed_palette = profile.fixed_palette;
  code_settings_.rows = grid_.rows;
}

Tracer::~Tracer() = default;

double Tracer::drawing_error(const std::string& code, const IndexedPicture& colours, const Picture& target) {
  // Drawn as the terminal shows it, one pixel a cell of the grid.
  render::RenderOptions ro;
  ro.width = target.width;
  ro.height = target.height;
  ro.profile = options_.profile;
  ro.glyphs = &renderer_->glyphs;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(code.data()), code.size());
  const render::DisplayList list = render::render_code(bytes, ro);
  const render::raster::FrameBuffer frame = render::raster::draw_picture(list, renderer_->glyphs, target.width, target.height);
  // The colours as the tracer meant them, whatever the map ends with.
  std::array<Rgb, 16> shown{};
  for (size_t k = 0; k < colours.colours.size(); ++k) shown[colour_address(colours, static_cast<uint8_t>(k))] = colours.colours[k];
  double sum = 0;
  for (int32_t r = 0; r < target.height; ++r) {
    const auto* line = frame.top_row(r);
    for (int32_t c = 0; c < target.width; ++c) {
      const Rgb a = shown[line[c] & 15], b = target.at(c, r);
      const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
      sum += std::sqrt(dr * dr + dg * dg + db * db);
    }
  }
  return sum / (static_cast<double>(target.height) * target.width);
}

bool Tracer::fit_budget(const Drawing& drawing, const IndexedPicture& colours, TraceResult& out) {
  std::string messages;
  auto try_count = [&](size_t n, std::string& source, std::string& code) {
    source = drawing_source(drawing, colours, code_settings_, n);
    return assemble(source, code, messages) && code.size() <= options_.max_bytes;
  };
  std::string source, code;
  if (try_count(drawing.shapes.size(), source, code)) {
    out.source = std::move(source);
    out.code = std::move(code);
    out.shapes = drawing.shapes.size();
    return true;
  }
  if (!try_count(0, source, code)) return false;
  // The largest count that fits: 0 does, all do not.
  size_t lo = 0, hi = drawing.shapes.size();
  std::string best_source = source, best_code = code;
  while (hi - lo > 1) {
    const size_t mid = lo + (hi - lo) / 2;
    if (try_count(mid, source, code)) {
      lo = mid;
      best_source = std::move(source);
      best_code = std::move(code);
    } else {
      hi = mid;
    }
  }
  out.source = std::move(best_source);
  out.code = std::move(best_code);
  out.shapes = lo;
  return true;
}

bool Tracer::trace(const Picture& picture, TraceResult& result, std::string& error) {
  const pixterm::TerminalProfile& profile = pixterm::profile(options_.profile);
  const Picture fitted = fit_picture(picture, grid_, options_.fit);
  std::vector<int> counts;
  if (options_.colours) counts.push_back(*options_.colours);
  else counts.assign(std::begin(kColourCounts), std::end(kColourCounts));
  std::array<Rgb, 16> palette{};
  for (size_t i = 0; i < 16; ++i) palette[i] = Rgb{profile.palette[i].r, profile.palette[i].g, profile.palette[i].b};
  bool found = false;
  for (int k : counts) {
    IndexedPicture colours;
    if (profile.fixed_palette) {
      colours = quantize_fixed(fitted, palette, k, options_.dither);
    } else if (!quantize_free(fitted, k, colours, error)) {
      return false;
    }
    double previous = -1;
    for (const Detail& d : kDetails) {
      TraceSettings settings{d.min_area, d.tolerance};
      const Drawing drawing = trace_shapes(colours, settings);
      TraceResult candidate;
      if (!fit_budget(drawing, colours, candidate)) {
        if (!found) {
          error = "the budget of " + std::to_string(options_.max_bytes) +
                  " bytes is too small for even one rectangle";
        }
        break;
      }
      candidate.error = drawing_error(candidate.code, colours, fitted);
      const double error_now = candidate.error;
      const bool candidate_shapes_dropped = candidate.shapes < drawing.shapes.size();
      candidate.colours = static_cast<int>(colours.colours.size());
      candidate.settings = settings;
      if (!found || candidate.error < result.error) {
        result = std::move(candidate);
        found = true;
      }
      // Finer detail than the budget holds only drops more shapes.
      if (candidate_shapes_dropped && previous >= 0 && error_now > previous) break;
      previous = error_now;
    }
  }
  if (found) error.clear();
  return found;
}

}  // namespace pixtrace
