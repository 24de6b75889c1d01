#include "pix/switches.h"

#include "asm/cli.h"
#include "render/cli/cli.h"

namespace pix {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A word no program reads as a switch: an operand, which names a file.
bool is_operand(const std::string& w) { return w.empty() || w[0] != '-' || w.size() == 1; }

}  // namespace

std::vector<std::string> split_switches(const char* switches) {
  std::vector<std::string> words;
  if (switches == nullptr) return words;
  const std::string_view s(switches);
  for (size_t i = 0; i < s.size();) {
    while (i < s.size() && is_blank(s[i])) ++i;
    const size_t start = i;
    while (i < s.size() && !is_blank(s[i])) ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

std::string refused_assembler_word(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (is_operand(w)) return w;
    const char* name = pixasm::match_option(pixasm::convert_word(w));
    if (name != nullptr && std::string_view(name) == "-OUTFILE") return w;
  }
  return {};
}

std::string refused_lister_word(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (is_operand(w) || w[1] == 'o' || w[1] == 'O') return w;
  }
  return {};
}

std::string refused_renderer_word(const std::vector<std::string>& words) {
  // The scan stops at the first word it refuses; what it took up to there is
  // what the program would take. The words are read alone (an input name
  // among them), and followed by the "-" the call adds (an -o or -d at the
  // end, which takes that "-" as its value).
  for (const bool with_input : {false, true}) {
    std::vector<std::string> args = words;
    if (with_input) args.push_back("-");
    pixrender::Options options;
    std::string error;
    pixrender::parse_arguments(args, options, error);
    if (options.output) return "-o";
    if (options.directory) return "-d";
    if (!with_input && !options.inputs.empty()) return options.inputs.front();
  }
  return {};
}

std::string refusal(std::string_view call, std::string_view word) {
  std::string m(call);
  m.append(": '").append(word).append("' refused: the call takes its input and gives its output in memory, not through files\n");
  return m;
}

}  // namespace pix
