# Writes OUT, a C++ file that holds the files of PAGE (by their names) and
# of EXAMPLES (by their names without ".pix") as data; run by the build.
function(bytes_of path var)
  file(READ ${path} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  set(${var} "${hex}" PARENT_SCOPE)
endfunction()

# Appends each file of `paths` to `text` as an array kFileN (N counted on in
# `n`) and a row {name, data} to `rows`; the name is the file's name component
# `part` (NAME or NAME_WE).
macro(embed_files paths part rows)
  set(${rows} "")
  foreach(path ${paths})
    bytes_of(${path} bytes)
    get_filename_component(name ${path} ${part})
    string(APPEND text "constexpr unsigned char kFile${n}[] = {${bytes}0};\n")
    string(APPEND ${rows} "    {\"${name}\", std::string_view(reinterpret_cast<const char*>(kFile${n}), sizeof kFile${n} - 1)},\n")
    math(EXPR n "${n} + 1")
  endforeach()
endmacro()

string(REPLACE "|" ";" PAGE "${PAGE}")
string(REPLACE "|" ";" EXAMPLES "${EXAMPLES}")
set(text "// Made by view/embed.cmake from the page and the examples; not edited by hand.\n")
string(APPEND text "#include \"view/embedded.h\"\n\n#include <array>\n\nnamespace pixview::embedded {\nnamespace {\n\n")
set(n 0)
embed_files("${PAGE}" NAME page_rows)
embed_files("${EXAMPLES}" NAME_WE example_rows)
string(APPEND text "\nstruct PageFile {\n  std::string_view name;\n  std::string_view data;\n};\n")
string(APPEND text "const PageFile kPage[] = {\n${page_rows}};\nconst Example kExamples[] = {\n${example_rows}};\n\n}  // namespace\n\n")
string(APPEND text "std::string_view file(std::string_view name) {\n  for (const PageFile& f : kPage) {\n    if (f.name == name) return f.data;\n  }\n  return {};\n}\n\n")
string(APPEND text "std::span<const Example> examples() { return kExamples; }\n\n}  // namespace pixview::embedded\n")
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
