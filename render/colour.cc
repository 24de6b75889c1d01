/*
 * Decides which of the 16 map entries new drawing uses and keeps the map those entries read. In
 * mode 0 a colour is asked for by value and set_colour finds or claims an entry for it; in modes 1
 * and 2 the program has selected an entry and its value is rewritten. The used marks link the two,
 * keeping selected or written entries from being claimed later. Map writes are also appended to
 * the caller's list, so the display list can replay them.
 */
#include "render/colour.h"

#include <algorithm>

#include "naplps/naplps.h"

namespace render {

namespace {

// G R B of the default map, 3 bits each.
constexpr std::array<std::array<uint8_t, 3>, 16> kDefaultGrb = {{
    {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7},
    {0, 0, 7},  // blue
    {0, 5, 7},  // violet
    {0, 7, 4},  // rose
    {2, 7, 0},  // orange-red
    {7, 7, 0},  // yellow
    {7, 2, 0},  // yellow-green
    {7, 0, 4},  // spring green
    {5, 0, 7},  // azure
}};

// These two entries are never handed out by free_entry, so the default black and white are not
// claimed for another colour.
constexpr Index kBlack = 0;
constexpr Index kWhite = 7;

int distance(const MapColour& a, const MapColour& b) {
  const int dg = a.g - b.g, dr = a.r - b.r, db = a.b - b.b;
  return dg * dg + dr * dr + db * db;
}

int distance(const Rgb8& a, const Rgb8& b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

ColourMap default_colour_map() {
  ColourMap m{};
  for (size_t i = 0; i < m.size(); ++i) m[i] = MapColour{kDefaultGrb[i][0], kDefaultGrb[i][1], kDefaultGrb[i][2], false};
  return m;
}

ColourMap start_map(const pixterm::TerminalProfile& profile) {
  if (!profile.fixed_palette) return default_colour_map();
  ColourMap m{};
  for (size_t i = 0; i < m.size(); ++i) {
    const pixterm::ProfileColour& c = profile.palette[i];
    // The last flag marks 8-bit levels, which to_rgb8 then shows without scaling.
    m[i] = MapColour{c.g, c.r, c.b, false, true};
  }
  return m;
}

// From 12 (1100) the bits 8 and 4 are cleared and bit 2 is set, giving 2. From 15 all four are
// cleared and none is left to set.
int next_map_address(int a) {
  // A counter whose lowest digit is the leftmost bit: carry from bit 3 down.
  for (int bit = 8; bit != 0; bit >>= 1) {
    if ((a & bit) == 0) return a | bit;
    a &= ~bit;
  }
  return -1;
}

MapColour colour_value(const uint8_t* bytes, int n, int length) {
  // Each primary is a 2 * length bit fraction; missing bytes are zero.
  std::array<uint8_t, naplps::kMaxMultiValueLength> full{};
  // Clamped before n, which is limited by it, so the copy stays inside the array.
  length = std::clamp(length, 1, naplps::kMaxMultiValueLength);
  std::copy_n(bytes, std::clamp(n, 0, length), full.begin());
  const naplps::ColourComponents c = naplps::colour_components(full.data(), length);
  // With four bits to a primary, 13 (1101) keeps its top three and becomes 6.
  return MapColour{three_bits(c.value[0], c.bits), three_bits(c.value[1], c.bits), three_bits(c.value[2], c.bits),
                   false};
}

// start_ copies map, which relies on map being declared first in the class.
ColourState::ColourState(const pixterm::TerminalProfile& profile)
    : map(start_map(profile)),
      start_(map),
      fixed_(profile.fixed_palette),
      nearest_(profile.mode_zero == pixterm::ModeZeroColour::NearestPalette) {}

int ColourState::free_entry() const {
  if (nearest_) return -1;
  for (int i = 0; i < 16; ++i) {
    if (i != kBlack && i != kWhite && !used[static_cast<size_t>(i)]) return i;
  }
  return -1;
}

void ColourState::set_colour(const MapColour& value, const std::array<bool, 16>& running_blink,
                             std::vector<Change>& changes) {
  // Pixels already drawn with the entry change colour too, since they hold its index.
  if (mode != 0) {
    write_entry(drawing, value, changes);
    return;
  }
  if (nearest_) {
    drawing = value.transparent ? Index{0} : static_cast<Index>(nearest_entry(value));
    return;
  }
  // An equal entry is reused to save the free ones, but not one that a blink process runs. The
  // transparent colour skips the search.
  if (!value.transparent) {
    for (int i = 0; i < 16; ++i) {
      const MapColour& e = map[static_cast<size_t>(i)];
      if (!running_blink[static_cast<size_t>(i)] && !e.transparent && e == value) {
        drawing = static_cast<Index>(i);
        return;
      }
    }
  }
  const int f = free_entry();
  if (f >= 0) {
    map[static_cast<size_t>(f)] = value;
    used[static_cast<size_t>(f)] = true;
    drawing = static_cast<Index>(f);
    changes.push_back({drawing, value});
    return;
  }
  // Every entry taken: the nearest value, the lowest index on a tie.
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(map[static_cast<size_t>(i)], value) < distance(map[static_cast<size_t>(best)], value)) best = i;
  }
  // The map is left as it is, so there is no change to report.
  drawing = static_cast<Index>(best);
}

// The entry whose output colour is nearest the value's: the least sum of
// squared differences of the 8-bit primaries, the lower entry on a tie.
int ColourState::nearest_entry(const MapColour& value) const {
  // Compared as output colours because palette entries hold 8-bit levels and the value 3-bit ones:
  // level 5 becomes 182.
  const Rgb8 v = to_rgb8(value);
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (distance(to_rgb8(map[static_cast<size_t>(i)]), v) < distance(to_rgb8(map[static_cast<size_t>(best)]), v)) best = i;
  }
  return best;
}

