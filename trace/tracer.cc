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
// How much mean colour distance 0.01 of structural similarity is worth.
constexpr double kColourWeight = 10.0;
// The tolerances tried on their own around the best level of detail.
constexpr double kTolerances[] = {0.5, 0.8, 1.2, 1.8, 2.5};
// The numbers of colours tried when none is given.
constexpr int kColourCounts[] = {16, 12, 8, 6, 4, 3, 2};

// The structural similarity of two grey pictures of one size: the mean over
// every 11 x 11 window (Gaussian weights, sigma 1.5) inside them.
double ssim(const std::vector<float>& a, const std::vector<float>& b, int32_t w, int32_t h) {
  constexpr int kTaps = 11;
  if (w < kTaps || h < kTaps) return 1.0;
  float g[kTaps];
  float total = 0;
  for (int i = 0; i < kTaps; ++i) total += g[i] = std::exp(-(i - 5) * (i - 5) / (2 * 1.5f * 1.5f));
  for (float& v : g) v /= total;
  const int32_t ow = w - kTaps + 1, oh = h - kTaps + 1;
  // The five filtered maps: a, b, a a, b b, a b.
  std::vector<float> rows(static_cast<size_t>(ow) * h * 5);
  for (int32_t r = 0; r < h; ++r)
    for (int32_t c = 0; c < ow; ++c) {
      float s[5] = {0, 0, 0, 0, 0};
      for (int i = 0; i < kTaps; ++i) {
        const float x = a[static_cast<size_t>(r) * w + c + i], y = b[static_cast<size_t>(r) * w + c + i];
        s[0] += g[i] * x;
        s[1] += g[i] * y;
        s[2] += g[i] * x * x;
        s[3] += g[i] * y * y;
        s[4] += g[i] * x * y;
      }
      for (int k = 0; k < 5; ++k) rows[(static_cast<size_t>(r) * ow + c) * 5 + k] = s[k];
    }
  constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double sum = 0;
  for (int32_t r = 0; r < oh; ++r)
    for (int32_t c = 0; c < ow; ++c) {
      double s[5] = {0, 0, 0, 0, 0};
      for (int i = 0; i < kTaps; ++i)
        for (int k = 0; k < 5; ++k) s[k] += g[i] * rows[(static_cast<size_t>(r + i) * ow + c) * 5 + k];
      const double va = s[2] - s[0] * s[0], vb = s[3] - s[1] * s[1], cov = s[4] - s[0] * s[1];
      sum += ((2 * s[0] * s[1] + c1) * (2 * cov + c2)) / ((s[0] * s[0] + s[1] * s[1] + c1) * (va + vb + c2));
    }
  return sum / (static_cast<double>(ow) * oh);
}

float grey(Rgb p) { return 0.299f * p.r + 0.587f * p.g + 0.114f * p.b; }

}  // namespace

