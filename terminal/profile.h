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
  InkWidth,    // the glyph's ink width in the face, kept inside its cell
  WidthClass,  // the stroke face's width classes: 32 x round((AW + 2) x k / 8)
};

// Where the glyph sits in its advance under proportional spacing.
enum class ProportionalPlacement : uint8_t {
  AsFixed,          // fitted to the cell as under fixed spacing
  InkFromCursor,    // the ink starts 1/16 of the cell after the cursor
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

inline constexpr std::array<TerminalProfile, 3> kProfiles{{
    {ProfileId::Standard, "standard",
     "the standard's terminal, showing y 0-0.78125 as period decoders do",
     6400, false, {}, ModeZeroColour::FreeEntry, TextFace::Monospaced, ProportionalAdvance::InkWidth,
     ProportionalPlacement::AsFixed, Container::Code},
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
