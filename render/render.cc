/*
 * Feeds code bytes through a code layer to a terminal model observed by the interpreter, which
 * makes the picture's ops; finishing then records the end time.
 */
#include "render/render.h"

#include "render/code_layer.h"
#include "render/interpreter.h"
#include "terminal/terminal.h"

namespace render {

// Fields are built in declaration order: the model takes the interpreter's address and the layer
// takes both, so the interpreter must stay ahead of them.
struct CodeRenderer::Parts {
  // The comma expression runs terminal_init before the layer is built, with the interpreter
  // already observing.
  Parts(const RenderOptions& options, DisplayList& list, OpSink* sink)
      : list(list),
        interpreter(options, list, sink),
        model(pixterm::TerminalOptions{.rules = pixterm::RuleSet::Standard,
                                       .observer = &interpreter,
                                       .profile = &pixterm::profile(options.profile)}),
        layer((model.terminal_init(), model), interpreter, options.bytes_per_second) {}
  DisplayList& list;
  Interpreter interpreter;
  pixterm::TerminalModel model;
  CodeLayer layer;
};

CodeRenderer::CodeRenderer(const RenderOptions& options, DisplayList& list, OpSink* sink)
    : parts_(std::make_unique<Parts>(options, list, sink)) {}

// Defined here because unique_ptr needs the complete Parts to delete it.
CodeRenderer::~CodeRenderer() = default;

void CodeRenderer::feed(std::span<const uint8_t> code) {
  const WorkBudget& budget = parts_->interpreter.budget();
  for (const uint8_t b : code) {
    if (budget.spent()) return;
    parts_->layer.file_byte(b);
  }
}

const WorkBudget& CodeRenderer::budget() const { return parts_->interpreter.budget(); }

void CodeRenderer::finish() {
  parts_->layer.finish();
  // Read after the layer's finish, so any time that adds is counted.
  parts_->list.end_time = parts_->layer.time();
}

DisplayList render_code(std::span<const uint8_t> code, const RenderOptions& options) {
  DisplayList list;
  CodeRenderer renderer(options, list);
  renderer.feed(code);
  renderer.finish();
  return list;
}

}  // namespace render
