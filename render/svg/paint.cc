/*
 * Works out the colour of each of the 16 map entries over time and writes it as plain colours or
 * as animated one-stop gradients. The constructor sorts the map changes by entry and time and
 * decides which entries need a gradient; references and definitions both follow those flags, so
 * they agree. For a progressive drawing an entry's timeline is cut into stretches where nothing
 * but the blinking itself changes, and each stretch gets at most one colour change and one blink
 * animation. A still drawing has a single endless stretch. The display list is held by reference
 * and read again while writing, so it must outlive the palette.
 */
#include "render/svg/paint.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "render/svg/path_data.h"

namespace render::svg {

namespace {

// In seconds. Times closer than this count as one moment, which absorbs rounding in sums of
// tenths.
constexpr double kEpsilon = 1e-6;
// A repeating pattern longer than this, or with more changes, is not worked
// out in full: the most recently defined process alone is shown.
constexpr int64_t kMaxCycleTenths = 6000;
constexpr std::size_t kMaxChanges = 2000;

Rgb to_rgb(Rgb8 c) { return Rgb{c.r, c.g, c.b}; }

void write_colour_attribute(XmlWriter& xml, std::string_view name, Rgb8 colour) {
  xml.begin_attribute(name);
  write_colour(xml.sink(), to_rgb(colour));
  xml.end_attribute();
}

void write_seconds_attribute(XmlWriter& xml, std::string_view name, double seconds) {
  xml.begin_attribute(name);
  write_seconds(xml.sink(), seconds);
  xml.end_attribute();
}

// Frozen, the value holds from `begin` on without an end, until a later animation of the same
// attribute overrides it.
void write_freeze_set(XmlWriter& xml, Rgb8 colour, double begin) {
  xml.open("set");
  xml.attribute("attributeName", "stop-color");
  write_colour_attribute(xml, "to", colour);
  write_seconds_attribute(xml, "begin", begin);
  xml.attribute("fill", "freeze");
  xml.close();
}

}  // namespace

// Negative times are written as 0.
void write_seconds(pixstream::BufferedWriter& out, double seconds) {
  write_decimal(out, seconds < 0 ? 0 : seconds);
  out.put('s');
}

Palette::Palette(const DisplayList& list, bool animate) : list_(list), animate_(animate) {
  for (const Op& op : list.ops) {
    if (const auto* change = std::get_if<MapChange>(&op.body)) {
      changes_[change->entry & 15].push_back(Change{op.time, to_rgb8(change->colour)});
    }
  }
  for (auto& list_of_entry : changes_) {
    // The sort must be stable: of several changes at one time, the last in the list has to stay
    // last, because value_at picks that one.
    std::stable_sort(list_of_entry.begin(), list_of_entry.end(),
                     [](const Change& a, const Change& b) { return a.time < b.time; });
  }
  for (std::size_t e = 0; e < 16; ++e) server_[e] = animate;
  if (!animate) {
    for (const BlinkProcess& p : list.blinks) {
      // In a still drawing only a blink that never ends and has a period above zero calls for a
      // gradient.
      if (std::isinf(p.end) && p.on_tenths + p.off_tenths > 0) server_[p.from & 15] = true;
    }
  }
}

// Finds the last change at or before `t`, or the initial map value when there is none. With
// changes at 1 s and 2 s, 0.5 gives the initial value, 1.5 the first change and 2 the second.
Rgb8 Palette::value_at(Index entry, double t) const {
  const auto& changes = changes_[entry & 15];
  auto after = std::upper_bound(changes.begin(), changes.end(), t + kEpsilon,
                                [](double time, const Change& c) { return time < c.time; });
  return after == changes.begin() ? to_rgb8(list_.initial_map[entry & 15]) : std::prev(after)->colour;
}

void Palette::write_paint(pixstream::BufferedWriter& out, Index entry) const {
  entry &= 15;
  if (server_[entry]) {
    // The letter must match the id that write_entry gives the gradient.
    out.write(animate_ ? "url(#m" : "url(#b");
    write_integer(out, entry);
    out.put(')');
  } else {
    write_colour(out, to_rgb(to_rgb8(list_.final_map[entry])));
  }
}

void Palette::write_servers(XmlWriter& xml) const {
  for (int e = 0; e < 16; ++e) {
    if (server_[static_cast<std::size_t>(e)]) write_entry(xml, static_cast<Index>(e));
  }
}

void Palette::write_entry(XmlWriter& xml, Index entry) const {
  // A one-stop gradient in user space paints one colour whatever the shape,
  // a line without width or height included.
  xml.open("linearGradient");
  xml.begin_attribute("id");
  xml.sink().put(animate_ ? 'm' : 'b');
  write_integer(xml.sink(), entry);
  xml.end_attribute();
  xml.attribute("gradientUnits", "userSpaceOnUse");
  xml.attribute("x1", 0);
  xml.attribute("y1", 0);
  xml.attribute("x2", 0);
  xml.attribute("y2", 0);
  xml.open("stop");
  xml.attribute("offset", 0);

  if (!animate_) {
    // A finished picture: the processes still running, their times counted
    // from the start of the earliest.
    double first = std::numeric_limits<double>::infinity();
    // The minimum runs over the blinks of all entries, so that blinks on different entries keep
    // their offsets: starts at 12 s and 12.5 s become 0 and 0.5. It is finite here, since a still
    // drawing has a gradient only where an endless blink exists.
    for (const BlinkProcess& p : list_.blinks) {
      if (std::isinf(p.end)) first = std::min(first, p.start);
    }
    std::vector<Process> running;
    for (const BlinkProcess& p : list_.blinks) {
      if ((p.from & 15) != entry || !std::isinf(p.end) || p.on_tenths + p.off_tenths == 0) continue;
      running.push_back(Process{p.start - first, p.on_tenths, p.off_tenths, to_rgb8(list_.final_map[p.to & 15])});
    }
    // Every entry blinks from the moment the picture is shown, each process
    // in the phase it had against the first one.
    Rgb8 own = to_rgb8(list_.final_map[entry]);
    write_colour_attribute(xml, "stop-color", own);
    write_blink(xml, 0, std::numeric_limits<double>::infinity(), own, running);
    xml.close();
    xml.close();
    return;
  }

  // A progressive drawing: the entry's timeline cut wherever its value, a
  // process on it or the value a process blinks to changes.
  std::vector<const BlinkProcess*> processes;  // in the order they were defined
  // Definition order matters beyond this loop, because write_blink lets the later process win.
  for (const BlinkProcess& p : list_.blinks) {
    if ((p.from & 15) == entry && p.on_tenths + p.off_tenths > 0) processes.push_back(&p);
  }
  std::vector<double> cuts{0};
  for (const Change& c : changes_[entry]) cuts.push_back(c.time);
  for (const BlinkProcess* p : processes) {
    cuts.push_back(p->start);
    if (std::isfinite(p->end)) cuts.push_back(p->end);
    const auto& to = changes_[p->to & 15];
    // Changes to the blink-to entry matter only while the process runs. One exactly at its start
    // needs no cut of its own, the start being a cut already.
    auto from = std::upper_bound(to.begin(), to.end(), p->start,
                                 [](double time, const Change& c) { return time < c.time; });
    for (auto it = from; it != to.end() && it->time < p->end; ++it) cuts.push_back(it->time);
  }
  std::sort(cuts.begin(), cuts.end());
  // Merges cuts that nearly coincide, so no stretch is empty: 0, 0, 2, 2.0000005, 5 become 0, 2,
  // 5. The first cut is 0, because 0 is in the list and negative times are raised to it.
  std::vector<double> unique;
  for (double t : cuts) {
    if (t < 0) t = 0;
    if (unique.empty() || t > unique.back() + kEpsilon) unique.push_back(t);
  }

  // The processes running at each cut, found in one sweep by start time.
  std::vector<std::size_t> by_start(processes.size());
  for (std::size_t i = 0; i < by_start.size(); ++i) by_start[i] = i;
  std::stable_sort(by_start.begin(), by_start.end(),
                   [&](std::size_t a, std::size_t b) { return processes[a]->start < processes[b]->start; });
  std::vector<std::size_t> active;
  std::size_t next = 0;

  // Tracks the entry's own colour as last written, so that a cut made for some other reason adds
  // no redundant change.
  Rgb8 shown = value_at(entry, 0);
  write_colour_attribute(xml, "stop-color", shown);
  for (std::size_t i = 0; i < unique.size(); ++i) {
    double begin = unique[i];
    // The last stretch is endless, and the animation then gets no end attribute.
    double end = i + 1 < unique.size() ? unique[i + 1] : std::numeric_limits<double>::infinity();
    Rgb8 own = value_at(entry, begin);
    while (next < by_start.size() && processes[by_start[next]]->start <= begin + kEpsilon) active.push_back(by_start[next++]);
    // Runs after the additions, so a process that is already over at this cut is dropped again
    // even if it was just added.
    std::erase_if(active, [&](std::size_t k) { return processes[k]->end <= begin + kEpsilon; });
    // Processes join in order of start; sorting the indices restores the order of definition that
    // write_blink relies on.
    std::sort(active.begin(), active.end());
    std::vector<Process> running;
    for (std::size_t k : active) {
      const BlinkProcess& p = *processes[k];
      // Start and `begin` are on the same clock, so a blink cut into several stretches carries on
      // in phase. The blink-to colour is constant within the stretch, as its changes are cuts too.
      running.push_back(Process{p.start, p.on_tenths, p.off_tenths, value_at(static_cast<Index>(p.to & 15), begin)});
    }
    // The entry's own value underneath, so that it shows when a blink ends.
    if (!(own == shown)) {
      write_freeze_set(xml, own, begin);
      shown = own;
    }
    // Must follow the set above: when two animations begin together, the later one in the document
    // takes priority, and the blink has to cover the entry's own colour.
    write_blink(xml, begin, end, own, running);
  }
  xml.close();
  xml.close();
}

// Samples the combined blinking over one common cycle and writes it as a repeating list of
// colours. The callers leave out processes with a zero period, which would divide by zero here.
void Palette::write_blink(XmlWriter& xml, double begin, double end, Rgb8 own,
                          const std::vector<Process>& all) const {
  if (all.empty()) return;
  std::vector<Process> running = all;
  // The cycle of all processes together, in tenths.
  int64_t cycle = 1;
  for (const Process& p : running) {
    // Periods of 8 and 12 tenths give a cycle of 24. Stopping at the limit also keeps the multiple
    // from growing with further processes.
    cycle = std::lcm(cycle, static_cast<int64_t>(p.on + p.off));
    if (cycle > kMaxCycleTenths) break;
  }
  auto changes_in = [&](int64_t length) {
    std::size_t n = 0;
    // Two edges a period, with one period more for those cut by the ends of the cycle: a period of
    // 8 in a cycle of 24 counts 2 * (3 + 1) = 8.
    for (const Process& p : running) n += static_cast<std::size_t>(2 * (length / (p.on + p.off) + 1));
    return n;
  };
  if (cycle > kMaxCycleTenths || changes_in(cycle) > kMaxChanges) {
    running = {all.back()};
    cycle = all.back().on + all.back().off;
  }
  const double length = static_cast<double>(cycle) / 10.0;

  // Where each process stands in its own cycle at `begin`.
  std::vector<double> phase;
  for (const Process& p : running) {
    double period = (p.on + p.off) / 10.0;
    // fmod keeps the sign of its first argument, so a process that starts after `begin` gives a
    // negative phase. Start 0.5, begin 0 and period 0.8 give -0.5, raised to 0.3.
    double ph = std::fmod(begin - p.start, period);
    if (ph < 0) ph += period;
    phase.push_back(ph);
  }
  auto colour_at = [&](double tau) {
    // Walks from the latest definition back, so the first process found in its on time decides.
    for (std::size_t i = running.size(); i-- > 0;) {
      const Process& p = running[i];
      double period = (p.on + p.off) / 10.0;
      double at = std::fmod(phase[i] + tau, period);
      if (at < p.on / 10.0 - kEpsilon) return p.to;
    }
    return own;
  };
  std::vector<double> breaks{0};
  for (std::size_t i = 0; i < running.size(); ++i) {
    const Process& p = running[i];
    double period = (p.on + p.off) / 10.0;
    // Period 0 began `phase` before the stretch, so its edges may be negative and are dropped.
    // Phase 0.3, on 0.4 and period 0.8 over a length of 0.8 give edges at -0.3, 0.1, 0.5 and 0.9,
    // which leaves breaks at 0, 0.1 and 0.5.
    for (double k = 0; k * period - phase[i] < length; k += 1) {
      for (double edge : {k * period - phase[i], k * period + p.on / 10.0 - phase[i]}) {
        if (edge > kEpsilon && edge < length - kEpsilon) breaks.push_back(edge);
      }
    }
  }
  std::sort(breaks.begin(), breaks.end());
  // Key times are written in thousandths of the cycle; changes that fall on
  // one key time are one change.
  struct Key {
    int64_t milli;
    Rgb8 colour;
  };
  std::vector<Key> keys;
  for (std::size_t i = 0; i < breaks.size(); ++i) {
    double next = i + 1 < breaks.size() ? breaks[i + 1] : length;
    // Sampling halfway between two breaks keeps rounding at an edge from choosing the wrong side.
    Rgb8 colour = colour_at((breaks[i] + next) / 2);
    int64_t milli = std::llround(breaks[i] / length * 1000.0);
    // The later colour replaces the earlier one, so the key times written are strictly increasing.
    if (!keys.empty() && keys.back().milli == milli) {
      keys.back().colour = colour;
    } else if (keys.empty() || !(keys.back().colour == colour)) {
      keys.push_back(Key{milli, colour});
    }
    // Replacing a colour can make the last key equal to the one before it; the repeat is then
    // removed.
    if (keys.size() >= 2 && keys[keys.size() - 2].colour == keys.back().colour) keys.pop_back();
  }
  if (keys.size() == 1) {
    // No change within the cycle: one colour for the whole stretch.
    if (!(keys[0].colour == own)) {
      xml.open("set");
      xml.attribute("attributeName", "stop-color");
      write_colour_attribute(xml, "to", keys[0].colour);
      write_seconds_attribute(xml, "begin", begin);
      if (std::isfinite(end)) write_seconds_attribute(xml, "end", end);
      xml.close();
    }
    return;
  }
  xml.open("animate");
  xml.attribute("attributeName", "stop-color");
  // Discrete mode jumps between colours without blending and holds the last one to the end of the
  // cycle, so no key at 1 is needed. The breaks 0, 0.1 and 0.5 of a 0.8 s cycle become key times
  // 0, 0.125 and 0.625.
  xml.attribute("calcMode", "discrete");
  xml.begin_attribute("values");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) xml.sink().put(';');
    write_colour(xml.sink(), to_rgb(keys[i].colour));
  }
  xml.end_attribute();
  xml.begin_attribute("keyTimes");
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) xml.sink().put(';');
    write_decimal(xml.sink(), static_cast<double>(keys[i].milli) / 1000.0);
  }
  xml.end_attribute();
  // The phases are already worked into the keys, so the cycle simply starts at `begin`.
  write_seconds_attribute(xml, "dur", length);
  write_seconds_attribute(xml, "begin", begin);
  if (std::isfinite(end)) write_seconds_attribute(xml, "end", end);
  xml.attribute("repeatCount", "indefinite");
  xml.close();
}

}  // namespace render::svg
