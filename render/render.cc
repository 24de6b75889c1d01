#include "render/render.h"

#include "render/code_layer.h"
#include "render/interpreter.h"
#include "terminal/terminal.h"

namespace render {

DisplayList render_code(std::span<const uint8_t> code, const RenderOptions& options) {
  DisplayList list;
  Interpreter interpreter(options, list);
  pixterm::TerminalModel model(pixterm::TerminalOptions{.rules = pixterm::RuleSet::Standard, .observer = &interpreter});
  model.terminal_init();
  CodeLayer layer(model, interpreter, options.bytes_per_second);
  for (const uint8_t b : code) layer.file_byte(b);
  layer.finish();
  list.end_time = layer.time();
  return list;
}

}  // namespace render
