// The renderer's colour state: the colour map with its used marks, the
// colour mode, the drawing and background indices, and the blink processes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/display_list.h"

namespace render {

// The default map: a grey scale, then eight hues around the hue circle.
ColourMap default_colour_map();

// The next colour-map address after `a` in the order the terminal steps
// through the map for repeated operands: in the 4-bit address the leftmost
// 0 bit becomes 1 and every 1 to its left becomes 0 (0, 8, 4, 12, 2, ...).
// -1 after 15.
int next_map_address(int a);

// A colour value from the bytes of a colour multi-value (each byte two bits
// of green, red and blue), n bytes of the operand length `length` present.
MapColour colour_value(const uint8_t* bytes, int n, int length);

class ColourState {
 public:
  ColourState();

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
  // a blink process runs.
  void set_colour(const MapColour& value, const std::array<bool, 16>& running_blink, std::vector<Change>& changes);
  // A further operand of SET COLOR in modes 1 and 2: the entry after `entry`.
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
};

}  // namespace render