void ColourState::write_entry(Index entry, const MapColour& value, std::vector<Change>& changes) {
  if (fixed_) return;
  map[entry & 15] = value;
  used[entry & 15] = true;
  changes.push_back({static_cast<Index>(entry & 15), value});
}

// The addresses index used directly, so they must be 0-15. Two equal addresses set the background
// but leave the drawing index alone.
void ColourState::select(int count, Index a, Index g) {
  if (count == 0) {
    mode = 0;
    return;
  }
  if (count == 1) {
    mode = 1;
    drawing = a;
    used[a] = true;
    return;
  }
  mode = 2;
  if (a != g) drawing = a;
  background = g;
  used[a] = true;
  used[g] = true;
}

// Only entries that differ are reported, so the comparison must come before the map is
// overwritten.
void ColourState::restore_default(std::vector<Change>& changes) {
  const ColourMap& d = start_;
  for (size_t i = 0; i < 16; ++i) {
    if (!(map[i] == d[i])) changes.push_back({static_cast<Index>(i), d[i]});
  }
  map = d;
  used.fill(false);
}

// A field outside 1-3 returns before the map is restored. The background index is kept in every
// case.
void ColourState::reset_mode(int field, std::vector<Change>& changes) {
  switch (field) {
    case 1:
      mode = 0;
      drawing = kWhite;
      break;
    case 2:
      // Reads the old mode, so it must precede the assignment below: an index selected in mode 1
      // or 2 is kept.
      if (mode == 0) drawing = kWhite;
      mode = 1;
      break;
    case 3:
      mode = 1;
      drawing = kWhite;
      break;
    default:
      return;
  }
  restore_default(changes);
}

// The new entry starts with the present drawing colour, so what follows looks the same but can
// change without affecting pixels drawn under the old index.
bool ColourState::fresh_entry(std::vector<Change>& changes) {
  const int f = free_entry();
  if (f < 0) return false;
  const MapColour value = map[drawing];
  map[static_cast<size_t>(f)] = value;
  used[static_cast<size_t>(f)] = true;
  drawing = static_cast<Index>(f);
  changes.push_back({drawing, value});
  return true;
}

}  // namespace render
