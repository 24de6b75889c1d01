// The renderer's colour state: the colour map with its used marks, the
// colour mode, the drawing and background indices, and the blink processes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/display_list.h"
#include "terminal/profile.h"

namespace render {

// The default map: a grey scale, then eight hues around the hue circle.
ColourMap default_colour_map();
// The map a terminal starts with and RESET restores: its fixed palette, or
// the default map.
ColourMap start_map(const pixterm::TerminalProfile& profile);

// The next colour-map address after `a` in the order the terminal steps
// through the map for repeated operands: in the 4-bit address the leftmost
// 0 bit becomes 1 and every 1 to its left becomes 0 (0, 8, 4, 12, 2, ...).
// -1 after 15.
int next_map_address(int a);

// A 3-bit value of one primary from the n bits it was given: the top three
// of more, two bits spread over the range (0, 2, 5, 7), one bit 0 or 7.
inline uint8_t three_bits(uint32_t v, int n) {
  if (n >= 3) return static_cast<uint8_t>(v >> (n - 3));
  if (n == 2) return static_cast<uint8_t>((7 * v + 1) / 3);
  if (n == 1) return v ? 7 : 0;
  return 0;
}

// A colour value from the bytes of a colour multi-value (each byte two bits
// of green, red and blue), n bytes of the operand length `length` present.
MapColour colour_value(const uint8_t* bytes, int n, int length);

class ColourState {
 public:
  // The state at start-up of the profile's terminal. A terminal with a fixed
  // palette never writes its map; one that picks the nearest palette entry
  // in mode 0 has no free entry there.
  explicit ColourState(const pixterm::TerminalProfile& profile);

  ColourMap map;
  std::array<bool, 16> used{};
  int mode = 0;
  Index drawing = 7;
  Index background = 0;

  // Where an entry's value changed, for the display list.
  struct Change {
    Index entry;
    MapColour colour;
  };

  // SET COLOR with one operand value (or the transparent colour). Changes
  // of the map are appended to `changes`. `running_blink` marks the entries
  // a blink process runs. With a fixed palette modes 1 and 2 write nothing,
  // and mode 0 takes the nearest palette entry (entry 0 for the transparent
  // colour).
  void set_colour(const MapColour& value, const std::array<bool, 16>& running_blink, std::vector<Change>& changes);
  // A further operand of SET COLOR in modes 1 and 2: the value into `entry`
  // (nothing with a fixed palette).
  void write_entry(Index entry, const MapColour& value, std::vector<Change>& changes);
  // SELECT COLOR with 0, 1 or 2 addresses.
  void select(int count, Index a, Index g);
  // RESET's colour field 1-3.
  void reset_mode(int field, std::vector<Change>& changes);
  // Moves the drawing colour to a fresh entry as BLINK START does in mode 0;
  // false when no entry is free.
  bool fresh_entry(std::vector<Change>& changes);

  // The index painted where a figure's ground shows: the background index
  // in mode 2, none otherwise.
  OptIndex ground() const { return mode == 2 ? static_cast<OptIndex>(background) : kNone; }

 private:
  void restore_default(std::vector<Change>& changes);
  int free_entry() const;
  int nearest_entry(const MapColour& value) const;

  ColourMap start_;
  bool fixed_;    // SET COLOR never writes the map
  bool nearest_;  // mode 0 takes the nearest entry, writing nothing
};

}  // namespace render
