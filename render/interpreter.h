// The interpreter: an observer of a standard terminal model that turns what
// the model decodes into display-list ops. It keeps what the picture needs
// beyond positions: the colour map and modes, blink processes, textures and
// masks, video attributes, DRCS patterns, pending accents and time. Every
// position it draws at is read from the model when the hook fires.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "render/charsets.h"
#include "render/colour.h"
#include "render/display_list.h"
#include "render/limits.h"
#include "render/render.h"
#include "terminal/terminal.h"

namespace render {

class Interpreter : public pixterm::Observer {
 public:
  // Ops go to `sink` as they are made when there is one, else into `list`.
  Interpreter(const RenderOptions& options, DisplayList& list, OpSink* sink = nullptr);
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // The time effects take from now on (seconds), and the pause WAIT asks for
  // after the current byte (taken by the caller and cleared).
  void set_time(double t) { now_ = t; }
  double take_pause() {
    const double p = pause_;
    pause_ = 0;
    return p;
  }

  // The budget every op is charged to (the options' or the interpreter's own).
  WorkBudget& budget() { return budget_; }

  // --- for the code layer ---
  // Whether a spacing character (or SPACE) was drawn since the last call.
  bool take_character_drawn() {
    const bool d = character_drawn_;
    character_drawn_ = false;
    return d;
  }
  // Draws the last character drawn again, in the cell at the cursor.
  void draw_again(const pixterm::TerminalModel& model);
  // RESET asked for every macro to be deleted (taken and cleared).
  bool take_macro_reset() {
    const bool r = macro_reset_;
    macro_reset_ = false;
    return r;
  }
  // Drawing goes into the storage buffer of DRCS code `code` (0x20-0x7F) or
  // of mask `mask` (0-3) until end_definition.
  void begin_drcs(const pixterm::TerminalModel& model, uint8_t code);
  void begin_mask(uint8_t mask);
  // `empty`: no code came before the terminator.
  void end_definition(bool empty);
  // The end of the input: pending accents are drawn.
  void finish(const pixterm::TerminalModel& model);

  // --- the model's hooks ---
  void on_character(const pixterm::TerminalModel&, const pixterm::CharacterEvent&) override;
  void on_control(const pixterm::TerminalModel&, uint8_t) override;
  void on_pdi_begin(const pixterm::TerminalModel&, uint8_t) override;
  void on_pdi_operand(const pixterm::TerminalModel&, uint8_t) override;
  void on_pdi_end(const pixterm::TerminalModel&) override;
  void on_pdi_value(const pixterm::TerminalModel&, const uint8_t* bytes, int n) override;
  void on_point(const pixterm::TerminalModel&) override;
  void on_line(const pixterm::TerminalModel&) override;
  void on_rectangle(const pixterm::TerminalModel&, pixterm::Point16 corner, pixterm::Point16 size) override;
  void on_figure_vertex(const pixterm::TerminalModel&) override;
  void on_figure_end(const pixterm::TerminalModel&) override;
  void on_incremental_move(const pixterm::TerminalModel&, bool draw) override;
  void on_incremental_vertex(const pixterm::TerminalModel&, pixterm::Point16 point) override;
  void on_incremental_end(const pixterm::TerminalModel&) override;
  void on_scroll(const pixterm::TerminalModel&, pixterm::Point16 displacement, pixterm::FieldBounds bounds) override;

 private:
  enum class Target : uint8_t { Display, Drcs, Mask };

  // Ops go to the display list (or the sink), or into the buffer being
  // defined.
  void emit(const OpBody& body);
  // Takes back from the pools what an op that is not kept put there.
  void drop_pools(const OpBody& body);
  // An op for the display: after a scroll that waits, which it ends.
  void put(const Op& op);
  void deliver(const Op& op);
  void flush_scroll();
  // Grids of DRCS codes and masks; with a sink, one no longer named is
  // freed and its place used again.
  uint32_t store_grid(Grid&& grid);
  void release_grid(uint32_t id);
  void emit_map_changes();
  // Appends a figure's vertices to the list's pool (with a sink it may take
  // them over, leaving `pts` with what was the pool); their first index.
  uint32_t add_points(std::vector<Point>& pts);

