// How the drawing names the colour of a map entry. A still drawing writes
// each entry's final value as #rrggbb, except entries that blink at the end:
// those are one-stop paint servers "bN" whose stop colour alternates between
// the blink-to value and the entry's own. A progressive drawing makes every
// entry a paint server "mN" whose stop colour follows the entry through the
// stream (a <set> at each change) and runs its blink processes (<animate>).
#pragma once

#include <array>
#include <cstddef>  // before the display list, which uses size_t
#include <cstdint>
#include <vector>

#include "render/display_list.h"
#include "render/svg/xml_writer.h"

namespace render::svg {

class Palette {
 public:
  Palette(const DisplayList& list, bool animate);

  // The paint servers, as children of a <defs> the caller has opened.
  void write_servers(XmlWriter& xml) const;
  // The value of a fill or stroke attribute for the entry.
  void write_paint(pixstream::BufferedWriter& out, Index entry) const;
  // Whether the entry is written as a paint server rather than a colour.
  bool is_server(Index entry) const { return server_[entry & 15]; }

 private:
  // A stretch of an entry's timeline in which its own value and its running
  // blink processes stay the same.
  struct Process {
    double start = 0;     // seconds
    int on = 0, off = 0;  // tenths
    Rgb8 to;
  };
  void write_entry(XmlWriter& xml, Index entry) const;
  // One repeating <animate> that shows the processes from `begin`, the most
  // recently defined one in its ON interval deciding, else `own`.
  void write_blink(XmlWriter& xml, double begin, double end, Rgb8 own, const std::vector<Process>& running) const;
  Rgb8 value_at(Index entry, double t) const;

  const DisplayList& list_;
  bool animate_;
  std::array<bool, 16> server_{};
  // Each entry's changes in stream order.
  struct Change {
    double time;
    Rgb8 colour;
  };
  std::array<std::vector<Change>, 16> changes_;
};

// A time attribute value: seconds with at most three decimals and an "s".
void write_seconds(pixstream::BufferedWriter& out, double seconds);

}  // namespace render::svg
