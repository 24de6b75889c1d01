// Terminal profiles: the data in which one receiving terminal differs from
// another. A profile is chosen once per picture, before the first byte, and
// given to the terminal model and the renderer when they are made; the code
// consults its fields where they matter and never tests its name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace pixterm {

// Which profile; Auto is resolved by looking at the code before it is drawn.
enum class ProfileId : uint8_t { Standard, Strict, Prodigy };

// An 8-bit colour of a default map.
struct ProfileColour {
  uint8_t r = 0, g = 0, b = 0;
};

// How SET COLOR in colour mode 0 picks the drawing colour.
enum class ModeZeroColour : uint8_t {
  FreeEntry,       // a free map entry is written with the value
  NearestPalette,  // the nearest entry of the fixed map becomes the drawing index
};

// The face text is drawn in.
enum class TextFace : uint8_t {
  Monospaced,  // the system's monospaced outline font
  Stroke,      // straight strokes on a 7 x 10 grid, hard edges
};

// How a character advances under proportional spacing (TEXT spacing 3).
enum class ProportionalAdvance : uint8_t {
  Cell,        // one cell, as fixed spacing
  InkWidth,    // the glyph's ink width in the monospaced face and a gap, at most a cell
  WidthClass,  // the stroke face's width classes: 32 x round((AW + 2) x k / 8)
};

// Where the glyph sits in its advance under proportional spacing.
enum class ProportionalPlacement : uint8_t {
  AsFixed,          // fitted to the cell as under fixed spacing
  InkFromCursor,    // the ink starts 1/16 of the cell after the cursor (or ends
                    // at the cell's far side, when it is wider than 15/16)
};

// What the input file is.
enum class Container : uint8_t {
  Code,          // the whole file is picture code
  ProdigyObject, // an object gives its presentation-data segments, else code
};

struct TerminalProfile {
  ProfileId id;
  std::string_view name;     // as --terminal takes it
  std::string_view summary;  // one line for --terminal list
  // y from 0 to display_height is shown (the unit screen is 8192 wide).
  int16_t display_height;
  // True: start-up and RESET restore `palette` and SET COLOR never writes
  // the map in modes 1 and 2. False: the map is the standard's 3-bit one
  // and SET COLOR writes it.
  bool fixed_palette;
  std::array<ProfileColour, 16> palette;  // used when fixed_palette
  ModeZeroColour mode_zero;
  TextFace face;
  ProportionalAdvance proportional_advance;
  ProportionalPlacement proportional_placement;
  Container container;
};

// The fixed map of the Prodigy reception system: the 16 colours of the PC
// graphics adapters in an order of their own, 8 bits a primary.
inline constexpr std::array<ProfileColour, 16> kProdigyPalette{{
    {0, 0, 0},       {170, 0, 0},     {85, 85, 85},    {0, 0, 170},      // black, red, dark grey, blue
    {170, 170, 170}, {170, 85, 0},    {0, 170, 0},     {255, 255, 255},  // light grey, brown, green, white
    {85, 85, 255},   {170, 0, 170},   {255, 85, 255},  {255, 85, 85},    // light blue, magenta, light magenta, light red
    {255, 255, 85},  {85, 255, 85},   {85, 255, 255},  {0, 170, 170},    // yellow, light green, light cyan, cyan
}};

// Proportional advance of the characters 0x20-0x7F of the primary and 'A'
// sets, by the profile's rule.
//
// WidthClass: the ink-width class AW of each glyph on the stroke face's
// 7-column grid; a character advances 32 x round_half_up((AW + 2) k / 8)
// units, k = round_half_up(|char_width| / 32), the cell width in 1/256.
constexpr std::array<uint8_t, 96> stroke_width_classes() {
  std::array<uint8_t, 96> aw{};
  aw.fill(4);
  auto set = [&aw](std::string_view glyphs, uint8_t c) {
    for (const char g : glyphs) aw[static_cast<size_t>(g - 0x20)] = c;
  };
  set("!'.:il|", 0);
  set("()1`", 1);
  set(",;I^t", 2);
  set("\"[]j", 3);
  set("#=?GQ", 5);
  set(" $%&*+/@MOTVWXYZ\\_mvwx~", 6);
  aw[0x7F - 0x20] = 6;  // DEL
  return aw;
}
inline constexpr std::array<uint8_t, 96> kStrokeWidthClasses = stroke_width_classes();

// InkWidth: the advance in 16ths of the cell width: the glyph's ink width in
// the monospaced face (DejaVu Sans Mono), rounded up to a 16th, and 2/16 of
// space, never more than the cell; SPACE half a cell. Placed from the
// cursor, the ink then lies inside its advance with a 16th to either side.
inline constexpr std::array<uint8_t, 96> kMonospacedAdvance{{
    8,  5,  10, 16, 14, 16, 16, 5,  8,  8,  14, 16, 7,  9,  6,  15,  // 0x20 SPACE ! " # ...
    15, 14, 14, 15, 16, 15, 15, 15, 15, 15, 6,  7,  16, 16, 16, 13,  // 0x30 0-9 : ; < = > ?
    16, 16, 15, 15, 15, 14, 14, 16, 15, 13, 13, 16, 14, 16, 15, 15,  // 0x40 @ A-O
    15, 15, 16, 15, 16, 15, 16, 16, 16, 16, 16, 8,  15, 8,  16, 16,  // 0x50 P-Z [ \ ] ^ _
    9,  15, 14, 14, 14, 15, 14, 14, 14, 14, 10, 15, 14, 16, 14, 15,  // 0x60 ` a-o
    14, 14, 13, 13, 14, 14, 16, 16, 16, 16, 13, 13, 5,  13, 16, 16,  // 0x70 p-z { | } ~ DEL
}};

inline constexpr std::array<TerminalProfile, 3> kProfiles{{
    {ProfileId::Standard, "standard",
     "the standard's terminal, showing y 0-0.78125 as period decoders do",
     6400, false, {}, ModeZeroColour::FreeEntry, TextFace::Monospaced, ProportionalAdvance::InkWidth,
     ProportionalPlacement::InkFromCursor, Container::Code},
    {ProfileId::Strict, "strict",
     "the standard's terminal to the letter: y 0-0.75, proportional text as fixed",
     6144, false, {}, ModeZeroColour::FreeEntry, TextFace::Monospaced, ProportionalAdvance::Cell,
     ProportionalPlacement::AsFixed, Container::Code},
    {ProfileId::Prodigy, "prodigy",
     "the Prodigy service's reception system: fixed 16-colour palette, stroke face, objects",
     6400, true, kProdigyPalette, ModeZeroColour::NearestPalette, TextFace::Stroke,
     ProportionalAdvance::WidthClass, ProportionalPlacement::InkFromCursor, Container::ProdigyObject},
}};

constexpr const TerminalProfile& profile(ProfileId id) { return kProfiles[static_cast<size_t>(id)]; }

// The profile called `name`; nullopt for "auto" and unknown names.
constexpr std::optional<ProfileId> find_profile(std::string_view name) {
  for (const TerminalProfile& p : kProfiles)
    if (p.name == name) return p.id;
  return std::nullopt;
}

}  // namespace pixterm