  // Attributes in force.
  Pel pel(const pixterm::TerminalModel& model) const;
  Pen pen(const pixterm::TerminalModel& model) const;
  Fill fill(const pixterm::TerminalModel& model) const;
  OptIndex highlight_index() const;
  std::array<bool, 16> running_blinks() const;

  // Text.
  // The font of the primary, 'A' and supplementary sets: the profile's face.
  FontClass text_font() const {
    return profile_.face == pixterm::TextFace::Stroke ? FontClass::Stroke : FontClass::Latin;
  }
  void draw_character(const pixterm::TerminalModel& model, const pixterm::CharacterEvent& ev);
  void draw_cell(const pixterm::TerminalModel& model, CellContent content, FontClass font, bool underline_ok);
  void flush_accents(const pixterm::TerminalModel& model);
  void end_command();

  // PDI commands whose operands the renderer reads.
  void apply_reset(const uint8_t* b, int n);
  void apply_texture(int n);
  void apply_select();
  void apply_set_colour_operand(int n);
  void apply_blink_group(int n);
  void stop_blinks_of(Index entry);
  void add_blink(Index from, Index to, int on, int off, int delay);
  void end_blink(size_t process);
  void incremental_point_byte(const pixterm::TerminalModel& model, uint8_t code);
  void draw_figure(const pixterm::TerminalModel& model);
  void emit_figure(const pixterm::TerminalModel& model, std::vector<Point>& pts, bool filled, bool closed,
                   bool highlight_closed, Shape shape, uint32_t arc_index);

  const RenderOptions& options_;
  const pixterm::TerminalProfile& profile_;
  DisplayList& list_;
  OpSink* sink_;
  WorkBudget own_budget_;
  WorkBudget& budget_;
  std::optional<Op> pending_scroll_;  // a text scroll that later ones may join
  std::vector<uint32_t> free_grids_;
  JapaneseCodes japanese_;
  double now_ = 0;
  double pause_ = 0;

  ColourState colour_;
  std::vector<ColourState::Change> changes_;  // reused
  std::vector<size_t> running_;               // indices into list_.blinks

  // Texture.
  LineTexture line_texture_ = LineTexture::Solid;
  uint8_t pattern_ = 0;  // ppp
  bool highlight_ = false;
  Pel mask_size_{204, 320};
  std::array<uint32_t, 4> masks_;
  std::array<uint32_t, 96> drcs_;

  // Video attributes.
  bool reverse_ = false;
  bool underline_ = false;

  // The character drawn last, for repetitions.
  pixterm::CharacterEvent last_char_;
  bool have_last_char_ = false;
  bool character_drawn_ = false;
  bool macro_reset_ = false;

  // Accents waiting for their base.
  std::vector<char32_t> accents_;
  pixterm::Point16 accent_cursor_;

  // The PDI command in progress.
  uint8_t opcode_ = 0;
  bool in_command_ = false;
  // The bytes of the operand value read last (SELECT COLOR's first
  // operands, side by side); only those the value has are read.
  std::array<uint8_t, 64> bytes_{};
  int values_ = 0;        // operand values heard
  int select_bytes_ = 0;  // SELECT COLOR's bytes kept
  int operand_ = 0;       // operands applied
  bool wait_valid_ = false;
  bool three_d_ = false;   // the dimension when the command began
  int colour_length_ = 3;  // multi-value length when the command began
  int select_length_ = 1;  // single-value length when the command began
  int set_colour_entry_ = 0;
  int blink_from_ = 0;
  Cell cell_;              // the cell being drawn
  std::vector<Point> figure_;

  // INCREMENTAL POINT.
  struct IncrementalPoint {
    bool active = false;
    bool done = false;
    bool wrap = false;
    bool scrolled = false;
    int packing = 0;
    uint64_t bits = 0;
    int nbits = 0;
    int32_t x = 0, y = 0;
    Pel pel;
    pixterm::FieldBounds field;
    int32_t carried = 0;
  } incr_;

  // The buffer being defined.
  Target target_ = Target::Display;
  int target_code_ = 0;
  GridMapping buffer_mapping_;
};

}  // namespace render
