// The files built into pixview: the page (HTML, CSS, JavaScript) and the
// bundled examples, made into data by the build (view/embed.cmake).
#pragma once

#include <span>
#include <string_view>

namespace pixview {

struct Example {
  std::string_view name;    // "cottage"
  std::string_view source;  // Shift-JIS, as in the file
};

namespace embedded {

// A file of the page by its name ("index.html"); empty if none.
std::string_view file(std::string_view name);
std::span<const Example> examples();

}  // namespace embedded
}  // namespace pixview
