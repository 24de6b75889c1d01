// The switches string of a call, split into the words of a command line, and
// the words a call refuses because they would name a file: the calls take
// their input and give their output in memory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pix {

// The words of `switches` (null is empty): blanks (space, tab, line ends,
// vertical tab, form feed) separate words; quotes and backslashes are
// ordinary characters.
std::vector<std::string> split_switches(const char* switches);

// The first word pixasm would take as a file (-Outfile in any of its
// spellings) or as an operand (a word not starting with "-", or "-" alone);
// empty when there is none.
std::string refused_assembler_word(const std::vector<std::string>& words);
// The same for pixdis: -o (with or without its name) and input names.
std::string refused_lister_word(const std::vector<std::string>& words);
// The same for pixrender, as its own option scan reads the words: the word
// holding -o or -d, or the first input name.
std::string refused_renderer_word(const std::vector<std::string>& words);

// The message of a refused word, a line starting with the call's name.
std::string refusal(std::string_view call, std::string_view word);

}  // namespace pix