struct Tracer::Renderer {
  render::raster::GlyphCache glyphs;
  std::vector<float> drawn_grey, target_grey;
  render::raster::BufferRasteriser buffers{glyphs};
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
  renderer_->buffers.set_display_width(target.width);
  ro.buffers = &renderer_->buffers;
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(code.data()), code.size());
  const render::DisplayList list = render::render_code(bytes, ro);
  const render::raster::FrameBuffer frame = render::raster::draw_picture(list, renderer_->glyphs, target.width, target.height);
  // The colours as the tracer meant them, whatever the map ends with.
  std::array<Rgb, 16> shown{};
  for (size_t k = 0; k < colours.colours.size(); ++k) shown[colour_address(colours, static_cast<uint8_t>(k))] = colours.colours[k];
  double sum = 0;
  std::vector<float>& drawn = renderer_->drawn_grey;
  std::vector<float>& wanted = renderer_->target_grey;
  drawn.resize(target.pixels.size());
  wanted.resize(target.pixels.size());
  for (int32_t r = 0; r < target.height; ++r) {
    const auto* line = frame.top_row(r);
    for (int32_t c = 0; c < target.width; ++c) {
      const Rgb a = shown[line[c] & 15], b = target.at(c, r);
      const double dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
      sum += std::sqrt(dr * dr + dg * dg + db * db);
      drawn[static_cast<size_t>(r) * target.width + c] = grey(a);
      wanted[static_cast<size_t>(r) * target.width + c] = grey(b);
    }
  }
  const double colour = sum / (static_cast<double>(target.height) * target.width);
  const double structure = ssim(drawn, wanted, target.width, target.height);
  last_ssim_ = structure;
  // One score for both: a loss of 0.01 in similarity weighs as much as
  // kColourWeight more of mean colour distance.
  return (1 - structure) * 100 * kColourWeight + colour;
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
  // Smaller shapes further on may still fit in what is left: each is taken
  // at the bytes its statement writes with a set point (a selection of its
  // colour included), and the whole is assembled again to be sure.
  size_t room = options_.max_bytes - out.code.size();
  Drawing more;
  more.background = drawing.background;
  more.shapes.assign(drawing.shapes.begin(), drawing.shapes.begin() + static_cast<ptrdiff_t>(lo));
  uint8_t colour = lo > 0 ? drawing.shapes[lo - 1].colour : drawing.background;
  for (size_t j = lo + 1; j < drawing.shapes.size() && room >= 7; ++j) {
    const Shape& shape = drawing.shapes[j];
    const size_t cost = statement_bytes(shape) + (shape.colour != colour ? 2 : 0);
    if (cost > room) continue;
    more.shapes.push_back(shape);
    room -= cost;
    colour = shape.colour;
  }
  for (int tries = 0; tries < 8 && more.shapes.size() > lo; ++tries) {
    source = drawing_source(more, colours, code_settings_, more.shapes.size());
    if (assemble(source, code, messages) && code.size() <= options_.max_bytes) {
      out.source = std::move(source);
      out.code = std::move(code);
      out.shapes = more.shapes.size();
      break;
    }
    more.shapes.pop_back();
  }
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
  auto reduce = [&](int k, IndexedPicture& colours) {
    if (profile.fixed_palette) {
      colours = quantize_fixed(fitted, palette, k, options_.dither);
      return true;
    }
    return quantize_free(fitted, k, colours, error);
  };
  std::vector<TraceResult> candidates;
  std::vector<int> requested;  // the number of colours asked for each candidate
  // One drawing traced, fitted to the budget and measured; false when not
  // even its background fits.
  auto attempt = [&](int k, const IndexedPicture& colours, TraceSettings settings, bool& dropped) {
    const Drawing drawing = trace_shapes(colours, settings);
    TraceResult candidate;
    if (!fit_budget(drawing, colours, candidate)) return false;
    dropped = candidate.shapes < drawing.shapes.size();
    candidate.error = drawing_error(candidate.code, colours, fitted);
    candidate.colours = static_cast<int>(colours.colours.size());
    candidate.settings = settings;
    candidates.push_back(std::move(candidate));
    requested.push_back(k);
    return true;
  };
  // Each number of colours at each level of detail, coarse to fine, the
  // regions drawn as their traced outlines.
  int best_k = counts.front();
  double best_error = -1;
  for (int k : counts) {
    IndexedPicture colours;
    if (!reduce(k, colours)) return false;
    double previous = -1;
    for (const Detail& d : kDetails) {
      bool dropped = false;
      if (!attempt(k, colours, {d.min_area, d.tolerance, false}, dropped)) break;
      const double e = candidates.back().error;
      if (best_error < 0 || e < best_error) {
        best_error = e;
        best_k = k;
      }
      // Finer detail than the budget holds only drops more shapes.
      if (dropped && previous >= 0 && e > previous) break;
      previous = e;
    }
  }
  if (candidates.empty()) {
    error = "the budget of " + std::to_string(options_.max_bytes) + " bytes is too small for even one rectangle";
    return false;
  }
  // The tolerance on its own around the best.
  auto best_of = [&]() {
    return std::min_element(candidates.begin(), candidates.end(),
                            [](const TraceResult& a, const TraceResult& b) { return a.error < b.error; });
  };
  const TraceSettings around = best_of()->settings;
  IndexedPicture colours;
  if (!reduce(best_k, colours)) return false;
  for (double tolerance : kTolerances) {
    if (std::abs(tolerance - around.tolerance) < 0.05) continue;
    bool dropped = false;
    attempt(best_k, colours, {around.min_area, tolerance, false}, dropped);
  }
  // Of the drawings as close as the closest (within 3%), the shortest code:
  // at 1200 bit/s every byte is a wait.
  const double limit = best_of()->error * 1.03;
  size_t chosen = candidates.size();
  for (size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i].error <= limit && (chosen == candidates.size() || candidates[i].code.size() < candidates[chosen].code.size()))
      chosen = i;
  // The chosen drawing again with its regions as chains where those are no
  // longer than their outlines: exact, and shorter, so that more shapes may
  // fit. It is taken where it is as close. (With chains all through the
  // search, its closest drawings take fewer colours for finer detail: closer
  // in structure, further in colour.)
  if (!reduce(requested[chosen], colours)) return false;
  bool dropped = false;
  const TraceSettings again{candidates[chosen].settings.min_area, candidates[chosen].settings.tolerance, true};
  if (attempt(requested[chosen], colours, again, dropped) && candidates.back().error <= candidates[chosen].error)
    chosen = candidates.size() - 1;
  result = std::move(candidates[chosen]);
  error.clear();
  return true;
}

}  // namespace pixtrace
